#include "platform/render/world_text.h"

#include <algorithm>
#include <cmath>

#include "platform/core/world.h"

namespace eng {

namespace {

Vec3 scale_in_world(const Object& o) {
    Vec3 s = o.local_scale();
    for (const Object* p = o.parent(); p; p = p->parent())
        s = scale(s, p->local_scale());
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

bool under_canvas(const Object& o) {
    for (const Object* p = &o; p; p = p->parent())
        if (p->get_component<Canvas>()) return true;
    return false;
}

bool inside(const Object& o, const Object* root) {
    for (const Object* p = &o; p; p = p->parent())
        if (p == root) return true;
    return false;
}

} // namespace

bool is_world_text(const Text& text) {
    const Object& o = text.object();
    return text.enabled() && !text.text.empty() && o.active_in_hierarchy() && !o.get_component<Rect>() &&
           !under_canvas(o);
}

void append_world_text(const Object& object, const Text& text, const WorldFont& font,
                       std::vector<WorldTextQuad>& out) {
    float advance = 0;
    const std::vector<WorldGlyph> glyphs = font.layout(text.text, advance);
    if (glyphs.empty() || advance <= 0) return;
    const Vec3 size = scale_in_world(object);
    const float face_w = size.x, face_h = size.y;
    if (face_w <= 0 || face_h <= 0) return;
    // One line as tall as the face allows, narrowed for a long name so it stays on the face.
    const float line = std::min(face_h * kWorldTextHeightShare, face_w * kWorldTextWidthShare / advance);
    const float width = advance * line;
    float left = -width / 2; // metres along the reading direction from the face's centre
    if (text.alignment == 0) left = -face_w * kWorldTextWidthShare / 2;
    if (text.alignment == 2) left = face_w * kWorldTextWidthShare / 2 - width;

    const Quat rot = object.rotation();
    // Seen from in front of the face (looking back along the object's forward axis) the object's -x
    // runs to the reader's right in this left-handed world, as the box's own front face is mapped.
    const Vec3 reading = rot * Vec3{-1, 0, 0};
    const Vec3 up = rot * Vec3::up();
    const Vec3 centre = object.position() + rot * Vec3::forward() * (size.z * 0.5f + kWorldTextLift);
    auto at = [&](float along, float down) { return centre + reading * (left + along * line) + up * (line * (0.5f - down)); };
    for (const WorldGlyph& g : glyphs) {
        WorldTextQuad q;
        q.corner[0] = at(g.x0, g.y0);
        q.corner[1] = at(g.x1, g.y0);
        q.corner[2] = at(g.x1, g.y1);
        q.corner[3] = at(g.x0, g.y1);
        q.uv[0] = {g.u0, g.v0};
        q.uv[1] = {g.u1, g.v0};
        q.uv[2] = {g.u1, g.v1};
        q.uv[3] = {g.u0, g.v1};
        q.color = text.color;
        q.owner = &object;
        out.push_back(q);
    }
}

std::vector<WorldTextQuad> world_text_quads(World& world, const WorldFont& font, const Object* hidden) {
    std::vector<WorldTextQuad> out;
    for (Text* t : world.find_components<Text>()) {
        if (!is_world_text(*t)) continue;
        if (hidden && inside(t->object(), hidden)) continue;
        append_world_text(t->object(), *t, font, out);
    }
    return out;
}

} // namespace eng
