// A small vector painter for the generated sprites and textures: shapes are signed distance
// functions in pixels, and their edges are anti-aliased from the distance, so every drawing is
// smooth at any size without supersampling.
#pragma once
#include "platform/image/picture.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace gen {

struct Vec2 {
    float x = 0, y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator*(Vec2 a, float s) {
    return {a.x * s, a.y * s};
}
float dot(Vec2 a, Vec2 b);
float length(Vec2 a);
Vec2 rotate(Vec2 p, float radians);

struct Color {
    float r = 0, g = 0, b = 0, a = 1; // straight alpha, 0..1
};
Color rgb(std::uint32_t hex, float alpha = 1); // 0xRRGGBB
Color mix(Color a, Color b, float t);
Color shade(Color c, float factor); // factor < 1 darkens, > 1 lightens towards white

// Negative inside, positive outside, in pixels.
using Shape = std::function<float(Vec2)>;
using Paint = std::function<Color(Vec2)>;

Shape circle(Vec2 centre, float radius);
Shape ellipse(Vec2 centre, Vec2 radii); // approximate distance, good for edges
Shape rounded_box(Vec2 centre, Vec2 half_size, float corner);
Shape segment(Vec2 a, Vec2 b, float thickness); // a capsule
Shape polyline(const std::vector<Vec2>& points, float thickness, bool closed = false);
Shape polygon(const std::vector<Vec2>& points); // exact distance, any simple polygon
Shape ring(Vec2 centre, float radius, float thickness);
// Part of a ring: angles in radians, 0 along +x, growing clockwise on screen (y points down).
Shape arc(Vec2 centre, float radius, float thickness, float from, float to);
Shape star(Vec2 centre, float outer, float inner, int points, float rotation = 0);

Shape unite(Shape a, Shape b);
Shape subtract(Shape a, Shape minus);
Shape intersect(Shape a, Shape b);
Shape outline(Shape s, float thickness); // a band centred on the edge
Shape grow(Shape s, float by);
Shape moved(Shape s, Vec2 by);

Paint solid(Color c);
Paint vertical_gradient(float y0, Color top, float y1, Color bottom);
Paint radial_gradient(Vec2 centre, float radius, Color inner, Color outer);

std::vector<Vec2> arc_points(Vec2 centre, Vec2 radii, float from, float to, int steps);

class Canvas {
public:
    Canvas(int width, int height);
    int width() const { return w_; }
    int height() const { return h_; }
    Vec2 centre() const { return {w_ * 0.5f, h_ * 0.5f}; }

    // `softness` widens the edge in pixels (1 is a crisp anti-aliased edge; larger blurs, for shadows).
    void fill(const Shape& shape, const Paint& paint, float softness = 1);
    void fill(const Shape& shape, Color color, float softness = 1) { fill(shape, solid(color), softness); }
    // Per pixel, for textures; `paint` gets the pixel centre.
    void paint_all(const Paint& paint);
    // Adds a soft drop shadow under a shape drawn afterwards.
    void shadow(const Shape& shape, Vec2 offset, float blur, float opacity);

    eng::Picture picture() const;

private:
    void blend(int x, int y, Color c, float coverage);
    int w_, h_;
    std::vector<Color> px_; // premultiplied
};

} // namespace gen
