/*
 * Builds triangle meshes from shape names or JSON part lists, and does the matrix and culling
 * arithmetic that places and views them. The shape builders fill a MeshData around the origin, and
 * make_primitive picks one by name and adds its bounds. parse_model checks a part, makes its
 * primitive and has append move it by a trs matrix into one growing mesh, whose bounds are
 * computed at the end. Matrices multiply column vectors, so the right-hand factor acts first. No
 * state is kept between calls.
 */
#include "platform/render/mesh.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace eng {
namespace {
constexpr float kPi = 3.14159265358979f;
constexpr int kRoundSegments = 24; // cylinder and sphere slices: smooth enough at driving distances
// Bands from pole to pole: 12 over 180° makes 15° each, the same step as 24 slices over 360°.
constexpr int kSphereRings = 12;

// Adds a parallelogram with corner o and edges du and dv. The winding comes from du and dv alone,
// while n only fills the normals, so the two must agree: the component formula for du × dv has to
// point opposite to n, as (1,0,0) × (0,1,0) = +Z does for the −Z face. Swapping du and dv turns
// the face inside out, and back-face culling then hides it.
void quad(MeshData& m, Vec3 o, Vec3 du, Vec3 dv, Vec3 n) {
    auto base = std::uint32_t(m.vertices.size());
    auto vert = [&](Vec3 p, float u, float v) {
        m.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, u, v, 1, 1, 1});
    };
    vert(o, 0, 0);
    vert(o + du, 1, 0);
    vert(o + du + dv, 1, 1);
    vert(o + dv, 0, 1);
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Faces share no corners, because each needs its own flat normal: 6 × 4 = 24 vertices and 36
// indices.
MeshData box() {
    MeshData m;
    const float h = 0.5f;
    quad(m, {-h, -h, -h}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}); // back-facing −Z
    quad(m, {h, -h, h}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    quad(m, {-h, -h, h}, {0, 0, -1}, {0, 1, 0}, {-1, 0, 0});
    quad(m, {h, -h, -h}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0});
    quad(m, {-h, h, -h}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0});
    quad(m, {-h, -h, h}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0});
    return m;
}

MeshData plane() {
    MeshData m;
    quad(m, {-5, 0, -5}, {10, 0, 0}, {0, 0, 10}, {0, 1, 0});
    // The plane's texture covers it once, as a tiled material expects to scale it by texture_scale.
    for (auto& v : m.vertices)
        v.u = (v.px + 5) / 10, v.v = (v.pz + 5) / 10;
    return m;
}

MeshData cylinder() {
    MeshData m;
    const float r = 0.5f, h = 1.0f;
    // Runs one step past the last slice, repeating the first column with u = 1. Without that copy
    // the last slice would run its texture from 23/24 back to 0.
    for (int i = 0; i <= kRoundSegments; ++i) {
        float a = 2 * kPi * float(i) / kRoundSegments, c = std::cos(a), s = std::sin(a);
        float u = float(i) / kRoundSegments;
        m.vertices.push_back({r * c, -h, r * s, c, 0, s, u, 0, 1, 1, 1});
        m.vertices.push_back({r * c, h, r * s, c, 0, s, u, 1, 1, 1, 1});
    }
    for (std::uint32_t i = 0; i < kRoundSegments; ++i) {
        std::uint32_t a = 2 * i;
        // Column i holds its bottom vertex at 2i and its top at 2i + 1, so a + 2 and a + 3 are the
        // next column's pair.
        m.indices.insert(m.indices.end(), {a, a + 3, a + 1, a, a + 2, a + 3});
    }
    // The caps get rim vertices of their own, since their normals point along Y and the side's
    // point outwards.
    for (float y : {-h, h}) {
        auto centre = std::uint32_t(m.vertices.size());
        float ny = y > 0 ? 1.0f : -1.0f;
        m.vertices.push_back({0, y, 0, 0, ny, 0, 0.5f, 0.5f, 1, 1, 1});
        for (int i = 0; i <= kRoundSegments; ++i) {
            float a = 2 * kPi * float(i) / kRoundSegments, c = std::cos(a), s = std::sin(a);
            m.vertices.push_back({r * c, y, r * s, 0, ny, 0, 0.5f + c / 2, 0.5f + s / 2, 1, 1, 1});
        }
        for (std::uint32_t i = 0; i < kRoundSegments; ++i) {
            // The same rim order looks reversed from below, so the bottom cap swaps two indices to
            // keep facing outwards.
            if (y > 0)
                m.indices.insert(m.indices.end(), {centre, centre + 1 + i, centre + 2 + i});
            else
                m.indices.insert(m.indices.end(), {centre, centre + 2 + i, centre + 1 + i});
        }
    }
    return m;
}

