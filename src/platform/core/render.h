// What the front end draws: cameras, lights, animators, mesh renderers. Here they only hold state; the
// windowed front end reads them every frame.
#pragma once
#include <map>
#include <string>

#include "platform/core/describe.h"

namespace eng {

struct Camera : Component {
    float field_of_view = 60; // degrees, vertical
    float near_clip = 0.3f;   // m
    float far_clip = 1000;    // m
    int depth = 0;            // higher draws last (on top)
    static void describe(Describe<Camera>& d);
};

struct Light : Component {
    enum Kind { Directional = 0, Point = 1, Spot = 2 };
    int kind = Directional;
    Color color = Color::white();
    float intensity = 1;
    float range = 10;      // m, point and spot
    float spot_angle = 30; // degrees
    bool shadows = true;
    static void describe(Describe<Light>& d);
};

// Named bool parameters that drive the object's animation (a door, a driver, a head-light sweep).
struct Animator : Component {
    std::string controller;
    void set_bool(const std::string& name, bool v) { params_[name] = v; }
    // The parameter's own place (made false when new). It stays where it is for the animator's life, so
    // code that sets the same parameter every frame can keep it instead of looking the name up each time.
    bool& param(const std::string& name) { return params_[name]; }
    bool get_bool(const std::string& name) const {
        auto it = params_.find(name);
        return it != params_.end() && it->second;
    }
    const std::map<std::string, bool>& params() const { return params_; }
    static void describe(Describe<Animator>& d);

private:
    std::map<std::string, bool> params_;
};

struct MeshRenderer : Component {
    std::string mesh = "box"; // box, plane, cylinder, sphere, quad, or a model name in content/models
    MaterialRef material;
    Color color = Color::white(); // tint over the material
    Vec2 texture_offset{};        // scrolls the material's texture
    Vec2 texture_scale{1, 1};
    bool cast_shadows = true;
    static void describe(Describe<MeshRenderer>& d);
};

} // namespace eng
