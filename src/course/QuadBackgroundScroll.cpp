/*
 * Sets the texture offset from total game time rather than adding to it each frame, so uneven
 * frames cause no drift. With scroll.x 1 and scrollSpeed 0.25, the offset at 8 s is 2.
 */
#include "course/QuadBackgroundScroll.h"

#include "platform/core/world.h"

void QuadBackgroundScroll::start() {
    if (auto* r = object().get_component<eng::MeshRenderer>()) rend = r->handle<eng::MeshRenderer>();
}

void QuadBackgroundScroll::update() {
    auto* r = rend.get();
    if (!r) return;
    const float t = static_cast<float>(world().time().time);
    r->texture_offset = {scroll.x * t * scrollSpeed, scroll.y * t * scrollSpeed};
}

void QuadBackgroundScroll::describe(eng::Describe<QuadBackgroundScroll>& d) {
    d.field("scrollSpeed", &QuadBackgroundScroll::scrollSpeed)
        .field("scroll", &QuadBackgroundScroll::scroll)
        .field("rend", &QuadBackgroundScroll::rend);
}
