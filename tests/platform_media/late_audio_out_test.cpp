// The windowed game plays into the stand-in from its first frame and attaches the sound device when it
// has opened: what was playing then must be heard, and the ids the game holds must keep working.
#include "platform/audio/late_audio_out.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "support/audio_clips.h"

namespace {

using eng::AudioClip;
using test::clip_of;
using eng::AudioEvent;
using eng::AudioRecorder;
using eng::LateAudioOut;

struct LateAudio : ::testing::Test {
    LateAudioOut late;
    AudioRecorder* device = nullptr;
    void attach() {
        auto d = std::make_unique<AudioRecorder>();
        device = d.get();
        late.attach(std::move(d));
    }
    const AudioEvent* start_of(const char* clip) const {
        for (auto& e : device->events())
            if (e.kind == AudioEvent::Start && e.clip == clip) return &e;
        return nullptr;
    }
};

TEST_F(LateAudio, WhatPlaysWhenTheDeviceArrivesStartsOnItWithItsVolumeAndLooping) {
    auto hum = late.start(clip_of("engine_hum", 1.0f), 0.3f, true);
    auto rain = late.start(clip_of("rain", 2.0f), 0.5f, true);
    auto click = late.start(clip_of("click", 0.5f), 1, false);
    auto beep = late.start(clip_of("beep", 0.1f), 1, false);
    auto stopped = late.start(clip_of("horn", 1.0f), 1, true);
    late.set_volume(hum, 0.7f);
    late.stop(stopped);
    late.set_listener_volume(0.25f);
    late.advance(0.2f); // the beep has ended, the click has not
    EXPECT_TRUE(late.playing(hum));
    EXPECT_FALSE(late.playing(beep));
    ASSERT_FALSE(late.attached());

    attach();
    ASSERT_TRUE(late.attached());
    EXPECT_FLOAT_EQ(device->listener_volume(), 0.25f);
    struct Case {
        const char* clip;
        eng::VoiceId id;
        bool heard, loop;
        float volume;
    };
    for (const Case& c : {Case{"engine_hum", hum, true, true, 0.7f}, Case{"rain", rain, true, true, 0.5f},
                          Case{"click", click, true, false, 1.0f}, Case{"beep", beep, false, false, 0},
                          Case{"horn", stopped, false, true, 0}}) {
        SCOPED_TRACE(c.clip);
        const AudioEvent* e = start_of(c.clip);
        ASSERT_EQ(e != nullptr, c.heard);
        EXPECT_EQ(late.playing(c.id), c.heard);
        if (!e) continue;
        EXPECT_EQ(e->loop, c.loop);
        EXPECT_FLOAT_EQ(e->volume, c.volume);
    }

    // The ids from before the attach reach the voices on the device.
    // The voice is copied out: the device's event list grows with the change below.
    const eng::VoiceId hum_on_device = start_of("engine_hum")->voice;
    late.set_volume(hum, 0.9f);
    EXPECT_FLOAT_EQ(device->volume(hum_on_device), 0.9f);
    late.stop(rain);
    EXPECT_FALSE(late.playing(rain));
    EXPECT_TRUE(late.playing(hum));
    // Ids of voices that were never carried over do nothing to the device's voices.
    late.stop(beep);
    late.set_volume(stopped, 0.1f);
    EXPECT_TRUE(late.playing(hum));
    EXPECT_FLOAT_EQ(device->volume(hum_on_device), 0.9f);
}

TEST_F(LateAudio, VoicesStartedAfterTheAttachAreNewIdsThatNameTheirOwnVoice) {
    std::vector<eng::VoiceId> before;
    for (int i = 0; i < 3; ++i)
        before.push_back(late.start(clip_of("beep", 0.05f), 1, false));
    late.advance(1); // all ended: nothing is carried over
    attach();
    EXPECT_EQ(device->playing_count(), 0);
    auto click = late.start(clip_of("click", 0.5f), 0.4f, false);
    ASSERT_NE(click, 0u);
    for (auto id : before)
        EXPECT_NE(click, id) << "a held id from before the attach would name the new voice";
    EXPECT_TRUE(late.playing(click));
    late.set_loop(click, true);
    late.advance(2); // the device's clock now
    EXPECT_TRUE(late.playing(click));
    late.stop(click);
    EXPECT_FALSE(late.playing(click));
    EXPECT_EQ(late.start(nullptr, 1, false), 0u);
}

TEST_F(LateAudio, NoDeviceLeavesTheGameKeepingTimeInSilence) {
    auto hum = late.start(clip_of("engine_hum", 1.0f), 0.3f, true);
    auto click = late.start(clip_of("click", 0.5f), 1, false);
    late.attach(nullptr);
    EXPECT_FALSE(late.attached());
    late.advance(0.6f);
    EXPECT_TRUE(late.playing(hum));
    EXPECT_FALSE(late.playing(click));
    late.set_loop(hum, false);
    late.advance(1.0f);
    EXPECT_FALSE(late.playing(hum));
}

} // namespace