MeshData sphere() {
    MeshData m;
    const float r = 0.5f;
    for (int ring = 0; ring <= kSphereRings; ++ring) {
        // Ring 0 is the top pole, ring 6 the equator and ring 12 the bottom pole. On a unit sphere
        // the position is also the normal, so n serves as both, scaled by r for the position.
        float t = kPi * float(ring) / kSphereRings, y = std::cos(t), rr = std::sin(t);
        for (int i = 0; i <= kRoundSegments; ++i) {
            float a = 2 * kPi * float(i) / kRoundSegments;
            Vec3 n{rr * std::cos(a), y, rr * std::sin(a)};
            m.vertices.push_back({n.x * r, n.y * r, n.z * r, n.x, n.y, n.z, float(i) / kRoundSegments,
                                  1 - float(ring) / kSphereRings, 1, 1, 1});
        }
    }
    const std::uint32_t row = kRoundSegments + 1;
    for (std::uint32_t ring = 0; ring < kSphereRings; ++ring)
        for (std::uint32_t i = 0; i < kRoundSegments; ++i) {
            // b lies directly below a, one row of 25 vertices later: ring 1, slice 0 gives a = 25
            // and b = 50. At the poles one triangle of each pair collapses to practically no area.
            std::uint32_t a = ring * row + i, b = a + row;
            m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    return m;
}

MeshData quad_mesh() {
    MeshData m;
    quad(m, {-0.5f, -0.5f, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1});
    return m;
}

// v is written only after all three elements pass, so a failed read leaves the caller's default in
// place.
bool read_vec3(const Json& j, Vec3& v) {
    if (!j.is_array() || j.size() != 3) return false;
    for (auto& e : j)
        if (!e.is_number()) return false;
    v = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    return true;
}
} // namespace

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a.at(rr, k) * b.at(k, c);
            r.at(rr, c) = s;
        }
    return r;
}

Mat4 Mat4::translation(Vec3 t) {
    Mat4 r;
    r.at(0, 3) = t.x, r.at(1, 3) = t.y, r.at(2, 3) = t.z;
    return r;
}

// Scales first, then rotates, then moves: the columns are the scaled axes after rotation. With
// scale 2, no rotation and position 5 along X, x = 1 lands at 7.
Mat4 Mat4::trs(Vec3 p, Quat q, Vec3 s) {
    Vec3 x = q * Vec3{s.x, 0, 0}, y = q * Vec3{0, s.y, 0}, z = q * Vec3{0, 0, s.z};
    Mat4 r;
    r.at(0, 0) = x.x, r.at(1, 0) = x.y, r.at(2, 0) = x.z;
    r.at(0, 1) = y.x, r.at(1, 1) = y.y, r.at(2, 1) = y.z;
    r.at(0, 2) = z.x, r.at(1, 2) = z.y, r.at(2, 2) = z.z;
    r.at(0, 3) = p.x, r.at(1, 3) = p.y, r.at(2, 3) = p.z;
    return r;
}

// Dividing by 360 halves the angle and converts it to radians in one step: 60° gives t = 1/tan 30°
// ≈ 1.73. Row 3 copies z into w, so after the divide z = n maps to −1 and z = f to 1. n must be
// above zero and differ from f.
Mat4 Mat4::perspective(float fov_deg, float aspect, float n, float f) {
    float t = 1.0f / std::tan(fov_deg * kPi / 360.0f);
    Mat4 r;
    r.at(0, 0) = t / aspect;
    r.at(1, 1) = t;
    r.at(2, 2) = (f + n) / (f - n);
    r.at(2, 3) = -2 * f * n / (f - n);
    r.at(3, 2) = 1;
    r.at(3, 3) = 0;
    return r;
}

Mat4 Mat4::orthographic(float hw, float hh, float n, float f) {
    Mat4 r;
    r.at(0, 0) = 1 / hw;
    r.at(1, 1) = 1 / hh;
    r.at(2, 2) = 2 / (f - n);
    r.at(2, 3) = -(f + n) / (f - n);
    return r;
}

