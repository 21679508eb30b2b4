// Interface sprites: cockpit buttons, pedals, menu pictures, countdown, car thumbnails and the logo.
// Drawn large and simple so they read under a thumb on a phone; backgrounds stay transparent.
#include "canvas.h"
#include "content.h"
#include "glyphs.h"

#include <cmath>

namespace gen {
namespace {

constexpr float kPi = 3.14159265f;
// Angles are written in degrees and multiplied by this. Since y grows downwards, 0 points right,
// 90 down, 180 left and 270 (or -90) up, and a growing angle turns clockwise on screen.
constexpr float kDeg = kPi / 180.0f;
constexpr int kIconSize = 128; // pixels; cockpit and menu icons
// Also the long side of oblong pictures: buttons and cars are 256 by 128, the hand brake lever 128
// by 256.
constexpr int kLargeSize = 256;

const Color kWhite = rgb(0xFFFFFF);
const Color kInk = rgb(0x17202B);      // outlines and dark detail
const Color kGreen = rgb(0x34D27B);    // "on" state of cockpit buttons
const Color kRed = rgb(0xF0483E);      // strongest drive mode, warnings
const Color kYellow = rgb(0xFFC928);   // stars, guide arrow
const Color kMetal = rgb(0xC9D1D9);    // pedals, frames
const Color kBeamBlue = rgb(0x4FA3FF); // the high beam's tell-tale, as on a real dashboard

// Every cockpit icon sits on the same round dark button so the row reads as one set.
void icon_base(Canvas& c) {
    // A radius of 58 about the centre at 64 leaves 6 pixels on each side for the soft shadow. The
    // gradient stops at 6 and 122 are the same disc's top and bottom, so a new radius needs new
    // stops.
    const Vec2 m = c.centre();
    c.shadow(circle(m, 58), {0, 3}, 6, 0.45f);
    c.fill(circle(m, 58), vertical_gradient(6, rgb(0x33414F, 0.92f), 122, rgb(0x131A22, 0.92f)));
    c.fill(ring(m, 56, 4), rgb(0xFFFFFF, 0.85f));
}

// Passes the picture's centre to the symbol function, which places its parts relative to that
// point. The button goes down first because later fills cover earlier ones. State variants call
// this with the same symbol and another tint, so only the colour changes between them.
eng::Picture icon(const std::function<Shape(Vec2)>& symbol, Color tint = kWhite) {
    Canvas c(kIconSize, kIconSize);
    icon_base(c);
    c.fill(symbol(c.centre()), tint);
    return c.picture();
}

Shape seat_belt_symbol(Vec2 m) {
    const Shape head = circle({m.x - 6, m.y - 30}, 11);
    const Shape body = rounded_box({m.x - 6, m.y + 10}, {19, 24}, 11);
    const Vec2 a{m.x + 18, m.y - 16}, b{m.x - 26, m.y + 30};
    const Shape belt = segment(a, b, 9);
    // The same line as the belt, widened from 9 to 17, is cut out of the figure before the belt is
    // added. Uniting the belt first would let the cut remove it as well.
    const Shape person = subtract(unite(head, body), segment(a, b, 17)); // a gap each side of the strap
    const Shape buckle = rounded_box({m.x + 14, m.y + 27}, {7, 5}, 2);
    return unite(unite(person, belt), buckle);
}

Shape hand_brake_symbol(Vec2 m) {
    const Shape inner = ring(m, 24, 6);
    // The two arcs are centred on 180 and 0 degrees and reach 40 degrees either way, so they
    // bracket the inner ring at left and right and leave the top and bottom open.
    const Shape left = arc(m, 35, 6, 140 * kDeg, 220 * kDeg);
    const Shape right = arc(m, 35, 6, -40 * kDeg, 40 * kDeg);
    const Shape p = text_shape("P", {m.x + 1, m.y}, {.height = 24, .thickness = 6});
    return unite(unite(inner, unite(left, right)), p);
}

Shape engine_symbol(Vec2 m) { // the power sign of an engine start button
    // The arc runs from -60 to 240 degrees, leaving a 60 degree gap centred on 270, straight up,
    // where the bar stands.
    return unite(arc(m, 26, 8, -60 * kDeg, 240 * kDeg), segment({m.x, m.y - 36}, {m.x, m.y - 6}, 8));
}

Shape horn_symbol(Vec2 m) {
    // The cone's narrow end. Shifting it 14 left balances the whole symbol: the box begins at m.x
    // - 29 and the outer wave's centre line reaches m.x - 14 + 18 + 24 = m.x + 28.
    const float x = m.x - 14;
    const Shape box = rounded_box({x - 8, m.y}, {7, 11}, 2);
    const Shape cone = polygon({{x, m.y - 11}, {x + 18, m.y - 26}, {x + 18, m.y + 26}, {x, m.y + 11}});
    // Both waves share the middle of the cone's mouth as their centre, so they spread evenly from
    // it.
    const Shape w1 = arc({x + 18, m.y}, 12, 5, -45 * kDeg, 45 * kDeg);
    const Shape w2 = arc({x + 18, m.y}, 24, 5, -45 * kDeg, 45 * kDeg);
    return unite(unite(box, cone), unite(w1, w2));
}

Shape lamp(Vec2 m) {
    // Sweeping from -90 to 90 degrees passes through 0, so the bulge faces right and the rays of
    // beam_symbol leave to the left.
    std::vector<Vec2> d = arc_points({m.x + 6, m.y}, {22, 24}, -90 * kDeg, 90 * kDeg, 40);
    return polyline(d, 6, true);
}

// The droop lowers only the far left end of each ray: 0 gives the level rays of the high beam, 10
// the sloping ones of the low beam.
Shape beam_symbol(Vec2 m, float droop) {
    Shape s = lamp(m);
    for (int i = 0; i < 4; ++i) {
        // The rays start at -18, -6, 6 and 18 from the centre, so they stay symmetric about the
        // lamp. Another ray count needs a new first offset.
        const float y = m.y - 18 + 12 * static_cast<float>(i);
        s = unite(s, segment({m.x - 4, y}, {m.x - 30, y + droop}, 5));
    }
    return s;
}

// The direction multiplies the x offsets, which mirrors the arrow, but the shaft's half width of
// 20 is not scaled. Values other than -1 and 1 would therefore distort the shape. For +1 the shaft
// spans -36 to 4 and the head starts at 2, so they overlap by 2 pixels and join without a seam.
Shape indicator_symbol(Vec2 m, float dir) { // dir -1 points left, +1 right
    const Shape head = polygon({{m.x + dir * 34, m.y}, {m.x + dir * 2, m.y - 30}, {m.x + dir * 2, m.y + 30}});
    const Shape shaft = rounded_box({m.x - dir * 16, m.y}, {20, 11}, 3);
    return unite(head, shaft);
}

// The hazard warning triangle: a red outline around a smaller one.
Shape hazard_symbol(Vec2 m) {
    // r is the distance from the centre to a corner; 0.866 and 0.5 are the cosine and sine of 30
    // degrees. The sides then lie r / 2 from the centre, so triangles of different r nest with an
    // even border.
    auto triangle = [&](float r) {
        return polygon(
            {{m.x, m.y - r}, {m.x + r * 0.866f, m.y + r * 0.5f}, {m.x - r * 0.866f, m.y + r * 0.5f}});
    };
    // With sides at r / 2, the outer band is 19 - 12 = 7 pixels thick, the gap to the inner
    // triangle 12 - 8 = 4, and the inner band 8 - 4 = 4.
    const Shape outer = subtract(triangle(38), triangle(24));
    const Shape inner = subtract(triangle(16), triangle(8));
    return unite(outer, inner);
}

Shape cruise_symbol(Vec2 m) {
    const Vec2 c{m.x, m.y + 6};
    // 390 degrees is 30 plus a full turn, so the sweep from 150 goes over the top and leaves the
    // 120 degrees at the bottom open. The dial's centre sits 6 pixels low to make up for that open
    // side.
    Shape s = arc(c, 30, 6, 150 * kDeg, 390 * kDeg);
    for (float a : {180.0f, 225.0f, 270.0f, 315.0f, 360.0f}) {
        const Vec2 dir{std::cos(a * kDeg), std::sin(a * kDeg)};
        s = unite(s, segment(c + dir * 18, c + dir * 23, 4));
    }
    // At -50 degrees the needle points up and to the right, its end about 14 pixels right of the
    // dial's centre and 17 above it.
    const Vec2 needle{std::cos(-50 * kDeg), std::sin(-50 * kDeg)};
    return unite(unite(s, segment(c, c + needle * 22, 5)), circle(c, 6));
}

// Each bar's centre offset plus its half height comes to 26 (16 + 10, 6 + 20, -4 + 30), so the
// bars stand on one line while their tops climb from 6 to -14 to -34. Change both numbers
// together.
Shape drive_mode_symbol(Vec2 m) {
    Shape s = rounded_box({m.x - 22, m.y + 16}, {7, 10}, 3);
    s = unite(s, rounded_box({m.x, m.y + 6}, {7, 20}, 3));
    return unite(s, rounded_box({m.x + 22, m.y - 4}, {7, 30}, 3));
}

Shape reset_symbol(Vec2 m) {
    const float r = 25, a = -30 * kDeg;
    // The stroke begins 14 degrees after the head's angle, so its blunt end does not show through
    // the arrow's point.
    const Shape body = arc(m, r, 7, a + 14 * kDeg, 250 * kDeg);
    const Vec2 radial{std::cos(a), std::sin(a)};
    // The direction of growth at angle a is (-sin a, cos a), and this is its negative. At -30
    // degrees it is about (-0.5, -0.87), so the head points up and to the left.
    const Vec2 tangent{std::sin(a), -std::cos(a)}; // against the arc's direction of growth
    const Vec2 p = m + radial * r;
    const Shape head =
        polygon({p + tangent * 14, p + radial * 12 - tangent * 4, p - radial * 12 - tangent * 4});
    return unite(body, head);
}

Shape pause_symbol(Vec2 m) {
    return unite(rounded_box({m.x - 12, m.y}, {7, 24}, 3), rounded_box({m.x + 12, m.y}, {7, 24}, 3));
}

Shape camera_symbol(Vec2 m) {
    const Shape body = rounded_box({m.x, m.y + 5}, {32, 21}, 6);
    const Shape bump = rounded_box({m.x - 10, m.y - 18}, {12, 7}, 3);
    const Shape hole = circle({m.x, m.y + 5}, 14);
    // The lens disc joins after the hole is cut, otherwise the cut would remove it. Between radius
    // 8 and 14 the button behind shows through as a dark ring.
    return unite(subtract(unite(body, bump), hole), circle({m.x, m.y + 5}, 8));
}

Shape skip_symbol(Vec2 m) {
    const Shape t1 = polygon({{m.x - 28, m.y - 22}, {m.x - 2, m.y}, {m.x - 28, m.y + 22}});
    const Shape t2 = polygon({{m.x - 4, m.y - 22}, {m.x + 22, m.y}, {m.x - 4, m.y + 22}});
    // The parts meet on purpose: the second triangle starts 2 pixels before the first one's tip,
    // and its own tip, grown to 24, reaches into the bar, which starts at 23.
    return unite(unite(grow(t1, 2), grow(t2, 2)), rounded_box({m.x + 27, m.y}, {4, 22}, 2));
}

// Menu buttons are stretched by the interface, so the corners stay well inside the picture.
eng::Picture button(Color top, Color bottom, float drop, bool shadowed, float opacity) {
    Canvas c(kLargeSize, 128);
    // With no drop the body covers y 12 to 108, leaving 20 pixels below for the rim and the
    // shadow. The pressed button passes 4 and no shadow, so it seems to sink when it replaces the
    // normal one.
    const Vec2 m{128, 60 + drop};
    const Shape body = rounded_box(m, {118, 48}, 34);
    if (shadowed) c.shadow(body, {0, 6}, 8, 0.4f);
    Color t = top, b = bottom;
    // The opacity replaces whatever alpha the two colours came with. The rim takes its colour from
    // b after this step, and the gloss multiplies its own alpha by the same value so it fades
    // along.
    t.a = b.a = opacity;
    c.fill(grow(body, 3), shade(b, 0.6f));
    c.fill(body, vertical_gradient(m.y - 48, t, m.y + 48, b));
    // The highlight covers y from m.y - 42 to m.y - 10. Cutting it with the body keeps it inside
    // the rounded corners.
    const Shape gloss = intersect(body, rounded_box({m.x, m.y - 26}, {108, 16}, 16));
    c.fill(gloss, rgb(0xFFFFFF, 0.22f * opacity));
    return c.picture();
}

// A locked level: the disabled button with a small padlock at its right end, clear of a centred caption.
eng::Picture locked_button() {
    Canvas c(kLargeSize, 128);
    const Vec2 m{128, 60};
    // The body, its colours and its opacity repeat what button() draws for button_disabled,
    // leaving out the gloss. Keep them in step, or a level button changes shape or shade when it
    // is locked.
    const Shape body = rounded_box(m, {118, 48}, 34);
    Color t = rgb(0xB9C0C8), b = rgb(0x7D858E);
    t.a = b.a = 0.8f;
    c.fill(grow(body, 3), shade(b, 0.6f));
    c.fill(body, vertical_gradient(m.y - 48, t, m.y + 48, b));
    const Vec2 at{206, 62};
    // The arc from 180 to 360 degrees is the upper half, and the legs start exactly at its ends.
    // They run down to at.y while the box starts at at.y - 5, so the box, filled later, hides
    // their feet.
    const Shape shackle = unite(arc({at.x, at.y - 8}, 10, 5, 180 * kDeg, 360 * kDeg),
                                unite(segment({at.x - 10, at.y - 8}, {at.x - 10, at.y}, 5),
                                      segment({at.x + 10, at.y - 8}, {at.x + 10, at.y}, 5)));
    const Shape box = rounded_box({at.x, at.y + 8}, {16, 13}, 4);
    c.fill(grow(shackle, 1.5f), kInk);
    c.fill(shackle, rgb(0xE8EDF2));
    c.fill(grow(box, 2), kInk);
    c.fill(box, vertical_gradient(at.y - 5, rgb(0xFFD45A), at.y + 21, rgb(0xD08A00)));
    c.fill(circle({at.x, at.y + 6}, 3.5f), kInk);
    return c.picture();
}

eng::Picture pedal(int w, int h, int ribs) {
    Canvas c(w, h);
    const Vec2 m = c.centre();
    // Half extents that leave a margin of 10 pixels all round for the rim and the shadow, whatever
    // the picture's size.
    const Vec2 half{static_cast<float>(w) * 0.5f - 10, static_cast<float>(h) * 0.5f - 10};
    const Shape plate = rounded_box(m, half, 18);
    c.shadow(plate, {0, 5}, 8, 0.45f);
    c.fill(grow(plate, 2), rgb(0x3A4048));
    c.fill(plate, vertical_gradient(10, shade(kMetal, 1.2f), static_cast<float>(h) - 10, rgb(0x7B848E)));
    // Leaves 15 pixels free above and below the ribs. The accelerator gets (236 - 30) / 9, about
    // 22.9 pixels a rib, and the brake (140 - 30) / 5 = 22, so both pedals look equally ribbed; a
    // new height needs a matching count.
    const float pitch = (half.y * 2 - 30) / static_cast<float>(ribs);
    for (int i = 0; i < ribs; ++i) {
        // The added half centres each rib in its slot. On the brake the first lands at 80 - 70 +
        // 15 + 11 = 36.
        const float y = m.y - half.y + 15 + pitch * (static_cast<float>(i) + 0.5f);
        c.fill(rounded_box({m.x, y}, {half.x - 14, pitch * 0.28f}, pitch * 0.28f), rgb(0x2A2F36, 0.9f));
    }
    return c.picture();
}

eng::Picture hand_brake_lever() {
    Canvas c(128, kLargeSize);
    const Vec2 pivot{64, 228}, tip{64, 40};
    // The lever is painted from back to front: shaft, grip, grooves, then the release button and
    // the pivot, which cover the shaft's two ends. Reordering the fills would bury the details.
    const Shape shaft = segment(pivot, tip, 26);
    c.shadow(shaft, {0, 5}, 8, 0.45f);
    c.fill(grow(shaft, 3), rgb(0x22272E));
    c.fill(shaft, vertical_gradient(30, rgb(0x59626D), 240, rgb(0x2C3239)));
    const Shape grip = segment({64, 56}, {64, 150}, 34);
    c.fill(grow(grip, 3), rgb(0x121519));
    c.fill(grip, vertical_gradient(40, rgb(0x3B424B), 170, rgb(0x1C2026)));
    for (int i = 0; i < 7; ++i) {
        // The grooves run from y 70 to 142, inside the grip's 56 to 150.
        const float y = 70 + 12 * static_cast<float>(i);
        c.fill(segment({50, y}, {78, y}, 3), rgb(0x0B0D10, 0.8f));
    }
    c.fill(circle(tip, 14), rgb(0x7A1410));
    c.fill(circle(tip, 11), radial_gradient({60, 36}, 14, rgb(0xFF6A5E), kRed));
    c.fill(circle(pivot, 16), rgb(0x444B54));
    return c.picture();
}

// The grey and yellow stars differ only in the three colours passed in, so one can replace the
// other without the outline moving.
eng::Picture star_picture(Color light, Color dark, Color edge) {
    Canvas c(kIconSize, kIconSize);
    const Vec2 m{64, 68};
    const Shape s = star(m, 58, 25, 5);
    c.shadow(s, {0, 3}, 6, 0.35f);
    c.fill(grow(s, 3), edge);
    c.fill(s, vertical_gradient(10, light, 120, dark));
    c.fill(star({m.x, m.y - 4}, 34, 14, 5), rgb(0xFFFFFF, 0.22f));
    return c.picture();
}

eng::Picture guide_arrow() {
    Canvas c(kLargeSize, kLargeSize);
    const Shape head = polygon({{128, 18}, {226, 122}, {30, 122}});
    // The shaft spans y 110 to 242, so its top lies 12 pixels inside the head, which ends at 122,
    // and the union has no gap.
    const Shape shaft = rounded_box({128, 176}, {42, 66}, 10);
    const Shape arrow = unite(head, shaft);
    c.shadow(arrow, {0, 6}, 10, 0.4f);
    c.fill(grow(arrow, 6), rgb(0x7A3500));
    c.fill(arrow, vertical_gradient(18, rgb(0xFFE45C), 242, rgb(0xFF8A00)));
    // Lightens only the right half of the head, from the tip to the middle of its base, so the
    // arrow looks folded along its axis.
    c.fill(intersect(arrow, polygon({{128, 18}, {226, 122}, {128, 122}})), rgb(0xFFFFFF, 0.18f));
    return c.picture();
}

eng::Picture panel_background() {
    Canvas c(kLargeSize, kLargeSize);
    const Shape body = rounded_box(c.centre(), {118, 118}, 30);
    c.shadow(body, {0, 4}, 8, 0.4f);
    c.fill(body, vertical_gradient(10, rgb(0x22334A, 0.94f), 246, rgb(0x101826, 0.94f)));
    c.fill(outline(body, 4), rgb(0x5AAEFF, 0.9f));
    // Shrinking the body by 8 before outlining it makes the inner line follow the same rounded
    // corners as the frame.
    c.fill(outline(grow(body, -8), 2), rgb(0xFFFFFF, 0.12f));
    return c.picture();
}

eng::Picture lock_picture() {
    Canvas c(kIconSize, kIconSize);
    const Shape shackle = unite(arc({64, 50}, 24, 11, 180 * kDeg, 360 * kDeg),
                                unite(segment({40, 50}, {40, 66}, 11), segment({88, 50}, {88, 66}, 11)));
    const Shape body = rounded_box({64, 86}, {38, 30}, 8);
    // One shadow is cast for the united shape; separate ones would darken each other where the
    // shackle enters the body. The legs end at 66 and the body starts at 56, so the body fill
    // covers their ends.
    c.shadow(unite(shackle, body), {0, 3}, 6, 0.4f);
    c.fill(grow(shackle, 2), kInk);
    c.fill(shackle, vertical_gradient(20, rgb(0xE8EDF2), 70, rgb(0x8C96A1)));
    c.fill(grow(body, 3), kInk);
    c.fill(body, vertical_gradient(56, rgb(0xFFD45A), 116, rgb(0xD08A00)));
    const Shape keyhole = unite(circle({64, 80}, 8), polygon({{59, 84}, {69, 84}, {72, 102}, {56, 102}}));
    c.fill(keyhole, kInk);
    return c.picture();
}

eng::Picture coin_picture() {
    Canvas c(kIconSize, kIconSize);
    const Vec2 m = c.centre();
    c.shadow(circle(m, 56), {0, 3}, 6, 0.4f);
    c.fill(circle(m, 57), rgb(0x9A6200));
    c.fill(circle(m, 55), vertical_gradient(8, rgb(0xFFE680), 120, rgb(0xE09A00)));
    c.fill(ring(m, 45, 4), rgb(0xB57800, 0.9f));
    c.fill(star(m, 30, 13, 5), vertical_gradient(34, rgb(0xFFF2B0), 94, rgb(0xF2B300)));
    c.fill(outline(star(m, 30, 13, 5), 2), rgb(0xB57800, 0.8f));
    // Between 200 and 250 degrees is the upper left, and radius 50 lies between the groove at 45
    // and the rim at 55, so the glint sits on the raised edge.
    c.fill(arc(m, 50, 4, 200 * kDeg, 250 * kDeg), rgb(0xFFFFFF, 0.6f));
    return c.picture();
}

eng::Picture credit_picture() { // a small stack of banknotes
    Canvas c(kIconSize, kIconSize);
    for (int i = 0; i < 2; ++i) {
        const float dy = i == 0 ? -8.0f : 8.0f;
        const float angle = i == 0 ? -14 * kDeg : -6 * kDeg;
        const Vec2 m{64, 64 + dy};
        // Turns a shape about the note's centre by turning the sampled point the opposite way
        // before asking the shape. The returned function holds copies of the shape, centre and
        // angle, so it does not depend on this call's locals.
        auto note = [&](Shape s) { return [=](Vec2 p) { return s(m + rotate(p - m, -angle)); }; };
        const Shape body = note(rounded_box(m, {54, 30}, 6));
        // Each note is finished, shadow included, before the next starts, so the second one's
        // shadow falls on the first. The gradient is not turned with the note; it stays upright in
        // the picture.
        c.shadow(body, {0, 3}, 5, 0.35f);
        c.fill(grow(body, 2), rgb(0x145C36));
        c.fill(body, vertical_gradient(m.y - 30, rgb(0x6EE69E), m.y + 30, rgb(0x23A35A)));
        c.fill(note(outline(rounded_box(m, {45, 21}, 4), 2)), rgb(0x145C36, 0.7f));
        c.fill(note(ellipse(m, {14, 14})), rgb(0x145C36, 0.8f));
        c.fill(note(ellipse(m, {9, 9})), rgb(0xB8F5CF));
    }
    return c.picture();
}

eng::Picture steering_wheel() {
    Canvas c(kLargeSize, kLargeSize);
    const Vec2 m = c.centre();
    const Shape rim = ring(m, 104, 26);
    const Shape hub = circle({m.x, m.y + 6}, 34);
    Shape spokes = segment({m.x - 30, m.y + 4}, {m.x - 96, m.y - 6}, 22);
    spokes = unite(spokes, segment({m.x + 30, m.y + 4}, {m.x + 96, m.y - 6}, 22));
    spokes = unite(spokes, segment({m.x, m.y + 30}, {m.x, m.y + 98}, 24));
    // Rim, spokes and hub are joined before filling, so the dark edge runs round the whole wheel
    // and no seam shows where the parts meet. The side spokes reach past the rim's inner edge for
    // the same reason.
    const Shape wheel = unite(rim, unite(spokes, hub));
    c.shadow(wheel, {0, 5}, 8, 0.45f);
    c.fill(grow(wheel, 2), rgb(0x0B0D10));
    c.fill(wheel, vertical_gradient(20, rgb(0x4A525C), 236, rgb(0x1E2228)));
    c.fill(arc(m, 112, 3, 200 * kDeg, 340 * kDeg), rgb(0xFFFFFF, 0.25f)); // light on the upper rim
    // The two angles mirror each other about -90, straight up. Each mark runs from radius 96 to
    // 112, centred on the rim's radius of 104.
    for (float a : {-60.0f, -120.0f}) { // stitched grips where the thumbs go
        const Vec2 d{std::cos(a * kDeg), std::sin(a * kDeg)};
        c.fill(segment(m + d * 96, m + d * 112, 8), rgb(0x2E3339));
    }
    c.fill(circle({m.x, m.y + 6}, 16), radial_gradient({m.x - 4, m.y + 2}, 16, rgb(0xDDE3EA), rgb(0x7B858F)));
    return c.picture();
}

// Turns the sample point back by the angle, which makes the shape appear turned forward by it. The
// result keeps its own copy of the shape, so a temporary may be passed.
Shape tilted(Shape s, Vec2 about, float radians) {
    return [=](Vec2 p) { return s(about + rotate(p - about, -radians)); };
}

Shape arrow_arc(Vec2 m, float r, float from, float to) {
    const Shape body = arc(m, r, 10, from, to);
    const Vec2 radial{std::cos(to), std::sin(to)};
    // The head sits at the end angle and must point along the sweep, so the tangent flips when the
    // angles run downwards. For 200 to 250 degrees the sign is +1 and the tangent at 250 is about
    // (0.94, -0.34), right and slightly up.
    const float dir = to > from ? 1.0f : -1.0f;
    const Vec2 tangent = Vec2{-std::sin(to), std::cos(to)} * dir;
    const Vec2 p = m + radial * r;
    return unite(body, polygon({p + tangent * 20, p + radial * 16, p - radial * 16}));
}

eng::Picture tilt_picture() {
    Canvas c(kLargeSize, kLargeSize);
    const Vec2 m = c.centre();
    const Shape phone = tilted(rounded_box(m, {44, 80}, 14), m, -20 * kDeg);
    // The screen's centre is 2 pixels above the phone's, yet it turns about the same point m.
    // Turning it about its own centre would shift it sideways in the frame.
    const Shape screen = tilted(rounded_box({m.x, m.y - 2}, {34, 62}, 6), m, -20 * kDeg);
    // The arrows are half a turn apart. Their heads reach radius 106 + 16 = 122, or 127 with the
    // ink edge, just inside the picture's half width of 128.
    const Shape arrows =
        unite(arrow_arc(m, 106, 200 * kDeg, 250 * kDeg), arrow_arc(m, 106, 20 * kDeg, 70 * kDeg));
    const Shape all = unite(phone, arrows);
    c.shadow(all, {0, 5}, 8, 0.4f);
    c.fill(grow(all, 5), kInk);
    c.fill(arrows, kWhite);
    c.fill(phone, rgb(0xE8EDF2));
    c.fill(screen, vertical_gradient(50, rgb(0x3F8FE8), 206, rgb(0x173E78)));
    return c.picture();
}

eng::Picture touch_picture() {
    Canvas c(kLargeSize, kLargeSize);
    const Shape finger = segment({120, 96}, {120, 170}, 38);
    const Shape palm = rounded_box({138, 200}, {52, 40}, 24);
    Shape hand = unite(finger, palm);
    // never
    for (int i = 0; i < 3; ++i)
        hand = unite(hand, circle({150 + 20 * static_cast<float>(i), 160}, 17));
    const Shape ripples =
        unite(arc({120, 84}, 30, 8, 200 * kDeg, 340 * kDeg), arc({120, 84}, 52, 8, 210 * kDeg, 330 * kDeg));
    // One shadow serves hand and ripples together. Both ink edges are then laid before either
    // fill, and the hand is filled last, so no ripple or its edge is drawn across the finger.
    c.shadow(unite(hand, ripples), {0, 5}, 8, 0.4f);
    c.fill(grow(hand, 5), kInk);
    c.fill(grow(ripples, 4), kInk);
    c.fill(ripples, rgb(0x6FC3FF));
    c.fill(hand, vertical_gradient(70, kWhite, 240, rgb(0xD5DDE6)));
    c.fill(segment({108, 102}, {108, 128}, 6), rgb(0xFFFFFF, 0.7f)); // nail shine
    return c.picture();
}

eng::Picture minimap_frame() {
    Canvas c(kLargeSize, kLargeSize);
    const Vec2 m = c.centre();
    // The middle is cut away, not painted, so it stays transparent and the map can show through.
    // At the top the ring covers y 4 to 22, and the north mark's base ends at that inner edge.
    const Shape bezel = subtract(circle(m, 124), circle(m, 106));
    c.fill(grow(bezel, 1), kInk);
    c.fill(bezel, vertical_gradient(4, rgb(0xE6EBF0), 252, rgb(0x5E6873)));
    c.fill(ring(m, 107, 3), rgb(0x0B0F14, 0.8f));
    c.fill(ring(m, 122, 2), rgb(0xFFFFFF, 0.5f));
    c.fill(polygon({{128, 2}, {140, 22}, {116, 22}}), kRed); // north mark
    return c.picture();
}

eng::Picture countdown(const char* text, Color fill, float height, float thickness) {
    Canvas c(kLargeSize, kLargeSize);
    const TextStyle style{.height = height, .thickness = thickness, .spacing = 0.12f};
    const Shape t = text_shape(text, c.centre(), style);
    c.shadow(t, {0, 8}, 12, 0.5f);
    c.fill(grow(t, 8), kInk);
    // The gradient runs 0.6 of the height each way from the centre, a little past the glyphs. For
    // a height of 170 that is y 26 to 230.
    c.fill(t, vertical_gradient(c.centre().y - height * 0.6f, shade(fill, 1.35f),
                                c.centre().y + height * 0.6f, shade(fill, 0.8f)));
    return c.picture();
}

// Positions are pixels in the 256 by 128 picture of car_picture, with the nose to the right and a
// smaller y higher up. car_styles() fills the fields by position, so reordering them would reshape
// the cars without a compile error.
struct CarStyle {
    Color body;
    float roof_rear, roof_front;   // x of the roof line
    float cabin_rear, cabin_front; // x where the windows meet the belt line
    float roof_y;                  // top of the roof
    float belt_y;                  // where body meets windows
    float nose_y;                  // top of the front end
    float tail_y;                  // top of the rear end
    bool open_bed = false;         // pickup
};

eng::Picture car_picture(const CarStyle& s) {
    Canvas c(kLargeSize, 128);
    constexpr float ground = 112, rear = 16, front = 240, sill = 96;
    // The wheels are centred at sill + 2 = 98, so they reach down to 117, within the ground
    // shadow's 104 to 120.
    constexpr float wheel_r = 19, rear_wheel = 66, front_wheel = 192;
    c.fill(ellipse({128, ground}, {112, 8}), rgb(0x000000, 0.35f), 6);

    // One outline from the rear bumper over the roof to the nose. A boot deck only where the tail sits
    // below the belt line; hatchbacks, vans and estates go straight from the tail to the roof.
    std::vector<Vec2> outline_points = {{rear + 4, sill}, {rear, s.tail_y + 4}, {rear + 8, s.tail_y}};
    // The points go round the car in order, so the deck point has to be added here, between the
    // tail and the roof. The first style has 66 > 70 - 6 and gets one; the seventh has 64 > 70 -
    // 6, which is false, and slopes straight up to the roof.
    if (s.tail_y > s.belt_y - 6) outline_points.push_back({s.cabin_rear, s.belt_y});
    for (Vec2 p : {Vec2{s.roof_rear, s.roof_y}, Vec2{s.roof_front, s.roof_y}, Vec2{s.cabin_front, s.belt_y},
                   Vec2{front - 10, s.nose_y}, Vec2{front, s.nose_y + 8}, Vec2{front, sill - 4},
                   Vec2{front - 6, sill}})
        outline_points.push_back(p);
    Shape body = grow(polygon(outline_points), 3);
    const Shape arches =
        unite(circle({rear_wheel, sill + 2}, wheel_r + 5), circle({front_wheel, sill + 2}, wheel_r + 5));
    // The arches are cut after the body has grown by 3, which keeps the full 5 pixel gap round
    // each wheel. Growing afterwards would close it to 2.
    body = subtract(body, arches);
    c.fill(grow(body, 2), shade(s.body, 0.35f));
    c.fill(body, vertical_gradient(s.roof_y, shade(s.body, 1.25f), sill, shade(s.body, 0.75f)));
    c.fill(intersect(body, rounded_box({128, s.belt_y + 6}, {112, 3}, 2)),
           rgb(0xFFFFFF, 0.25f)); // belt highlight

    // Windows: the cabin shrunk, split by a pillar.
    const Shape glass = grow(polygon({{s.cabin_rear + 8, s.belt_y},
                                      {s.roof_rear + 5, s.roof_y + 6},
                                      {s.roof_front - 4, s.roof_y + 6},
                                      {s.cabin_front - 10, s.belt_y}}),
                             -1);
    // The pillar stands 6 pixels ahead of the roof's middle, at 134 for a roof from 96 to 160. The
    // door line below uses the same foot, pillar - 4, so the two read as one line.
    const float pillar = (s.roof_rear + s.roof_front) * 0.5f + 6;
    c.fill(subtract(glass, segment({pillar, s.roof_y}, {pillar - 4, s.belt_y}, 6)),
           vertical_gradient(s.roof_y, rgb(0xBFE6FF), s.belt_y, rgb(0x3A6E93)));
    // Marks the opening of the bed with a dark strip just below its top edge. For the pickup it
    // runs from x 30 to 84, short of both the tail and the cabin at 90.
    if (s.open_bed)
        c.fill(rounded_box({(rear + s.cabin_rear) * 0.5f + 4, s.tail_y + 4},
                           {(s.cabin_rear - rear) * 0.5f - 10, 3}, 2),
               rgb(0x000000, 0.35f));

    c.fill(segment({pillar - 4, s.belt_y + 4}, {pillar - 4, sill - 8}, 1.5f),
           shade(s.body, 0.6f));                                               // door line
    c.fill(rounded_box({front - 6, s.nose_y + 10}, {5, 4}, 2), rgb(0xFFF4C2)); // head lamp
    c.fill(rounded_box({rear + 4, s.tail_y + 8}, {4, 5}, 2), rgb(0xE53935));   // tail lamp

    // Drawn last so the wheels lie over the body and the shadow. The hub's gradient is centred 3
    // pixels up and left, so the light seems to come from there.
    for (float x : {rear_wheel, front_wheel}) {
        c.fill(circle({x, sill + 2}, wheel_r), rgb(0x15171A));
        c.fill(circle({x, sill + 2}, wheel_r * 0.55f),
               radial_gradient({x - 3, sill - 1}, wheel_r * 0.55f, rgb(0xE4E9EE), rgb(0x8A949E)));
        c.fill(circle({x, sill + 2}, 3), rgb(0x3A3F45));
    }
    return c.picture();
}

// The order matters: sprites() names each picture by its index here, so inserting or moving a
// style renames the ones after it. Add new cars at the end.
std::vector<CarStyle> car_styles() {
    // Distinct colours first, then distinct shapes: sedan, hatchback, sports, SUV, pickup, van, coupe,
    // estate.
    return {
        {rgb(0xE53935), 96, 160, 70, 186, 44, 70, 72, 66},
        {rgb(0x1E88E5), 70, 150, 50, 182, 40, 70, 72, 48},
        {rgb(0xFDD835), 110, 156, 84, 196, 50, 72, 78, 70},
        {rgb(0x43A047), 64, 168, 44, 188, 30, 66, 66, 46},
        {rgb(0xECEFF1), 100, 158, 90, 184, 34, 66, 68, 66, true},
        {rgb(0xFB8C00), 36, 186, 26, 210, 26, 62, 66, 30},
        {rgb(0x8E24AA), 104, 158, 80, 192, 46, 70, 76, 64},
        {rgb(0x455A64), 48, 162, 44, 186, 40, 68, 70, 44},
    };
}

eng::Picture logo() {
    Canvas c(kLargeSize, kLargeSize);
    const Vec2 m = c.centre();
    c.shadow(circle(m, 120), {0, 4}, 8, 0.4f);
    c.fill(circle(m, 121), rgb(0x0E2A52));
    c.fill(circle(m, 118), vertical_gradient(8, rgb(0x3FA0FF), 248, rgb(0x0F4FA8)));
    c.fill(ring(m, 104, 3), rgb(0xFFFFFF, 0.35f));
    // The learner plate: a red L on a white square.
    const Shape plate = rounded_box({128, 82}, {42, 42}, 8);
    c.fill(grow(plate, 4), kInk);
    c.fill(plate, kWhite);
    c.fill(text_shape("L", {130, 82}, {.height = 56, .thickness = 15}), rgb(0xE02424));
    // The ribbon is 240 pixels wide while the disc is only about 216 wide at this height, so its
    // ends stick out some 12 pixels on each side.
    const Shape ribbon = rounded_box({128, 176}, {120, 38}, 12);
    c.fill(grow(ribbon, 4), kInk);
    c.fill(ribbon, vertical_gradient(138, rgb(0xFFE066), 214, rgb(0xFFB300)));
    const TextStyle words{.height = 22, .thickness = 6, .spacing = 0.2f};
    c.fill(text_shape("DRIVING", {128, 160}, words), kInk);
    c.fill(text_shape("SCHOOL", {128, 194}, words), kInk);
    return c.picture();
}

} // namespace

// Pairs each picture's name with a function that draws it, so building the list draws nothing.
// Entries that share a drawing function differ only in the arguments their lambdas pass.
std::vector<PictureMaker> sprites() {
    std::vector<PictureMaker> list = {
        {"button_normal", [] { return button(rgb(0x5CB8FF), rgb(0x1C6FD8), 0, true, 1); }},
        {"button_pressed", [] { return button(rgb(0x2F86E0), rgb(0x124C9C), 4, false, 1); }},
        {"button_disabled", [] { return button(rgb(0xB9C0C8), rgb(0x7D858E), 0, false, 0.8f); }},
        {"button_locked", locked_button},
        // The settings panel's chosen (green) and unchosen (white) buttons.
        {"button_green", [] { return button(rgb(0x7BE495), rgb(0x1F9E47), 0, true, 1); }},
        {"button_white", [] { return button(rgb(0xFFFFFF), rgb(0xCFD6DD), 0, true, 1); }},
        {"pedal_accelerator", [] { return pedal(128, 256, 9); }},
        {"pedal_brake", [] { return pedal(192, 160, 5); }},
        {"pedal_hand_brake", hand_brake_lever},
        {"icon_seat_belt", [] { return icon(seat_belt_symbol); }},
        {"icon_hand_brake", [] { return icon(hand_brake_symbol); }},
        {"icon_hand_brake_green", [] { return icon(hand_brake_symbol, kGreen); }},
        {"icon_engine", [] { return icon(engine_symbol); }},
        {"icon_horn", [] { return icon(horn_symbol); }},
        {"icon_high_beam", [] { return icon([](Vec2 m) { return beam_symbol(m, 0); }); }},
        {"icon_low_beam", [] { return icon([](Vec2 m) { return beam_symbol(m, 10); }); }},
        {"icon_indicator_left", [] { return icon([](Vec2 m) { return indicator_symbol(m, -1); }); }},
        {"icon_indicator_right", [] { return icon([](Vec2 m) { return indicator_symbol(m, 1); }); }},
        {"icon_seat_belt_green", [] { return icon(seat_belt_symbol, kGreen); }},
        {"icon_engine_green", [] { return icon(engine_symbol, kGreen); }},
        {"icon_low_beam_green", [] { return icon([](Vec2 m) { return beam_symbol(m, 10); }, kGreen); }},
        {"icon_high_beam_blue", [] { return icon([](Vec2 m) { return beam_symbol(m, 0); }, kBeamBlue); }},
        {"icon_indicator_left_green",
         [] { return icon([](Vec2 m) { return indicator_symbol(m, -1); }, kGreen); }},
        {"icon_indicator_right_green",
         [] { return icon([](Vec2 m) { return indicator_symbol(m, 1); }, kGreen); }},
        {"icon_hazard", [] { return icon(hazard_symbol); }},
        {"icon_hazard_red", [] { return icon(hazard_symbol, kRed); }},
        {"icon_cruise", [] { return icon(cruise_symbol); }},
        {"icon_cruise_green", [] { return icon(cruise_symbol, kGreen); }},
        {"icon_drive_mode", [] { return icon(drive_mode_symbol); }},
        {"icon_drive_mode_green", [] { return icon(drive_mode_symbol, kGreen); }},
        {"icon_drive_mode_red", [] { return icon(drive_mode_symbol, kRed); }},
        {"icon_reset", [] { return icon(reset_symbol); }},
        {"icon_pause", [] { return icon(pause_symbol); }},
        {"icon_camera", [] { return icon(camera_symbol); }},
        {"star_grey", [] { return star_picture(rgb(0xDDE2E7), rgb(0x8E969F), rgb(0x5B6168)); }},
        {"star_yellow", [] { return star_picture(rgb(0xFFF07A), rgb(0xFFB000), rgb(0xA35F00)); }},
        {"guide_arrow", guide_arrow},
        {"panel_background", panel_background},
        {"lock", lock_picture},
        {"coin", coin_picture},
        {"credit", credit_picture},
        {"skip", [] { return icon(skip_symbol); }},
        {"steering_wheel", steering_wheel},
        {"tilt", tilt_picture},
        {"touch", touch_picture},
        {"minimap_frame", minimap_frame},
        {"countdown_3", [] { return countdown("3", kRed, 170, 38); }},
        {"countdown_2", [] { return countdown("2", rgb(0xFF8C1A), 170, 38); }},
        {"countdown_1", [] { return countdown("1", kYellow, 170, 38); }},
        {"countdown_go", [] { return countdown("GO", kGreen, 112, 30); }},
        {"logo", logo},
    };
    const std::vector<CarStyle> cars = car_styles();
    // Each lambda keeps its own copy of the style, because it is called after this function has
    // returned and the local list is gone.
    for (std::size_t i = 0; i < cars.size(); ++i)
        list.push_back({"car_" + std::to_string(i), [style = cars[i]] { return car_picture(style); }});
    return list;
}

} // namespace gen
