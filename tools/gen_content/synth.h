// Building blocks for the generated sounds: additive tones with pitch glides, filtered noise,
// envelopes, and loop-aware writing (a loop's tails wrap round to its start, so it has no seam).
#pragma once
#include "noise.h"
#include "platform/audio/audio_out.h"

#include <string>
#include <vector>

namespace gen {

constexpr int kSoundRate = 22050; // Hz; the game's clips are small and mostly below 8 kHz

struct Sound {
    std::vector<float> samples;
    bool loop = false; // writes past the end wrap round to the start
    explicit Sound(float seconds, bool loop_ = false);
    float seconds() const;
    void add(long index, float value); // wraps when looping, drops outside otherwise
};

// Attack rises linearly, then the level falls exponentially with time constant `decay` (0 holds it),
// and the last `release` seconds fade to silence so nothing ends with a click.
struct Envelope {
    float attack = 0.005f; // s
    float decay = 0;       // s
    float release = 0.01f; // s
    float level(float t, float duration) const;
};

struct Tone {
    float start = 0;       // s
    float duration = 0.2f; // s
    float freq = 440;      // Hz at the start
    float freq_end = 0;    // Hz at the end; 0 keeps `freq`
    float amp = 0.5f;
    std::vector<float> harmonics = {1};      // amplitude of partial k+1
    float vibrato_hz = 0, vibrato_depth = 0; // depth as a fraction of the frequency
    Envelope env;
};
void add_tone(Sound& s, const Tone& t);

// A struck bar or bell: partials at the given frequency ratios, higher ones dying faster.
void add_bell(Sound& s, float start, float freq, float amp, float decay,
              const std::vector<float>& ratios = {1, 2.76f, 5.4f});

struct NoiseBurst {
    float start = 0, duration = 0.05f; // s
    float amp = 0.5f;
    float centre = 2000; // Hz, band-pass centre
    float q = 2;         // band-pass sharpness
    Envelope env;
};
void add_noise_burst(Sound& s, const NoiseBurst& n, Random& r);

// Filters that treat a looping sound as circular, so the filtered loop has no seam either.
void low_pass(Sound& s, float cutoff_hz);
void high_pass(Sound& s, float cutoff_hz);
void soft_saturate(Sound& s, float drive);
void normalise(Sound& s, float peak);

eng::AudioClip to_clip(const Sound& s, const std::string& name);

} // namespace gen