// Inverts a rotation plus a move directly, without the general inverse. The position is negated
// and then rotated too, because the move has to be undone before the turn: an unturned eye at z =
// 5 sees the world origin at z = −5.
Mat4 Mat4::view(Vec3 p, Quat q) {
    Quat inv = q.inverse();
    Vec3 x = inv * Vec3{1, 0, 0}, y = inv * Vec3{0, 1, 0}, z = inv * Vec3{0, 0, 1};
    Vec3 t = inv * (-p);
    Mat4 r;
    r.at(0, 0) = x.x, r.at(1, 0) = x.y, r.at(2, 0) = x.z;
    r.at(0, 1) = y.x, r.at(1, 1) = y.y, r.at(2, 1) = y.z;
    r.at(0, 2) = z.x, r.at(1, 2) = z.y, r.at(2, 2) = z.z;
    r.at(0, 3) = t.x, r.at(1, 3) = t.y, r.at(2, 3) = t.z;
    return r;
}

Frustum Frustum::from(const Mat4& m) {
    // Each plane is the last row of the matrix plus or minus one of the others (Gribb and Hartmann).
    Frustum f;
    auto row = [&](int r) { return std::array<float, 4>{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}; };
    const auto w = row(3);
    int i = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f}) {
            const auto a = row(axis);
            Vec3 n{w[0] + sign * a[0], w[1] + sign * a[1], w[2] + sign * a[2]};
            float d = w[3] + sign * a[3];
            float len = n.length();
            // Unit normals make d a distance in world units, which sees needs to compare it with a
            // radius.
            if (len > 0) n = n * (1 / len), d /= len;
            f.planes[i++] = {n, d};
        }
    return f;
}

// Errs towards visible: a sphere near a corner can pass every plane and still be out of view. With
// an identity matrix, a sphere at x = −3 measures −2 from the first plane, so radius 1 is rejected
// and radius 2.5 kept.
bool Frustum::sees(Vec3 c, float radius) const {
    for (const Plane& p : planes)
        if (dot(p.n, c) + p.d < -radius) return false;
    return true;
}

Vec3 Mat4::transform_point(Vec3 p) const {
    float v[4] = {p.x, p.y, p.z, 1}, o[4];
    for (int r = 0; r < 4; ++r)
        o[r] = at(r, 0) * v[0] + at(r, 1) * v[1] + at(r, 2) * v[2] + at(r, 3) * v[3];
    // Keeps the division finite for points level with the eye, where w is zero; for plain
    // placement matrices w is 1.
    float w = std::fabs(o[3]) > 1e-12f ? o[3] : 1e-12f;
    return {o[0] / w, o[1] / w, o[2] / w};
}

Vec3 Mat4::transform_dir(Vec3 d) const {
    return {at(0, 0) * d.x + at(0, 1) * d.y + at(0, 2) * d.z,
            at(1, 0) * d.x + at(1, 1) * d.y + at(1, 2) * d.z,
            at(2, 0) * d.x + at(2, 1) * d.y + at(2, 2) * d.z};
}

Mat4 inverse(const Mat4& a) {
    // Gauss-Jordan on a copy; the matrices here are well conditioned (cameras, object transforms).
    double w[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            w[r][c] = c < 4 ? a.at(r, c) : (c - 4 == r ? 1 : 0);
    for (int c = 0; c < 4; ++c) {
        // Takes the largest remaining entry in the column as pivot, which avoids dividing by zero
        // and limits rounding error.
        int best = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(w[r][c]) > std::fabs(w[best][c])) best = r;
        // A matrix with no usable pivot yields identity, and the caller gets no other sign of it.
        if (std::fabs(w[best][c]) < 1e-12) return Mat4::identity();
        if (best != c)
            for (int k = 0; k < 8; ++k)
                std::swap(w[c][k], w[best][k]);
        // Copied out first, because the loop overwrites w[c][c] itself; f below is copied for the
        // same reason.
        double d = w[c][c];
        for (int k = 0; k < 8; ++k)
            w[c][k] /= d;
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                double f = w[r][c];
                for (int k = 0; k < 8; ++k)
                    w[r][k] -= f * w[c][k];
            }
    }
    Mat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.at(r, c) = float(w[r][c + 4]);
    return out;
}

// Colours multiply and alpha is dropped, as vertices have none. Bounds stay stale until
// compute_bounds runs. part must be a different mesh, since vertices grows while part is being
// read.
void MeshData::append(const MeshData& part, const Mat4& t, Color color) {
    // Taken before any vertex is added: with 24 vertices already present, the part's index 2
    // becomes 26.
    auto base = std::uint32_t(vertices.size());
    for (auto v : part.vertices) {
        Vec3 p = t.transform_point({v.px, v.py, v.pz});
        Vec3 n = t.transform_dir({v.nx, v.ny, v.nz}).normalized();
        vertices.push_back(
            {p.x, p.y, p.z, n.x, n.y, n.z, v.u, v.v, v.r * color.r, v.g * color.g, v.b * color.b});
    }
    for (auto i : part.indices)
        indices.push_back(base + i);
}

