/*
 * Checks an audio output that plays nothing but keeps a list of the calls made to it and works out
 * which voices would still be sounding. Time moves only when a test calls advance, so voice
 * lengths are checked without waiting. A test starts clips, keeps the returned voice ids, advances
 * the clock and then asks about those ids or reads the event list. The cases cover one-shots and
 * loops, many voices at once, refused input, and what is kept after a voice ends or the events are
 * cleared. The last test pins the volume clamp on its own.
 */
#include "platform/audio/audio_out.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/audio_clips.h"

namespace {

using eng::AudioClip;
using eng::AudioEvent;
using eng::AudioRecorder;
using test::clip_of;

TEST(AudioRecorder, OneShotEndsAfterItsLengthOfAdvancedTime) {
    AudioRecorder r;
    const auto v = r.start(clip_of("click", 0.5f), 1, false);
    r.advance(0.3f);
    EXPECT_TRUE(r.playing(v));
    r.advance(0.3f);
    EXPECT_FALSE(r.playing(v));
    // The expected value is 0.6f widened to double, not 0.6: doubling 0.3f gives exactly 0.6f, and
    // that is further from the double 0.6 than this comparison allows.
    EXPECT_DOUBLE_EQ(r.seconds(), 0.6f + 0.0); // sum of two floats, kept in double
}

TEST(AudioRecorder, LoopKeepsPlayingUntilLoopingIsSwitchedOffThenFinishesItsPass) {
    AudioRecorder r;
    const auto v = r.start(clip_of("engine_hum", 1.0f), 1, true);
    for (int i = 0; i < 105; ++i)
        r.advance(0.1f); // 10.5 s: half-way through a pass
    EXPECT_TRUE(r.playing(v));
    // Half a second of the pass is left here, so the voice still plays 0.4 s later and is over
    // after 0.6 s. Measuring its length from the first start would end it at once.
    r.set_loop(v, false);
    r.advance(0.4f);
    EXPECT_TRUE(r.playing(v));
    r.advance(0.2f);
    EXPECT_FALSE(r.playing(v));
}

// The recorder walks its active voices by where they are kept: voices started after the store grew
// past many rehashes, and ones that ended in between, must each still end after their own length.
TEST(AudioRecorder, VoicesStartedAsTheStoreGrowsEachEndAfterTheirOwnLength) {
    AudioRecorder r;
    std::vector<std::pair<eng::VoiceId, int>> voices; // voice, its length in tenths of a second
    for (int i = 0; i < 300; ++i) {
        // Lengths run from 1 to 7 tenths. The 0.01 s taken off keeps each end clear of a step
        // boundary, where float rounding could decide it: 3 tenths becomes 0.29 s, playing after
        // two steps and over after three.
        const int tenths = 1 + i % 7;
        voices.push_back({r.start(clip_of("tick", 0.1f * float(tenths) - 0.01f), 1, false), tenths});
        if (i % 50 == 49) r.advance(0.1f); // some end while the store keeps growing
    }
    // Even the last block has had 7 tenths by step 6, so the final steps also check that the count
    // comes down to zero.
    for (int step = 1; step <= 7; ++step) {
        r.advance(0.1f);
        int still = 0;
        for (std::size_t i = 0; i < voices.size(); ++i) {
            // Each block of 50 was followed by a tenth of a second before the walk began.
            const int elapsed = 6 - int(i) / 50 + step;
            const bool should_play = elapsed < voices[i].second;
            EXPECT_EQ(r.playing(voices[i].first), should_play) << "voice " << i << " after step " << step;
            still += should_play;
        }
        EXPECT_EQ(r.playing_count(), still);
    }
}

// Stopping or re-looping one voice must touch that voice only: the others end after their own length.
TEST(AudioRecorder, StoppingOrReloopingOneVoiceLeavesTheOthersToTheirOwnLengths) {
    const struct {
        const char* name;
        void (*act)(AudioRecorder& r, eng::VoiceId middle);
        bool middle_plays_at_1_5s; // the middle voice: a 1 s loop
    } cases[] = {
        {"stopped", [](AudioRecorder& r, eng::VoiceId v) { r.stop(v); }, false},
        {"looping switched off", [](AudioRecorder& r, eng::VoiceId v) { r.set_loop(v, false); }, false},
        {"looping switched on again",
         [](AudioRecorder& r, eng::VoiceId v) { r.set_loop(v, false), r.set_loop(v, true); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioRecorder r;
        const auto first = r.start(clip_of("click", 0.5f), 1, false);
        const auto middle = r.start(clip_of("engine_hum", 1.0f), 1, true);
        const auto last = r.start(clip_of("horn", 2.0f), 1, false);
        r.advance(0.25f);
        // Acts at 0.25 s, while all three voices are playing, so damage to a neighbour would show
        // in the checks below.
        c.act(r, middle);
        r.advance(0.5f); // 0.75 s
        EXPECT_FALSE(r.playing(first));
        // A loop that was switched off is still inside its first 1 s pass at 0.75 s, so only the
        // stopped voice is silent here. By 1.5 s the switched-off one has ended too.
        EXPECT_EQ(r.playing(middle), c.middle_plays_at_1_5s || std::string(c.name) != "stopped");
        EXPECT_TRUE(r.playing(last));
        r.advance(0.75f); // 1.5 s
        EXPECT_EQ(r.playing(middle), c.middle_plays_at_1_5s);
        EXPECT_TRUE(r.playing(last));
        r.advance(0.75f); // 2.25 s
        EXPECT_FALSE(r.playing(last));
        // The 2 s horn is over by now, which leaves only the loop that was switched on again, in
        // its third pass.
        EXPECT_EQ(r.playing_count(), c.middle_plays_at_1_5s ? 1 : 0);
        EXPECT_EQ(r.playing(middle), c.middle_plays_at_1_5s);
    }
}

TEST(AudioRecorder, ARealTimeStandstillDoesNotEndVoices) {
    AudioRecorder r;
    const auto v = r.start(clip_of("win", 0.2f), 1, false);
    // Zero, negative and NaN steps must all leave the voices as they are. A NaN added to a running
    // time would stay in it and spoil each later comparison.
    r.advance(0);
    r.advance(-1);
    r.advance(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(r.playing(v));
    EXPECT_EQ(r.playing_count(), 1);
}

TEST(AudioRecorder, RecordsEveryCallInOrderWithClampedVolumes) {
    AudioRecorder r;
    const auto horn = r.start(clip_of("horn", 1), 0, true);
    r.set_volume(horn, 1.5f);
    r.set_listener_volume(0.25f);
    const auto beep = r.start(clip_of("parking_beep", 0.1f), -0.2f, true);
    r.stop(horn);

    const auto& e = r.events();
    ASSERT_EQ(e.size(), 5u);
    struct Expected {
        AudioEvent::Kind kind;
        const char* clip;
        float volume;
        eng::VoiceId voice;
    };
    // Volumes are recorded as clamped: 1.5 becomes 1 and -0.2 becomes 0. A stop carries the volume
    // the voice had then, so the horn's last entry says 1. The listener entry belongs to no voice
    // and has an empty clip name and id 0.
    const Expected expected[] = {{AudioEvent::Start, "horn", 0, horn},
                                 {AudioEvent::Volume, "horn", 1, horn},
                                 {AudioEvent::Listener, "", 0.25f, 0},
                                 {AudioEvent::Start, "parking_beep", 0, beep},
                                 {AudioEvent::Stop, "horn", 1, horn}};
    for (std::size_t i = 0; i < e.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e[i].kind, expected[i].kind);
        EXPECT_EQ(e[i].clip, expected[i].clip);
        EXPECT_FLOAT_EQ(e[i].volume, expected[i].volume);
        EXPECT_EQ(e[i].voice, expected[i].voice);
    }
    EXPECT_TRUE(e[0].loop);
    EXPECT_FALSE(r.playing(horn));
    EXPECT_TRUE(r.playing(beep));
    EXPECT_FLOAT_EQ(r.listener_volume(), 0.25f);
}

TEST(AudioRecorder, OverlappingStartsOfOneClipAreCountedApart) {
    AudioRecorder r;
    const auto penalty = clip_of("penalty", 0.4f);
    const auto a = r.start(penalty, 1, false);
    const auto b = r.start(penalty, 1, false);
    r.start(clip_of("praise", 0.4f), 1, false);
    // The same clip object is started twice, so voices must be told apart by id, while starts_of
    // adds them up by clip name.
    EXPECT_NE(a, b);
    EXPECT_EQ(r.starts_of("penalty"), 2);
    EXPECT_EQ(r.starts_of("praise"), 1);
    EXPECT_EQ(r.starts_of("win"), 0);
    EXPECT_EQ(r.playing_count(), 3);
}

TEST(AudioRecorder, LateCallsOnAnEndedVoiceStillNameItsClip) {
    AudioRecorder r;
    const auto v = r.start(clip_of("coin_tick", 0.05f), 1, false);
    r.advance(0.1f);
    ASSERT_FALSE(r.playing(v));
    // The stop must still be recorded with its clip's name, so the recorder has to remember which
    // clip an id belonged to after the voice has ended.
    r.stop(v);
    ASSERT_EQ(r.events().size(), 2u);
    EXPECT_EQ(r.events()[1].kind, AudioEvent::Stop);
    EXPECT_EQ(r.events()[1].clip, "coin_tick");
}

TEST(AudioRecorder, NullOrEmptyClipsAndUnknownVoices) {
    AudioRecorder r;
    // A null clip yields id 0 and leaves no event.
    EXPECT_EQ(r.start(nullptr, 1, false), 0u);
    EXPECT_TRUE(r.events().empty());
    // Started as a loop on purpose: a clip of no length must not count as playing even when it
    // repeats. Unlike a null clip it is recorded as a start.
    const auto empty = r.start(clip_of("nothing", 0), 1, true);
    EXPECT_FALSE(r.playing(empty));
    EXPECT_EQ(r.starts_of("nothing"), 1); // the game did ask for it
    // No voice has this id, so neither call adds an event and the one left is the start of the
    // empty clip. Its volume reads as 0.
    r.set_volume(4242, 1);
    r.stop(4242);
    EXPECT_EQ(r.events().size(), 1u);
    EXPECT_FLOAT_EQ(r.volume(4242), 0);
}

TEST(AudioRecorder, ClearForgetsEventsButNotVoicesOrTime) {
    AudioRecorder r;
    const auto v = r.start(clip_of("rain", 2), 0.5f, true);
    r.advance(1);
    r.clear();
    EXPECT_TRUE(r.events().empty());
    EXPECT_TRUE(r.playing(v));
    EXPECT_FLOAT_EQ(r.volume(v), 0.5f);
    EXPECT_DOUBLE_EQ(r.seconds(), 1.0);
}

// NaN compares false with everything, so a clamp made of plain comparisons could let it through.
// It has to come out as 0, which is silence, while infinity becomes full volume.
TEST(ClampVolume, KeepsVolumesInsideZeroToOne) {
    const struct {
        float in, out;
    } cases[] = {{-0.5f, 0},
                 {0, 0},
                 {0.47f, 0.47f},
                 {1, 1},
                 {1.7f, 1},
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 {std::numeric_limits<float>::infinity(), 1}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(eng::clamp_volume(c.in), c.out) << c.in;
}

} // namespace
