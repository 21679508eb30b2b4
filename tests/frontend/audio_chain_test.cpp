// The game's sound sources heard through our mixer, as the windowed game wires them: a source's
// volume, its mute and the listener volume scale what reaches the device, and one-shots overlap.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/mixer.h"
#include "platform/core/audio_source.h"
#include "support/test_world.h"

namespace {

// The sound device as the world sees it, minus the device: the mixer's output is read by the test.
struct MixerOut : eng::AudioOut {
    eng::Mixer mixer{44100};
    eng::VoiceId start(std::shared_ptr<const eng::AudioClip> c, float v, bool loop) override {
        return mixer.start(c, v, loop);
    }
    void set_volume(eng::VoiceId id, float v) override { mixer.set_volume(id, v); }
    void set_loop(eng::VoiceId id, bool l) override { mixer.set_loop(id, l); }
    void stop(eng::VoiceId id) override { mixer.stop(id); }
    bool playing(eng::VoiceId id) const override { return mixer.playing(id); }
    void set_listener_volume(float v) override { mixer.set_listener_volume(v); }
    void advance(float) override {}
    // Mean level of the left channel over `frames` frames, after volume ramps have settled.
    float level(int frames = 2048) {
        std::vector<float> settle(4096 * 2), buf(std::size_t(frames) * 2);
        mixer.mix(settle.data(), 4096);
        mixer.mix(buf.data(), frames);
        double s = 0;
        for (int i = 0; i < frames; ++i)
            s += std::fabs(buf[std::size_t(i) * 2]);
        return float(s / frames);
    }
};

constexpr float kClipLevel = 0.2f; // quiet enough that two together stay below the soft clipping knee

struct Chain : ::testing::Test {
    void SetUp() override {
        auto out = std::make_unique<MixerOut>();
        dev = out.get();
        tw->set_audio(std::move(out));
        auto clip = std::make_shared<eng::AudioClip>();
        clip->name = "tone";
        clip->samples.assign(44100 * 2, kClipLevel); // 2 s of a steady level
        tw->add_clip(clip);
        tw.load(R"({"objects": [{"name": "Horn", "components": {"AudioSource": {"clip": "tone"}}}]})");
        src = tw->find_by_name("Horn")->get_component<eng::AudioSource>();
    }
    test::TestWorld tw;
    MixerOut* dev = nullptr;
    eng::AudioSource* src = nullptr;
};

struct GainCase {
    float volume, listener;
    bool mute;
    float expected; // share of the clip's level
};

TEST_F(Chain, SourceVolumeMuteAndListenerVolumeScaleTheOutput) {
    const GainCase cases[] = {
        {1, 1, false, 1},           {0.5f, 1, false, 0.5f}, {1, 0.25f, false, 0.25f},
        {0.5f, 0.5f, false, 0.25f}, {1, 1, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "volume " << c.volume << " listener " << c.listener << " mute " << c.mute);
        src->stop();
        src->volume = c.volume;
        src->mute = c.mute;
        tw->set_listener_volume(c.listener);
        src->play();
        tw->run_frames(1); // the source passes its settings on once a frame
        EXPECT_NEAR(dev->level(), kClipLevel * c.expected, 0.01f);
    }
}

TEST_F(Chain, TwoOneShotsOverlapAndAMutedSourceStaysSilent) {
    src->play_one_shot(src->clip);
    src->play_one_shot(src->clip);
    tw->run_frames(1);
    EXPECT_NEAR(dev->level(), 2 * kClipLevel, 0.02f);
    src->set_mute(true);
    tw->run_frames(1);
    EXPECT_NEAR(dev->level(), 0, 1e-4f);
}

// A source with nothing playing rests out of the frame; playing, or a one-shot, wakes it, and from then
// on a volume or mute written straight into its fields is heard from the next frame, as before it rested.
TEST_F(Chain, AnIdleSourceRestsAndPlayingWakesItToPassChangesOn) {
    tw->run_frames(1);
    EXPECT_TRUE(src->update_resting()) << "nothing plays: nothing to pass on";
    struct Case {
        const char* how;
        void (*play)(eng::AudioSource&);
    };
    const Case cases[] = {
        {"its own voice", [](eng::AudioSource& s) { s.play(); }},
        {"a one-shot", [](eng::AudioSource& s) { s.play_one_shot(s.clip); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        src->volume = 1, src->mute = false;
        c.play(*src);
        EXPECT_FALSE(src->update_resting());
        tw->run_frames(1);
        EXPECT_NEAR(dev->level(), kClipLevel, 0.01f);
        src->volume = 0.5f;
        tw->run_frames(1);
        EXPECT_NEAR(dev->level(), kClipLevel * 0.5f, 0.01f);
        src->mute = true;
        tw->run_frames(1);
        EXPECT_NEAR(dev->level(), 0, 1e-4f);
        EXPECT_FALSE(src->update_resting()) << "a voice, even a silent one, keeps it passing changes on";
        src->stop();
    }
    auto* other = tw.world->create_object("Other")->add_component<eng::AudioSource>();
    other->clip = src->clip;
    other->play();
    tw->run_frames(1);
    EXPECT_FALSE(other->update_resting());
    other->stop();
    tw->run_frames(1);
    EXPECT_TRUE(other->update_resting()) << "stopped, with no one-shot: it rests again";
}

} // namespace
