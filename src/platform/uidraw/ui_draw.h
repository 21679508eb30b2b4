// Draws the laid-out interface with Dear ImGui's draw lists: images with their sprites, colour and fill
// amount, texts, buttons with their pressed and disabled sprite swaps, sliders and input fields, then the
// front end's own overlays (minimap, house ads). Only the drawing: input goes through UiInput.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/world_text.h"
#include "platform/uidraw/ui_layout.h"

namespace eng {

class Renderer;
struct UiPainterImpl;

// Drawing calls for overlays, in window pixels (y down), colours as 0..1.
struct UiCanvas {
    virtual ~UiCanvas() = default;
    virtual void rect(float x0, float y0, float x1, float y1, Color c, float rounding = 0) = 0;
    virtual void frame(float x0, float y0, float x1, float y1, Color c, float thickness) = 0;
    virtual void circle(float x, float y, float radius, Color c) = 0;
    virtual void triangle(Vec2 a, Vec2 b, Vec2 c, Color col) = 0;
    virtual void text(float x0, float y0, float x1, float y1, const std::string& s, float px, Color c,
                      int align) = 0;
    virtual void sprite(float x0, float y0, float x1, float y1, const std::string& name, Color tint) = 0;
    // An open line through `points`, `thickness` pixels wide, with round ends.
    virtual void polyline(const std::vector<Vec2>& points, Color c, float thickness) = 0;
    // Drawing after push_clip shows only inside the rectangle (and any outer one), until pop_clip.
    virtual void push_clip(float x0, float y0, float x1, float y1) = 0;
    virtual void pop_clip() = 0;
};

// Where the focus ring goes in the drawing order: right after the last box of the focused control's own
// tree, so whatever is drawn over the control later (an advert's cover) covers its ring too. -1 when
// the control is not laid out.
int focus_ring_slot(const std::vector<UiBox>& boxes, const Object* focus);

class UiPainter {
public:
    // `font_path`: a TrueType font for texts (ImGui's own font when it cannot be read).
    static std::unique_ptr<UiPainter> create(Renderer& renderer, const std::string& font_path,
                                             std::string& error);
    ~UiPainter();
    // Draws every box, then calls `overlay` to add more on top, and renders it all into the current
    // framebuffer of `width` × `height` pixels.
    // `after_box`, when given, adds what belongs to a box right after it, so later boxes cover it.
    void draw(const std::vector<UiBox>& boxes, const UiInput& input, int width, int height, float time_s,
              const std::function<void(UiCanvas&)>& overlay,
              const std::function<void(UiCanvas&, const UiBox&)>& after_box = {});
    // The interface's font, for the texts that stand in the 3D scene; lives as long as the painter.
    const WorldFont& world_font() const;

private:
    UiPainter();
    std::unique_ptr<UiPainterImpl> impl_;
};

} // namespace eng
