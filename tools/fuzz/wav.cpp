// Sound files of the content folder (a player may replace them): RIFF WAVE, any bytes.
#include "platform/audio/wav.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eng::AudioClip clip;
    std::string error;
    if (eng::decode_wav({data, size}, clip, error)) {
        for (float s : clip.samples)
            if (!std::isfinite(s) || s < -1.0f || s > 1.0f) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
