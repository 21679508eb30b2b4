// Small engine services the game calls directly: random numbers, the render settings of a scene, the
// graphics quality level.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/base/math.h"

namespace eng {

// Uniform random numbers from one seedable generator, so a headless run can be replayed.
class Random {
public:
    explicit Random(std::uint64_t seed = 12345) : gen_(seed) {}
    void seed(std::uint64_t s) { gen_.seed(s); }
    // Whole numbers from lo to hi, both included.
    int range_inclusive(int lo, int hi) {
        if (hi < lo) return lo;
        return std::uniform_int_distribution<int>(lo, hi)(gen_);
    }
    // Whole numbers from lo up to but not including hi (lo when the range is empty).
    int range_exclusive(int lo, int hi) { return hi <= lo ? lo : range_inclusive(lo, hi - 1); }
    float range(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen_); }
    float value01() { return range(0.0f, 1.0f); }

private:
    std::mt19937_64 gen_;
};

// Lighting of the scene as a whole; the front end draws it.
struct RenderSettings {
    Color ambient = Color::white();
    std::string skybox; // material name of the sky
    bool fog = true;    // distance fog ending at the camera's far clip plane
    Color fog_color{0.7f, 0.75f, 0.8f, 1};
};

// The graphics quality level (an index into the renderer's presets) and the player's shadow switch.
struct Quality {
    static constexpr int kLevels = 6;
    static constexpr const char* kNames[kLevels] = {"Low", "Medium", "High", "Ultra", "Very high", "Maximum"};
    int level = 2;       // 0..5; values outside draw as the nearest level
    bool shadows = true; // false: no shadows at any level
    const char* name() const { return kNames[level < 0 ? 0 : level >= kLevels ? kLevels - 1 : level]; }
};

} // namespace eng
