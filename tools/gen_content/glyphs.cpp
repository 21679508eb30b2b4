/*
 * Turns text into a Shape by drawing each character as a few polylines. glyph() holds the letter
 * forms in units of the text height, with x starting at 0 on the left and y running from 0 at the
 * top to 1 at the bottom. text_width() measures a line, and text_shape() uses that measure to find
 * the left end, then scales, places and unites the strokes. Both must advance by the same amount
 * per character, or the text would no longer sit on its centre.
 */
#include "glyphs.h"

#include <algorithm>
#include <cmath>

namespace gen {
namespace {

using Stroke = std::vector<Vec2>;
struct Glyph {
    // Measured between the centres of the outer strokes, so 'I' has 0 although it is drawn one
    // thickness wide.
    float width = 0; // in heights
    std::vector<Stroke> strokes;
};

constexpr float kDeg = 3.14159265f / 180.0f;

// Angles in degrees, 0 along +x, growing clockwise on screen (y points down).
Stroke arc_deg(Vec2 c, Vec2 r, float from, float to) {
    return arc_points(c, r, from * kDeg, to * kDeg, 40);
}
// Gives one continuous stroke: the end of a is linked to the start of b by a straight line, which
// has no length where the two points coincide.
Stroke join(Stroke a, const Stroke& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Glyph glyph(char ch) {
    switch (ch) {
    case 'A':
        return {0.64f, {{{0, 1}, {0.32f, 0}, {0.64f, 1}}, {{0.13f, 0.62f}, {0.51f, 0.62f}}}};
    case 'B': {
        Stroke top = join({{0, 0}, {0.26f, 0}}, arc_deg({0.26f, 0.25f}, {0.26f, 0.25f}, -90, 90));
        top.push_back({0, 0.5f});
        Stroke bottom = join({{0, 0.5f}, {0.3f, 0.5f}}, arc_deg({0.3f, 0.75f}, {0.28f, 0.25f}, -90, 90));
        bottom.push_back({0, 1});
        return {0.58f, {{{0, 0}, {0, 1}}, top, bottom}};
    }
    case 'C':
        // Runs 270 degrees counter-clockwise over the top, left and bottom, leaving the quarter on
        // the right open.
        return {0.68f, {arc_deg({0.36f, 0.5f}, {0.36f, 0.5f}, -45, -315)}};
    case 'D': {
        Stroke s =
            join({{0.22f, 1}, {0, 1}, {0, 0}, {0.22f, 0}}, arc_deg({0.22f, 0.5f}, {0.42f, 0.5f}, -90, 90));
        return {0.64f, {s}};
    }
    case 'E':
        return {0.52f, {{{0.52f, 0}, {0, 0}, {0, 1}, {0.52f, 1}}, {{0, 0.5f}, {0.42f, 0.5f}}}};
    case 'G':
        return {0.72f,
                {join(arc_deg({0.36f, 0.5f}, {0.36f, 0.5f}, -45, -360), {{0.72f, 0.56f}, {0.42f, 0.56f}})}};
    case 'H':
        return {0.62f, {{{0, 0}, {0, 1}}, {{0.62f, 0}, {0.62f, 1}}, {{0, 0.5f}, {0.62f, 0.5f}}}};
    case 'I':
        return {0, {{{0, 0}, {0, 1}}}};
    case 'K':
        return {0.58f, {{{0, 0}, {0, 1}}, {{0.58f, 0}, {0, 0.6f}}, {{0.2f, 0.44f}, {0.58f, 1}}}};
    case 'L':
        return {0.52f, {{{0, 0}, {0, 1}, {0.52f, 1}}}};
    case 'M':
        return {0.78f, {{{0, 1}, {0, 0}, {0.39f, 0.62f}, {0.78f, 0}, {0.78f, 1}}}};
    case 'N':
        return {0.62f, {{{0, 1}, {0, 0}, {0.62f, 1}, {0.62f, 0}}}};
    case 'O':
        return {0.72f, {arc_deg({0.36f, 0.5f}, {0.36f, 0.5f}, 0, 360)}};
    case 'P': {
        Stroke s = join({{0, 1}, {0, 0}, {0.28f, 0}}, arc_deg({0.28f, 0.27f}, {0.3f, 0.27f}, -90, 90));
        s.push_back({0, 0.54f});
        return {0.58f, {s}};
    }
    case 'R': {
        Stroke s = join({{0, 1}, {0, 0}, {0.3f, 0}}, arc_deg({0.3f, 0.26f}, {0.28f, 0.26f}, -90, 90));
        s.push_back({0, 0.52f});
        return {0.62f, {s, {{0.28f, 0.52f}, {0.62f, 1}}}};
    }
    case 'S':
        // The upper arc ends at -270 degrees and the lower one begins at -90. Both are the point
        // (0.3, 0.5), so the curve passes through the middle without a break.
        return {0.6f,
                {join(arc_deg({0.3f, 0.25f}, {0.29f, 0.25f}, -20, -270),
                      arc_deg({0.3f, 0.75f}, {0.3f, 0.25f}, -90, 160))}};
    case 'T':
        return {0.6f, {{{0, 0}, {0.6f, 0}}, {{0.3f, 0}, {0.3f, 1}}}};
    case 'U': {
        // From 180 down to 0 the angle passes 90, which is the bottom because y points down.
        Stroke s = join({{0, 0}}, arc_deg({0.31f, 0.69f}, {0.31f, 0.31f}, 180, 0));
        s.push_back({0.62f, 0});
        return {0.62f, {s}};
    }
    case 'V':
        return {0.66f, {{{0, 0}, {0.33f, 1}, {0.66f, 0}}}};
    case 'X':
        return {0.62f, {{{0, 0}, {0.62f, 1}}, {{0.62f, 0}, {0, 1}}}};
    case '1':
        return {0.3f, {{{0, 0.22f}, {0.3f, 0}, {0.3f, 1}}}};
    case '2':
        return {0.64f, {join(arc_deg({0.31f, 0.3f}, {0.31f, 0.3f}, -165, 30), {{0, 1}, {0.64f, 1}})}};
    case '3':
        return {0.6f,
                {join(arc_deg({0.3f, 0.25f}, {0.28f, 0.25f}, -160, 90),
                      arc_deg({0.3f, 0.75f}, {0.3f, 0.25f}, -90, 160))}};
    default:
        // No strokes and no width, but the callers still add the gap, so a space moves the pen by
        // spacing * height + thickness.
        return {};
    }
}

} // namespace

float text_width(std::string_view text, const TextStyle& style) {
    float w = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        w += glyph(text[i]).width * style.height;
        // Widths are between stroke centres, so the gap needs one thickness more to leave the
        // spacing clear. With the default style "LO" is 52 + 38 + 72 + 20 = 182 pixels.
        if (i + 1 < text.size()) w += style.spacing * style.height + style.thickness;
    }
    return w + style.thickness;
}

Shape text_shape(std::string_view text, Vec2 centre, const TextStyle& style) {
    std::vector<Stroke> strokes;
    // Half a thickness in from the left end, because x is the centre of the first stroke, not its
    // edge.
    float x = centre.x - text_width(text, style) * 0.5f + style.thickness * 0.5f;
    const float top = centre.y - style.height * 0.5f;
    for (char ch : text) {
        const Glyph g = glyph(ch);
        for (const Stroke& s : g.strokes) {
            Stroke placed;
            for (Vec2 p : s)
                placed.push_back({x + p.x * style.height, top + p.y * style.height});
            strokes.push_back(placed);
        }
        x += g.width * style.height + style.spacing * style.height + style.thickness;
    }
    std::vector<Shape> shapes;
    for (const Stroke& s : strokes)
        shapes.push_back(polyline(s, style.thickness));
    return [shapes](Vec2 p) {
        // The smallest distance is the union of the strokes. Text without strokes keeps this large
        // value, so every point counts as far outside.
        float d = 1e9f;
        for (const Shape& s : shapes)
            d = std::min(d, s(p));
        return d;
    };
}

} // namespace gen
