/*
 * Builds drawings out of closures: the shape makers return functions that give the signed distance
 * from a point to an edge, and the combinators wrap those in further functions. Canvas::fill()
 * evaluates the result at each pixel centre, turns distance into coverage and blends the paint
 * over what is already there, so a shadow has to be drawn before its shape. Pixels are summed with
 * premultiplied colour, and picture() converts them to 8-bit straight alpha at the end. A fill
 * visits the whole canvas, however small the shape.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace gen {

float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
float length(Vec2 a) {
    return std::sqrt(dot(a, a));
}
// As y points down, a positive angle turns clockwise on screen: {1, 0} turned by a quarter goes to
// {0, 1}, which is below.
Vec2 rotate(Vec2 p, float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

Color rgb(std::uint32_t hex, float alpha) {
    return {static_cast<float>((hex >> 16) & 0xFF) / 255.0f, static_cast<float>((hex >> 8) & 0xFF) / 255.0f,
            static_cast<float>(hex & 0xFF) / 255.0f, alpha};
}
Color mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
Color shade(Color c, float factor) {
    if (factor <= 1) return {c.r * factor, c.g * factor, c.b * factor, c.a};
    // 1.25 goes a quarter of the way to white, and 2 or more gives plain white; alpha is kept.
    const float t = std::min(factor - 1, 1.0f);
    return mix(c, {1, 1, 1, c.a}, t);
}

Shape circle(Vec2 centre, float radius) {
    return [=](Vec2 p) { return length(p - centre) - radius; };
}

Shape ellipse(Vec2 centre, Vec2 radii) {
    return [=](Vec2 p) {
        const Vec2 d = p - centre;
        const float k0 = length({d.x / radii.x, d.y / radii.y});
        const float k1 = length({d.x / (radii.x * radii.x), d.y / (radii.y * radii.y)});
        // Only the centre gives zero here, where the formula would be 0 / 0; the nearest edge is
        // the smaller radius away.
        if (k1 == 0) return -std::min(radii.x, radii.y);
        return k0 * (k0 - 1) / k1;
    };
}

Shape rounded_box(Vec2 centre, Vec2 half, float corner) {
    return [=](Vec2 p) {
        const Vec2 d = p - centre;
        // Measures from an inner box shrunk by the corner radius, which is taken off again at the
        // end. With half {10, 10}, corner 4 and a point 13 to the right, q is {7, -6} and the
        // result 7 - 4 = 3 pixels outside.
        const Vec2 q{std::fabs(d.x) - half.x + corner, std::fabs(d.y) - half.y + corner};
        const Vec2 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
        return length(outside) + std::min(std::max(q.x, q.y), 0.0f) - corner;
    };
}

namespace {
float segment_distance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 pa = p - a, ba = b - a;
    const float len2 = dot(ba, ba);
    // Clamping keeps the nearest point between the ends, which rounds the caps. When both ends
    // coincide the segment becomes a dot instead of dividing by zero.
    const float h = len2 > 0 ? std::clamp(dot(pa, ba) / len2, 0.0f, 1.0f) : 0.0f;
    return length(pa - ba * h);
}
} // namespace

Shape segment(Vec2 a, Vec2 b, float thickness) {
    return [=](Vec2 p) { return segment_distance(p, a, b) - thickness * 0.5f; };
}

Shape polyline(const std::vector<Vec2>& points, float thickness, bool closed) {
    return [=](Vec2 p) {
        // With no points this huge distance stays, so nothing is painted; a single point is
        // handled below as a dot.
        float d = 1e9f;
        const std::size_t n = points.size();
        for (std::size_t i = 0; i + 1 < n; ++i)
            d = std::min(d, segment_distance(p, points[i], points[i + 1]));
        if (closed && n > 2) d = std::min(d, segment_distance(p, points[n - 1], points[0]));
        if (n == 1) d = length(p - points[0]);
        return d - thickness * 0.5f;
    };
}

Shape polygon(const std::vector<Vec2>& v) {
    return [=](Vec2 p) {
        const std::size_t n = v.size();
        // Needs at least one point, and neighbours that differ, since the squared edge length is a
        // divisor. Distances stay squared until the single root at the end.
        float d = dot(p - v[0], p - v[0]);
        float s = 1;
        for (std::size_t i = 0, j = n - 1; i < n; j = i, ++i) {
            const Vec2 e = v[j] - v[i];
            const Vec2 w = p - v[i];
            const float h = std::clamp(dot(w, e) / dot(e, e), 0.0f, 1.0f);
            const Vec2 b = w - e * h;
            d = std::min(d, dot(b, b));
            const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
            // Flips the sign for each edge that crosses the horizontal line through p to its
            // right; an odd number of flips means inside, whichever way the points run. Counting
            // only one end of an edge as touching keeps a shared corner from flipping twice.
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        return s * std::sqrt(d);
    };
}

Shape ring(Vec2 centre, float radius, float thickness) {
    return [=](Vec2 p) { return std::fabs(length(p - centre) - radius) - thickness * 0.5f; };
}

std::vector<Vec2> arc_points(Vec2 centre, Vec2 radii, float from, float to, int steps) {
    std::vector<Vec2> pts;
    // Both ends are included, so this gives steps + 1 points, and steps must be above 0.
    for (int i = 0; i <= steps; ++i) {
        const float t = from + (to - from) * static_cast<float>(i) / static_cast<float>(steps);
        pts.push_back({centre.x + radii.x * std::cos(t), centre.y + radii.y * std::sin(t)});
    }
    return pts;
}

Shape arc(Vec2 centre, float radius, float thickness, float from, float to) {
    return polyline(arc_points(centre, {radius, radius}, from, to, 64), thickness);
}

Shape star(Vec2 centre, float outer, float inner, int points, float rotation) {
    std::vector<Vec2> v;
    constexpr float kPi = 3.14159265f;
    for (int i = 0; i < points * 2; ++i) {
        // Starts straight up, as y points down, and alternates outer and inner points: 5 points
        // make 10 corners, 36 degrees apart.
        const float a = rotation - kPi / 2 + static_cast<float>(i) * kPi / static_cast<float>(points);
        const float r = (i % 2 == 0) ? outer : inner;
        v.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
    return polygon(v);
}

Shape unite(Shape a, Shape b) {
    return [=](Vec2 p) { return std::min(a(p), b(p)); };
}
Shape subtract(Shape a, Shape minus) {
    // Negating a distance swaps inside and outside, so only points inside the first shape and
    // outside the second stay negative.
    return [=](Vec2 p) { return std::max(a(p), -minus(p)); };
}
Shape intersect(Shape a, Shape b) {
    return [=](Vec2 p) { return std::max(a(p), b(p)); };
}
Shape outline(Shape s, float thickness) {
    return [=](Vec2 p) { return std::fabs(s(p)) - thickness * 0.5f; };
}
Shape grow(Shape s, float by) {
    return [=](Vec2 p) { return s(p) - by; };
}
Shape moved(Shape s, Vec2 by) {
    return [=](Vec2 p) { return s(p - by); };
}

Paint solid(Color c) {
    return [=](Vec2) { return c; };
}
Paint vertical_gradient(float y0, Color top, float y1, Color bottom) {
    return [=](Vec2 p) { return mix(top, bottom, std::clamp((p.y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}
Paint radial_gradient(Vec2 centre, float radius, Color inner, Color outer) {
    return [=](Vec2 p) { return mix(inner, outer, std::clamp(length(p - centre) / radius, 0.0f, 1.0f)); };
}

Canvas::Canvas(int width, int height)
    : w_(width), h_(height),
      px_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Color{0, 0, 0, 0}) {}

void Canvas::blend(int x, int y, Color c, float coverage) {
    const float a = c.a * coverage;
    if (a <= 0) return;
    Color& d = px_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)];
    const float keep = 1 - a;
    // The stored colour is already multiplied by its alpha, so only the new one is multiplied
    // here. White at half coverage over opaque black gives 0.5 grey with alpha 1.
    d = {c.r * a + d.r * keep, c.g * a + d.g * keep, c.b * a + d.b * keep, a + d.a * keep};
}

void Canvas::fill(const Shape& shape, const Paint& paint, float softness) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            const Vec2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            const float d = shape(p);
            // The ramp is `softness` wide and centred on the edge: at 1, half a pixel inside is
            // full, the edge itself is 0.5 and half a pixel outside is nothing.
            float coverage = std::clamp(0.5f - d / softness, 0.0f, 1.0f);
            if (softness > 1) coverage = coverage * coverage * (3 - 2 * coverage); // smooth falloff for blur
            if (coverage > 0) blend(x, y, paint(p), coverage);
        }
}

void Canvas::paint_all(const Paint& paint) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            const Color c = paint({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
            // Replaces the pixel instead of blending, and multiplies by alpha because that is how
            // px_ is stored.
            px_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)] = {
                c.r * c.a, c.g * c.a, c.b * c.a, c.a};
        }
}

void Canvas::shadow(const Shape& shape, Vec2 offset, float blur, float opacity) {
    // A blur of 5 grows the shape by 1.25 and fades over 2.5 pixels to either side, so the shadow
    // ends 3.75 pixels beyond the moved edge.
    fill(grow(moved(shape, offset), blur * 0.25f), Color{0, 0, 0, opacity}, blur);
}

eng::Picture Canvas::picture() const {
    eng::Picture pic;
    pic.width = w_;
    pic.height = h_;
    pic.rgba.resize(px_.size() * 4);
    auto to8 = [](float v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    for (std::size_t i = 0; i < px_.size(); ++i) {
        const Color& c = px_[i];
        const std::uint8_t a = to8(c.a);
        if (a == 0) continue; // fully clear pixels stay 0,0,0,0 and compress to nothing
        // Dividing by alpha undoes the premultiplication; the check above has already skipped
        // alpha 0. A stored 0.25 at alpha 0.5 becomes 0.5, written as 128.
        pic.rgba[i * 4 + 0] = to8(c.r / c.a);
        pic.rgba[i * 4 + 1] = to8(c.g / c.a);
        pic.rgba[i * 4 + 2] = to8(c.b / c.a);
        pic.rgba[i * 4 + 3] = a;
    }
    return pic;
}

} // namespace gen
