// The desktop icon: a learner plate on a blue disc, the same picture as the logo without its words, so it
// still reads at 64 pixels in a menu or a task bar. The scalable version is the same drawing in SVG.
#include "canvas.h"
#include "content.h"
#include "glyphs.h"

#include <cstdio>

namespace gen {
namespace {

const Color kInk = rgb(0x17202B);

// Drawn on a 256-unit square and scaled, so every size is the same drawing.
eng::Picture learner_icon(int size) {
    Canvas c(size, size);
    const float k = size / 256.0f;
    const Vec2 m = c.centre();
    c.shadow(circle(m, 118 * k), {0, 3 * k}, 6 * k, 0.4f);
    c.fill(circle(m, 120 * k), rgb(0x0E2A52));
    c.fill(circle(m, 116 * k), vertical_gradient(8 * k, rgb(0x3FA0FF), 248 * k, rgb(0x0F4FA8)));
    const Shape plate = rounded_box(m, {64 * k, 64 * k}, 12 * k);
    c.fill(grow(plate, 6 * k), kInk);
    c.fill(plate, rgb(0xFFFFFF));
    c.fill(text_shape("L", {m.x + 3 * k, m.y}, {.height = 84 * k, .thickness = 22 * k}), rgb(0xE02424));
    return c.picture();
}

} // namespace

std::vector<PictureMaker> icons() {
    std::vector<PictureMaker> list;
    for (int size : {64, 128, 256})
        list.push_back({"drivingschool_" + std::to_string(size), [size] { return learner_icon(size); }});
    return list;
}

std::string icon_svg() {
    return R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#3FA0FF"/>
      <stop offset="1" stop-color="#0F4FA8"/>
    </linearGradient>
  </defs>
  <circle cx="128" cy="128" r="120" fill="#0E2A52"/>
  <circle cx="128" cy="128" r="116" fill="url(#sky)"/>
  <rect x="58" y="58" width="140" height="140" rx="18" fill="#17202B"/>
  <rect x="64" y="64" width="128" height="128" rx="12" fill="#FFFFFF"/>
  <path d="M108 86 V170 H154" fill="none" stroke="#E02424" stroke-width="22" stroke-linecap="round" stroke-linejoin="round"/>
</svg>
)svg";
}

} // namespace gen
