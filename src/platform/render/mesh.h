// Geometry the renderer draws: the built-in primitives (box, plane, cylinder, sphere, quad), our own
// simple model files (content/models/<name>.json, a list of coloured primitive parts) and the 4×4
// matrices of a left-handed, Y-up world. Plain data, no graphics API, so tests can check it headless.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/math.h"
#include "platform/core/describe.h"

namespace eng {

// Column-major, as the shaders take it.
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
    static Mat4 identity() { return {}; }
    static Mat4 translation(Vec3 t);
    static Mat4 trs(Vec3 position, Quat rotation, Vec3 scale);
    // Left-handed perspective (+Z ahead) into OpenGL's clip space; fov vertical in degrees.
    static Mat4 perspective(float fov_deg, float aspect, float near_m, float far_m);
    static Mat4 orthographic(float half_w, float half_h, float near_m, float far_m);
    // World → eye for an eye at `position` turned by `rotation` (looking along its +Z).
    static Mat4 view(Vec3 position, Quat rotation);
    Vec3 transform_point(Vec3 p) const; // with the divide by w
    Vec3 transform_dir(Vec3 d) const;   // no translation
    friend Mat4 operator*(const Mat4& a, const Mat4& b);
};
Mat4 inverse(const Mat4& a);

// The six planes of what a view-projection matrix sees (OpenGL clip space), for culling: a sphere wholly
// outside one plane cannot show. Also serves the sun's box for the shadow map.
struct Frustum {
    struct Plane {
        Vec3 n{};
        float d = 0; // n·p + d >= 0 inside
    };
    Plane planes[6];
    static Frustum from(const Mat4& viewproj);
    bool sees(Vec3 centre, float radius) const;
};

struct MeshVertex {
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
    float r, g, b; // vertex colour (model parts); white for primitives
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    Vec3 bounds_min{}, bounds_max{};
    void append(const MeshData& part, const Mat4& transform, Color color);
    void compute_bounds();
};

// Sizes follow the usual engine conventions so scene files read naturally: box 1 m cube, plane 10 × 10 m
// in XZ facing up, cylinder 1 m across and 2 m tall, sphere 1 m across, quad 1 × 1 m in XY facing −Z.
bool is_primitive(std::string_view name);
MeshData make_primitive(std::string_view name);

// A model document: {"parts": [{"mesh": "box", "position": [x,y,z], "rotation": [euler deg],
// "scale": [x,y,z], "color": "#rrggbb"}]}. Problems go to `error` (with the part's place); nullopt then.
std::optional<MeshData> parse_model(const Json& doc, std::string& error);

// "#rrggbb" or "#rrggbbaa" (or [r,g,b(,a)] 0..1); false for anything else.
bool parse_color(const Json& j, Color& out);

} // namespace eng