void MeshData::compute_bounds() {
    // An empty mesh keeps the bounds it had. Otherwise they start from the first vertex rather
    // than zero, so a mesh far from the origin does not stretch to include it.
    if (vertices.empty()) return;
    bounds_min = bounds_max = {vertices[0].px, vertices[0].py, vertices[0].pz};
    for (auto& v : vertices) {
        bounds_min = {std::fmin(bounds_min.x, v.px), std::fmin(bounds_min.y, v.py),
                      std::fmin(bounds_min.z, v.pz)};
        bounds_max = {std::fmax(bounds_max.x, v.px), std::fmax(bounds_max.y, v.py),
                      std::fmax(bounds_max.z, v.pz)};
    }
}

bool is_primitive(std::string_view n) {
    return n == "box" || n == "plane" || n == "cylinder" || n == "sphere" || n == "quad";
}

// An unknown name gives an empty mesh, not an error, so parse_model asks is_primitive first. The
// two name lists must stay in step.
MeshData make_primitive(std::string_view n) {
    MeshData m;
    if (n == "box")
        m = box();
    else if (n == "plane")
        m = plane();
    else if (n == "cylinder")
        m = cylinder();
    else if (n == "sphere")
        m = sphere();
    else if (n == "quad")
        m = quad_mesh();
    m.compute_bounds();
    return m;
}

bool parse_color(const Json& j, Color& out) {
    if (j.is_string()) {
        auto s = j.get<std::string>();
        unsigned r, g, b, a = 255;
        // The length test rejects trailing characters, which sscanf would ignore. "#ff8000" gives
        // 1, 0.502, 0 and alpha 1. Array values below are taken as they are, without clamping to
        // 0..1.
        if (s.size() == 7 && std::sscanf(s.c_str(), "#%02x%02x%02x", &r, &g, &b) == 3) {
        } else if (s.size() == 9 && std::sscanf(s.c_str(), "#%02x%02x%02x%02x", &r, &g, &b, &a) == 4) {
        } else
            return false;
        out = {float(r) / 255, float(g) / 255, float(b) / 255, float(a) / 255};
        return true;
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        for (auto& e : j)
            if (!e.is_number()) return false;
        out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
               j.size() == 4 ? j[3].get<float>() : 1.0f};
        return true;
    }
    return false;
}

// Stops at the first bad part and returns nothing of those already built; the error names its
// index, such as "/parts/2/mesh".
std::optional<MeshData> parse_model(const Json& doc, std::string& error) {
    if (!doc.is_object() || !doc.contains("parts") || !doc["parts"].is_array() || doc["parts"].empty()) {
        error = "/parts: expected a non-empty list of parts";
        return std::nullopt;
    }
    MeshData out;
    for (std::size_t i = 0; i < doc["parts"].size(); ++i) {
        const Json& p = doc["parts"][i];
        std::string at = "/parts/" + std::to_string(i);
        if (!p.is_object() || !p.contains("mesh") || !p["mesh"].is_string() ||
            !is_primitive(p["mesh"].get<std::string>())) {
            error = at + "/mesh: expected one of box, plane, cylinder, sphere, quad";
            return std::nullopt;
        }
        // Defaults for absent fields: at the origin, unturned, full size and white. A field that
        // is present but malformed fails the whole model.
        Vec3 pos{}, rot{}, scl{1, 1, 1};
        Color col = Color::white();
        if ((p.contains("position") && !read_vec3(p["position"], pos)) ||
            (p.contains("rotation") && !read_vec3(p["rotation"], rot)) ||
            (p.contains("scale") && !read_vec3(p["scale"], scl))) {
            error = at + ": position, rotation and scale are lists of three numbers";
            return std::nullopt;
        }
        if (p.contains("color") && !parse_color(p["color"], col)) {
            error = at + "/color: expected \"#rrggbb\"";
            return std::nullopt;
        }
        out.append(make_primitive(p["mesh"].get<std::string>()), Mat4::trs(pos, Quat::euler(rot), scl), col);
    }
    out.compute_bounds();
    return out;
}

} // namespace eng
