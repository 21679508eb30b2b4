// Deterministic randomness for the generators: a seeded generator for sounds and scattered details,
// and value noise that wraps around its period so textures tile without seams.
#pragma once
#include <cstdint>

namespace gen {

class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    std::uint32_t next(); // xorshift32
    float uniform();      // 0..1
    float signed_unit();  // -1..1
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

private:
    std::uint32_t state_;
};

// A fixed value in 0..1 for a lattice cell; cells repeat every `period` in x and y.
float cell_hash(int x, int y, int period, std::uint32_t seed);

// Smooth noise in 0..1 that repeats every `period` lattice cells in x and y.
float tiled_noise(float x, float y, int period, std::uint32_t seed);
// Sum of octaves, each twice as fine and half as strong; the period doubles with each octave, so the
// sum still wraps at the first octave's period.
float tiled_fbm(float x, float y, int period, int octaves, std::uint32_t seed);

} // namespace gen
