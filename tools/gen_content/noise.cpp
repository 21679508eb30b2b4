/*
 * Produces a sequential pseudo-random stream and tileable 2D value noise. The stream advances
 * stored state on each draw, while the noise is stateless, so equal arguments give equal results.
 * Layered noise sums octaves, each blending four hashed lattice corners.
 */
#include "noise.h"

#include <cmath>

namespace gen {

// Xorshift step: a zero state would stay zero forever, so the state must start nonzero.
std::uint32_t Random::next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

float Random::uniform() {
    // Keeping 24 bits lets float hold the value exactly, so the result stays below 1.
    return static_cast<float>(next() >> 8) / static_cast<float>(1u << 24);
}
float Random::signed_unit() {
    return uniform() * 2 - 1;
}

namespace {
float lattice_value(int x, int y, int period, std::uint32_t seed) {
    // The second modulo wraps negatives: with period 4, -1 becomes 3.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}
float smooth(float t) {
    // Slope is zero at 0 and 1, hiding creases between cells.
    return t * t * t * (t * (t * 6 - 15) + 10);
}
} // namespace

float cell_hash(int x, int y, int period, std::uint32_t seed) {
    return lattice_value(x, y, period, seed);
}

float tiled_noise(float x, float y, int period, std::uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    const float a = lattice_value(ix, iy, period, seed), b = lattice_value(ix + 1, iy, period, seed);
    const float c = lattice_value(ix, iy + 1, period, seed), d = lattice_value(ix + 1, iy + 1, period, seed);
    const float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

float tiled_fbm(float x, float y, int period, int octaves, std::uint32_t seed) {
    float sum = 0, weight = 0, amplitude = 1;
    for (int o = 0; o < octaves; ++o) {
        sum += tiled_noise(x, y, period, seed + static_cast<std::uint32_t>(o) * 101u) * amplitude;
        weight += amplitude;
        amplitude *= 0.5f;
        x *= 2;
        y *= 2;
        // Doubling period along with the coordinates keeps every octave repeating over the
        // original tile.
        period *= 2;
    }
    return sum / weight;
}

} // namespace gen
