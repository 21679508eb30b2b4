/*
 * Drives a mixer by hand, with no sound device: a test starts voices, renders a chosen number of
 * frames and compares the samples with values worked out beforehand. Rendering is what moves the
 * voices on, so the frames rendered between two calls are the time between them. Most clips hold
 * one constant level, which makes an output sample show the gain applied to it, and the count of
 * samples that are not zero show how long a voice sounded. The last test checks the soft limiter
 * by itself.
 */
#include "platform/audio/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using eng::AudioClip;
using eng::Mixer;

// Used as the device rate and, in most tests, as the clip rate too, so one clip sample lasts
// exactly one frame and clip lengths can be read as frame counts.
constexpr int kRate = 44100;
// Longer than the mixer's gain ramp (5 ms) so steady-state checks start after it settles.
constexpr int kSettleFrames = 512;

std::shared_ptr<const AudioClip> constant_clip(float value, int rate, std::size_t samples) {
    auto c = std::make_shared<AudioClip>();
    c->name = "constant";
    c->sample_rate = rate;
    c->samples.assign(samples, value);
    return c;
}

// Left channel of `frames` mixed frames; checks on the way that both channels carry the same signal.
std::vector<float> render(Mixer& m, int frames) {
    // The buffer starts at 123 so that a mixer which adds to it, or skips frames, shows up in the
    // level checks of the callers.
    std::vector<float> stereo(static_cast<std::size_t>(frames) * 2, 123.0f);
    m.mix(stereo.data(), frames);
    std::vector<float> left(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        EXPECT_EQ(stereo[2 * i], stereo[2 * i + 1]) << "frame " << i;
        left[i] = stereo[2 * i];
    }
    return left;
}

// Compares with exactly zero, so a muted or ended voice must leave true silence and not a tiny
// remainder.
int sounding_frames(const std::vector<float>& v) {
    int n = 0;
    for (float s : v)
        n += s != 0.0f;
    return n;
}

struct GainCase {
    float voice;
    float listener;
};

class MixerGain : public ::testing::TestWithParam<GainCase> {};

