#include "platform/audio/audio_out.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// SDL's dummy driver runs the real device thread and callback without a sound card, so this checks
// that the device pulls from the mixer: a one-shot started through it ends on its own.
TEST(SdlAudioOut, DevicePullsVoicesThroughTheMixerUntilTheyEnd) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::unique_ptr<eng::AudioOut> out = eng::make_sdl_audio_out();
    if (!out) GTEST_SKIP() << "SDL has no dummy audio driver here";

    auto clip = std::make_shared<eng::AudioClip>();
    clip->name = "click";
    clip->sample_rate = 22050;
    clip->samples.assign(1100, 0.2f); // 50 ms
    const eng::VoiceId once = out->start(clip, 1, false);
    const eng::VoiceId loop = out->start(clip, 0, true);
    EXPECT_TRUE(out->playing(once));

    // Generous: the dummy device runs at real-time pace, and a loaded machine may be slow.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out->playing(once) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(out->playing(once));
    EXPECT_TRUE(out->playing(loop));
    out->stop(loop);
    EXPECT_FALSE(out->playing(loop));
}

} // namespace
