// Surface textures for the three environments and the skies. Every one tiles: noise wraps at the
// texture's edge and scattered details are placed per wrapping cell.
#include "canvas.h"
#include "content.h"
#include "noise.h"

#include <algorithm>
#include <cmath>

namespace gen {
namespace {

constexpr int kSize = 256; // pixels each way
constexpr float kTau = 6.2831853f;

Color add(Color c, float v) {
    return {c.r + v, c.g + v, c.b + v, c.a};
}
// Also works with a above b, which turns the ramp round: smoothstep(1.0f, 0.8f, 0.9f) is 0.5 and
// rises as x falls. The two must differ, as their difference is the divisor.
float smoothstep(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Noise at pixel p over a texture of kSize, `cells` lattice cells across.
float fbm(Vec2 p, int cells, int octaves, std::uint32_t seed) {
    // Maps the full 256 pixels onto a whole number of lattice cells, so the noise can meet itself
    // at the edge; 8 cells are 32 pixels each.
    const float s = static_cast<float>(cells) / kSize;
    return tiled_fbm(p.x * s, p.y * s, cells, octaves, seed);
}

// The nearest scattered point around p: cells of `cell` pixels each hold one point at a random place.
// Returns the distance to it and that point's own random value.
struct Nearest {
    float distance = 1e9f;
    float value = 0;
};
// Looking at the 3 by 3 block of cells is enough for small details: a point outside it is at least
// one cell away, so a distance shorter than `cell` is exact. p must not be negative, since the
// casts round towards zero.
Nearest scattered(Vec2 p, int cell, std::uint32_t seed) {
    const int period = kSize / cell;
    const int cx = static_cast<int>(p.x) / cell, cy = static_cast<int>(p.y) / cell;
    Nearest best;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // Left unwrapped, so that a point beyond the edge is measured where it lies next to p;
            // cell_hash gets the period instead.
            const int x = cx + dx, y = cy + dy;
            const Vec2 point{
                (static_cast<float>(x) + cell_hash(x, y, period, seed)) * static_cast<float>(cell),
                (static_cast<float>(y) + cell_hash(x, y, period, seed + 7)) * static_cast<float>(cell)};
            const float d = length(p - point);
            // Offsets 0, 7 and 13 give x, y and value separate seeds, so one caller's seed uses up
            // three.
            if (d < best.distance) best = {d, cell_hash(x, y, period, seed + 13)};
        }
    return best;
}

eng::Picture asphalt() {
    Canvas c(kSize, kSize);
    c.paint_all([](Vec2 p) {
        Color base = rgb(0x3A3D42);
        // Taking 0.5 off lets the noise darken as well as brighten: 0.7 adds 0.02, 0.3 takes 0.02
        // away.
        base = add(base, (fbm(p, 8, 4, 11) - 0.5f) * 0.10f);
        base = add(base, (fbm(p, 64, 2, 12) - 0.5f) * 0.08f); // grain
        const Nearest stone = scattered(p, 8, 13);
        if (stone.distance < 1.2f) base = add(base, 0.05f + stone.value * 0.08f);
        // Lane marks along the texture's length: edge lines and a dashed centre line.
        const float wear = 0.75f + 0.25f * fbm(p, 16, 3, 14);
        const bool edge = (p.x > 14 && p.x < 22) || (p.x > 234 && p.x < 242);
        // Painted for 128 pixels, with 32 clear before and 96 after, so repeated tiles give dashes
        // and gaps of equal length.
        const bool dash = p.x > 124 && p.x < 132 && p.y > 32 && p.y < 160;
        if (edge || dash) base = mix(base, rgb(0xE8E8E2), wear);
        return base;
    });
    return c.picture();
}

eng::Picture grass() {
    Canvas c(kSize, kSize);
    c.paint_all([](Vec2 p) {
        Color base = mix(rgb(0x3F7D2A), rgb(0x6FA83A), fbm(p, 4, 4, 21));
        base = add(base, (fbm(p, 64, 2, 22) - 0.5f) * 0.14f); // blades
        const Nearest tuft = scattered(p, 16, 23);
        if (tuft.distance < 2.0f) base = shade(base, 0.8f + 0.1f * tuft.value);
        return base;
    });
    return c.picture();
}

eng::Picture sand() {
    Canvas c(kSize, kSize);
    c.paint_all([](Vec2 p) {
        const float warp = fbm(p, 4, 3, 31);
        // Eight whole cycles fit the height, 32 pixels each; a fractional count would break the
        // ripple at the tile's edge. The warp bends the crests: a change of 0.1 shifts the phase
        // by 0.15 of a cycle, about 5 pixels.
        const float ripple = 0.5f + 0.5f * std::sin(kTau * (p.y / kSize * 8 + warp * 1.5f));
        Color base = mix(rgb(0xD9C18C), rgb(0xC7A86E), fbm(p, 8, 3, 32) * 0.7f + ripple * 0.3f);
        base = add(base, (fbm(p, 128, 1, 33) - 0.5f) * 0.06f); // grains
        return base;
    });
    return c.picture();
}

eng::Picture jungle_ground() {
    Canvas c(kSize, kSize);
    c.paint_all([](Vec2 p) {
        Color base = mix(rgb(0x3B2E1F), rgb(0x3D5A26), smoothstep(0.35f, 0.7f, fbm(p, 4, 4, 41)));
        base = add(base, (fbm(p, 32, 3, 42) - 0.5f) * 0.10f);
        // Fallen leaves: an ellipse per cell, turned by the cell's value.
        const int cell = 32, period = kSize / cell;
        const int cx = static_cast<int>(p.x) / cell, cy = static_cast<int>(p.y) / cell;
        // A leaf reaches at most 9 pixels from its centre, less than one cell, so the neighbouring
        // cells hold all that can touch p.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = cx + dx, y = cy + dy;
                for (int k = 0; k < 2; ++k) {
                    // Each leaf uses four seeds from s on, 43 to 46 and 60 to 63, so the step must
                    // stay at least 4 or the two leaves would share values.
                    const std::uint32_t s = 43 + static_cast<std::uint32_t>(k) * 17;
                    const Vec2 centre{(static_cast<float>(x) + cell_hash(x, y, period, s)) * cell,
                                      (static_cast<float>(y) + cell_hash(x, y, period, s + 1)) * cell};
                    const float angle = cell_hash(x, y, period, s + 2) * kTau;
                    // Turns the pixel into the leaf's own axes, so the ellipse test below needs no
                    // angle.
                    const Vec2 q = rotate(p - centre, -angle);
                    // 0 at the centre and 1 on the outline, with half-axes of 9 and 4 pixels; q =
                    // (4.5, 2) gives 0.5.
                    const float e = (q.x * q.x) / (9.0f * 9.0f) + (q.y * q.y) / (4.0f * 4.0f);
                    if (e < 1) {
                        const float tone = cell_hash(x, y, period, s + 3);
                        // One value picks the colour pair and, stretched back to 0..1, the place
                        // within it: 0.3 is 0.6 along the browns, 0.8 is 0.6 along the greens.
                        const Color leaf = tone < 0.5f ? mix(rgb(0x6B4A22), rgb(0x8A6A2A), tone * 2)
                                                       : mix(rgb(0x4E6B24), rgb(0x7A8A2E), tone * 2 - 1);
                        // Blending into base lets later leaves cover earlier ones, and the
                        // reversed smoothstep softens the rim between e = 0.8 and 1.
                        base = mix(base, shade(leaf, 0.85f + 0.3f * (1 - e)), smoothstep(1.0f, 0.8f, e));
                    }
                }
            }
        return base;
    });
    return c.picture();
}

eng::Picture concrete() {
    Canvas c(kSize, kSize);
    c.paint_all([](Vec2 p) {
        Color base = rgb(0xA7A8A3);
        base = add(base, (fbm(p, 8, 4, 51) - 0.5f) * 0.12f);
        base = add(base, (fbm(p, 64, 2, 52) - 0.5f) * 0.06f);
        if (scattered(p, 6, 53).distance < 0.8f) base = shade(base, 0.7f); // pores
        // Joints between four slabs per tile.
        const float jx = std::min(std::fmod(p.x, 128.0f), 128 - std::fmod(p.x, 128.0f));
        const float jy = std::min(std::fmod(p.y, 128.0f), 128 - std::fmod(p.y, 128.0f));
        // jx and jy are distances to the nearest multiple of 128, so x = 127 and x = 129 both give
        // 1 and a joint on the tile's edge is drawn half from each side. At 1.4 pixels the joint
        // is at half strength.
        const float joint = 1 - smoothstep(0.8f, 2.0f, std::min(jx, jy));
        return mix(base, rgb(0x5E5F5B), joint * 0.8f);
    });
    return c.picture();
}

eng::Picture building_facade() {
    Canvas c(kSize, kSize);
    constexpr int kWindows = 4; // per row and per column
    constexpr float kCell = static_cast<float>(kSize) / kWindows;
    c.paint_all([&](Vec2 p) {
        Color wall = mix(rgb(0xC9B59A), rgb(0xB39B7D), fbm(p, 8, 3, 61));
        wall = add(wall, (fbm(p, 64, 2, 62) - 0.5f) * 0.05f);
        const int col = static_cast<int>(p.x / kCell), row = static_cast<int>(p.y / kCell);
        // Measured from the window's centre; the + 2 puts that centre at 30 of the cell's 64
        // pixels in y, leaving room for the sill.
        const Vec2 local{std::fmod(p.x, kCell) - kCell * 0.5f, std::fmod(p.y, kCell) - kCell * 0.5f + 2};
        // Signed distance to a 38 by 44 pane: negative on the glass, 0 to 3 on the frame, more on
        // the wall.
        const float frame = std::max(std::fabs(local.x) - 19, std::fabs(local.y) - 22);
        // Must come before the wall test, since most of the sill lies where frame > 3 and would be
        // returned as wall.
        if (std::fabs(local.x) < 24 && local.y > 24 && local.y < 28) return shade(wall, 1.25f); // sill
        if (frame > 3) return wall;
        if (frame > 0) return rgb(0xE9E4DA); // frame
        // Hashed by window and not by pixel, so a whole pane is lit or dark.
        const bool lit = cell_hash(col, row, kWindows, 63) > 0.75f;
        Color glass = lit ? mix(rgb(0xFFE9A8), rgb(0xF2C76A), (local.y + 22) / 44)
                          : mix(rgb(0x8FB7D6), rgb(0x2E4A66), (local.y + 22) / 44);
        if (std::fabs(local.x + local.y * 0.6f - 6) < 4 && !lit) glass = shade(glass, 1.3f); // reflection
        // Comes after the reflection so that the bar covers it.
        if (std::fabs(local.x) < 1.2f) glass = rgb(0xE9E4DA);                                // mullion
        return glass;
    });
    return c.picture();
}

eng::Picture sky_day() {
    Canvas c(kSize, kSize);
    c.paint_all([](Vec2 p) {
        const float t = p.y / kSize;
        Color sky = mix(rgb(0x2A66C8), rgb(0x8CC4F2), smoothstep(0.0f, 0.8f, t));
        // The haze starts at 0.75, before the blue ramp ends at 0.8, so no flat band shows between
        // them. Only p.y matters here, so the left and right edges match.
        return mix(sky, rgb(0xDCEFFC), smoothstep(0.75f, 1.0f, t)); // haze at the horizon
    });
    return c.picture();
}

eng::Picture sky_night() {
    Canvas c(kSize, kSize);
    c.paint_all([](Vec2 p) {
        const float t = p.y / kSize;
        Color sky = mix(rgb(0x03071A), rgb(0x1A2B4D), smoothstep(0.1f, 1.0f, t));
        const Nearest s = scattered(p, 12, 71);
        if (s.value > 0.45f) {
            // The point's value decides both whether a star shows and how large it is: 0.45 gives
            // a size of 0.5, 0.725 gives 1.05 and 1 would give 1.6.
            const float size = 0.5f + 1.1f * (s.value - 0.45f) / 0.55f;
            const float glow = std::exp(-(s.distance * s.distance) / (size * size));
            sky = mix(sky, rgb(0xF4F7FF), glow * (0.5f + 0.5f * s.value) * (1 - t * 0.6f));
        }
        return sky;
    });
    return c.picture();
}

eng::Picture rain_streak() {
    constexpr int kWidth = 128;
    constexpr int kStreaks = 40;
    Canvas c(kWidth, kSize);
    Random r(81);
    struct Streak {
        float x, y, length, width, alpha;
    };
    std::vector<Streak> streaks;
    // Braces evaluate their items left to right, so the order of fields and draws, with the fixed
    // seed, settles the picture; changing either gives other streaks.
    for (int i = 0; i < kStreaks; ++i)
        streaks.push_back({r.range(0, kWidth), r.range(0, kSize), r.range(30, 90), r.range(0.8f, 1.8f),
                           r.range(0.25f, 0.6f)});
    c.paint_all([&](Vec2 p) {
        float alpha = 0;
        for (const Streak& s : streaks) {
            float dx = p.x - s.x;
            // Steps to the nearest copy of the streak across the side edges: p.x = 126 and s.x = 2
            // give 124, then -4.
            dx -= kWidth * std::round(dx / kWidth);
            float along = p.y - s.y; // 0 at the head, growing up the tail; wraps vertically
            // Brings the distance into 0..256: p.y = 10 and s.y = 250 give -240, then 16. Streaks
            // are at most 90 long, so a tail cannot run into its own head.
            along -= kSize * std::floor(along / kSize);
            if (along > s.length) continue;
            const float across = std::clamp(1 - std::fabs(dx) / s.width, 0.0f, 1.0f);
            // The strongest streak wins instead of a sum, so crossings do not build up bright
            // spots.
            alpha = std::max(alpha, across * s.alpha * (1 - along / s.length));
        }
        // Clear pixels keep the streak's colour too, so blending between neighbouring pixels adds
        // no dark fringe.
        return Color{0.85f, 0.9f, 1.0f, alpha};
    });
    return c.picture();
}

} // namespace

// Pairs names with the functions themselves; nothing is painted until a maker is called.
std::vector<PictureMaker> textures() {
    return {
        {"asphalt", asphalt},
        {"grass", grass},
        {"sand", sand},
        {"jungle_ground", jungle_ground},
        {"concrete", concrete},
        {"building_facade", building_facade},
        {"sky_day", sky_day},
        {"sky_night", sky_night},
        {"rain_streak", rain_streak},
    };
}

} // namespace gen
