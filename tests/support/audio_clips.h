// Clips of a given length for sound tests: what a voice plays matters to them only by its length.
#pragma once
#include <cmath>
#include <cstddef>
#include <memory>

#include "platform/audio/audio_out.h"

namespace test {

inline std::shared_ptr<const eng::AudioClip> clip_of(const char* name, float seconds, int rate = 22050) {
    auto c = std::make_shared<eng::AudioClip>();
    c->name = name;
    c->sample_rate = rate;
    c->samples.assign(static_cast<std::size_t>(std::lround(seconds * static_cast<float>(rate))), 0.1f);
    return c;
}

} // namespace test