TEST_P(MixerGain, VoiceAndListenerVolumesScaleTheOutput) {
    const auto [voice, listener] = GetParam();
    Mixer m(kRate);
    m.set_listener_volume(listener);
    // One second of clip outlasts the 512 + 256 frames rendered below, so the voice cannot end
    // during the check. The 5 ms ramp is about 221 frames at this rate.
    m.start(constant_clip(0.5f, kRate, kRate), voice, false);
    render(m, kSettleFrames);
    // For voice 1 and listener 0.5 this is 0.5 * 1 * 0.5 = 0.25. Only the voice volume is clamped
    // here, so listener values in the table must stay within 0 to 1.
    const float expected = 0.5f * eng::clamp_volume(voice) * listener;
    for (float s : render(m, 256))
        EXPECT_NEAR(s, expected, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Table, MixerGain,
                         ::testing::Values(GainCase{1, 1}, GainCase{0.5f, 1}, GainCase{0.25f, 1},
                                           GainCase{1, 0.5f}, GainCase{0.5f, 0.5f}, GainCase{1, 0},
                                           GainCase{2, 1}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // volumes become whole percents: 0.25 gives voice25. Two cases that
                             // round to the same percents would clash.
                             return "voice" + std::to_string(std::lround(info.param.voice * 100)) +
                                    "_listener" + std::to_string(std::lround(info.param.listener * 100));
                         });

TEST(Mixer, VolumeChangesRampInsteadOfStepping) {
    Mixer m(kRate);
    const auto v = m.start(constant_clip(0.5f, kRate, kRate), 0, true);
    render(m, 16);
    m.set_volume(v, 1);
    const std::vector<float> out = render(m, kSettleFrames);
    // With a constant clip, a difference between neighbouring frames can only come from the gain.
    // A straight ramp from 0 to 0.5 over about 220 frames moves some 0.0023 a frame, well under
    // the limit.
    float largest_step = 0;
    for (std::size_t i = 1; i < out.size(); ++i)
        largest_step = std::max(largest_step, std::fabs(out[i] - out[i - 1]));
    EXPECT_LT(largest_step, 0.01f); // a step to 0.5 in one frame would click
    EXPECT_NEAR(out.back(), 0.5f, 1e-5f);
}

TEST(Mixer, OverlappingOneShotsSumAndEachEndsOnItsOwn) {
    Mixer m(kRate);
    const auto shorter = m.start(constant_clip(0.2f, kRate, 100), 1, false);
    const auto longer = m.start(constant_clip(0.3f, kRate, 300), 1, false);
    // Frames 0 to 99 hold both voices (0.2 + 0.3), 100 to 299 only the longer one, and from 300 on
    // there is silence. The first frame is already at full level: a new voice does not ramp up
    // from zero.
    const std::vector<float> out = render(m, 400);
    EXPECT_NEAR(out[0], 0.5f, 1e-6f);
    EXPECT_NEAR(out[99], 0.5f, 1e-6f);
    EXPECT_NEAR(out[100], 0.3f, 1e-6f);
    EXPECT_NEAR(out[299], 0.3f, 1e-6f);
    EXPECT_EQ(out[300], 0.0f);
    EXPECT_FALSE(m.playing(shorter));
    EXPECT_FALSE(m.playing(longer));
    EXPECT_EQ(m.voice_count(), 0);
}

TEST(Mixer, TheSameClipStartedTwiceIsHeardTwice) {
    Mixer m(kRate);
    const auto clip = constant_clip(0.25f, kRate, 1000);
    m.start(clip, 1, false);
    m.start(clip, 1, false);
    EXPECT_NEAR(render(m, 1)[0], 0.5f, 1e-6f);
}

TEST(Mixer, MutedVoiceIsSilentYetKeepsItsPlaceInTime) {
    Mixer m(kRate);
    const auto v = m.start(constant_clip(0.5f, kRate, 1000), 0, false);
    // The 600 muted frames and the 400 below add up to the clip's 1000 samples. If muting paused
    // the voice, it would still be playing at the end.
    const std::vector<float> silent = render(m, 600);
    EXPECT_EQ(sounding_frames(silent), 0);
    EXPECT_TRUE(m.playing(v));
    m.set_volume(v, 1);
    EXPECT_GT(sounding_frames(render(m, 400)), 0);
    EXPECT_FALSE(m.playing(v)) << "unmuting must not restart or extend the clip";
}

TEST(Mixer, LoopingVoiceOutlivesItsClipWhileAOneShotEnds) {
    Mixer m(kRate);
    const auto loop = m.start(constant_clip(0.1f, kRate, 100), 1, true);
    const auto once = m.start(constant_clip(0.2f, kRate, 100), 1, false);
    const std::vector<float> out = render(m, 1000);
    EXPECT_NEAR(out[50], 0.3f, 1e-6f);
    EXPECT_NEAR(out[999], 0.1f, 1e-6f);
    EXPECT_TRUE(m.playing(loop));
    EXPECT_FALSE(m.playing(once));
}

TEST(Mixer, LoopSwitchedOffFinishesThePassItIsIn) {
    Mixer m(kRate);
    const auto v = m.start(constant_clip(0.1f, kRate, 100), 1, true);
    render(m, 250); // half-way through the third pass
    m.set_loop(v, false);
    // 250 frames are two passes of 100 and 50 frames of the third, so exactly 50 are left to hear.
    const std::vector<float> out = render(m, 100);
    EXPECT_EQ(sounding_frames(out), 50);
    EXPECT_FALSE(m.playing(v));
}

TEST(Mixer, StopSilencesQuicklyAndAtOnceReportsNotPlaying) {
    Mixer m(kRate);
    const auto v = m.start(constant_clip(0.5f, kRate, kRate), 1, true);
    render(m, 10);
    m.stop(v);
    // A stopped voice counts as not playing while its fade is still being mixed; voice_count drops
    // to zero only once the fade is over.
    EXPECT_FALSE(m.playing(v));
    const std::vector<float> out = render(m, kSettleFrames);
    EXPECT_GT(out[0], 0.0f) << "a stop fades rather than cutting";
    EXPECT_EQ(out.back(), 0.0f);
    EXPECT_EQ(m.voice_count(), 0);
}

TEST(Mixer, NoClipOrEmptyClipGivesNoSound) {
    Mixer m(kRate);
    EXPECT_EQ(m.start(nullptr, 1, false), 0u);
    // Unlike a null clip, an empty one gets a real id, but its voice is not playing. Looping is on
    // because a loop of zero length must not trap the mixer.
    const auto empty = m.start(constant_clip(0.5f, kRate, 0), 1, true);
    EXPECT_NE(empty, 0u);
    EXPECT_FALSE(m.playing(empty));
    EXPECT_EQ(sounding_frames(render(m, 64)), 0);
    // Unknown voices are ignored.
    m.set_volume(9999, 1);
    m.stop(9999);
    EXPECT_FALSE(m.playing(9999));
}

struct RateCase {
    int clip_rate;
    int device_rate;
};

class MixerResampling : public ::testing::TestWithParam<RateCase> {};

TEST_P(MixerResampling, KeepsTheClipLengthInSeconds) {
    const auto [clip_rate, device_rate] = GetParam();
    Mixer m(device_rate);
    const std::size_t samples = static_cast<std::size_t>(clip_rate) / 10; // 0.1 s
    m.start(constant_clip(0.5f, clip_rate, samples), 1, false);
    const int frames = sounding_frames(render(m, device_rate));
    // The expected length comes from the sample count, not from 0.1 s, because the division above
    // rounds down: 11025 Hz gives 1102 samples, or about 4797.8 frames at 48000 Hz rather than
    // 4800.
    EXPECT_NEAR(frames, static_cast<double>(samples) * device_rate / clip_rate, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Table, MixerResampling,
                         ::testing::Values(RateCase{22050, 44100}, RateCase{44100, 44100},
                                           RateCase{48000, 44100}, RateCase{11025, 48000},
                                           RateCase{22050, 48000}, RateCase{96000, 44100}),
                         [](const auto& info) {
                             return std::to_string(info.param.clip_rate) + "_to_" +
                                    std::to_string(info.param.device_rate);
                         });

TEST(Mixer, ResamplingInterpolatesBetweenSamples) {
    Mixer m(44100);
    auto c = std::make_shared<AudioClip>();
    c->sample_rate = 22050;
    c->samples = {0.0f, 0.4f, -0.2f};
    m.start(c, 1, false);
    const std::vector<float> out = render(m, 8);
    // Each frame moves half a clip sample, so odd frames fall midway: frame 3 is (0.4 - 0.2) / 2 =
    // 0.1. Frame 5 lies past the last sample and holds its value.
    const float expected[] = {0.0f, 0.2f, 0.4f, 0.1f, -0.2f, -0.2f, 0.0f, 0.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-6f) << "frame " << i;
}

TEST(Mixer, LoudSumsSaturateSmoothlyBelowFullScale) {
    Mixer m(kRate);
    for (int i = 0; i < 8; ++i)
        m.start(constant_clip(0.9f, kRate, 100), 1, false);
    // The plain sum is 8 * 0.9 = 7.2, far beyond full scale.
    for (float s : render(m, 100)) {
        EXPECT_LE(s, 1.0f);
        EXPECT_GT(s, 0.95f);
    }
}

TEST(SoftClip, PassesQuietSignalsAndBendsLoudOnesMonotonically) {
    for (float x : {0.0f, 0.3f, -0.5f, 0.8f, -0.8f})
        EXPECT_EQ(eng::soft_clip(x), x);
    float previous = eng::soft_clip(0.8f);
    for (float x = 0.81f; x < 20.0f; x *= 1.1f) {
        const float y = eng::soft_clip(x);
        // The small slack lets neighbouring results be equal, since close to full scale the curve
        // is too flat for floats to tell them apart.
        EXPECT_GT(y, previous - 1e-7f);
        EXPECT_LE(y, 1.0f);
        EXPECT_EQ(eng::soft_clip(-x), -y);
        previous = y;
    }
}

} // namespace
