/*
 * Turns laid-out boxes into Dear ImGui draw commands and renders them through its OpenGL backend.
 * UiPainter::create makes the ImGui context, the font and the GPU objects; each draw then opens an
 * ImGui frame, walks the boxes in list order and renders everything at the end, so later boxes
 * cover earlier ones. One UiPainterImpl is both the canvas handed to the callbacks and the font
 * handed to the 3D scene. Its draw list pointer is set only while draw runs, so the canvas calls
 * work only from inside it.
 */
#include "platform/uidraw/ui_draw.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <filesystem>

#include "platform/base/log.h"
#include "platform/render/renderer.h"
#include "platform/uidraw/text_layout.h"

namespace eng {
namespace {

constexpr float kPressedDarken = 0.75f; // tint of a held button without a pressed sprite
constexpr float kDisabledFade = 0.5f;   // alpha of a button that cannot be used
// The keyboard and gamepad focus: a bright ring with a dark rim, so it reads on light and dark faces.
constexpr Color kFocusRing{1.0f, 0.78f, 0.1f, 1};
constexpr Color kFocusRim{0.05f, 0.05f, 0.08f, 0.85f};
constexpr float kFocusThickness = 4; // canvas units
constexpr float kFocusGap = 4;       // canvas units between the control and the ring

// Clamps before rounding to the nearest byte, so an out-of-range colour cannot wrap: 0.5 becomes
// 127.5 + 0.5 = 128, and 1.2 becomes 255.
ImU32 col(Color c) {
    auto b = [](float v) { return int(clamp01(v) * 255.0f + 0.5f); };
    return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a));
}

} // namespace

// The renderer is borrowed and must outlive the painter; the font and atlas belong to ctx and go
// with it.
struct UiPainterImpl : UiCanvas, WorldFont {
    Renderer* renderer = nullptr;
    ImGuiContext* ctx = nullptr;
    ImFont* font = nullptr;
    ImFontAtlas* atlas = nullptr;
    ImDrawList* dl = nullptr;
    std::vector<ImVec2> path;

    unsigned texture() const override {
        return atlas ? unsigned(reinterpret_cast<std::uintptr_t>(atlas->TexID)) : 0;
    }
    // Places glyphs in units of the font size, so the caller can scale them to any letter height:
    // with a 32-pixel font, a glyph advancing 16 pixels moves the pen by 0.5. `advance` ends as
    // the width of the whole string.
    std::vector<WorldGlyph> layout(const std::string& s, float& advance) const override {
        std::vector<WorldGlyph> out;
        advance = 0;
        if (!font || font->FontSize <= 0) return out;
        const float unit = 1.0f / font->FontSize;
        const char* p = s.c_str();
        const char* end = p + s.size();
        while (p < end) {
            unsigned int c = 0;
            int used = ImTextCharFromUtf8(&c, p, end);
            // Without this, text that yields no more bytes would keep the loop running forever.
            if (used <= 0) break;
            p += used;
            // Control characters, line breaks among them, take no room, so the result is a single
            // line.
            if (c < 32) continue;
            const ImFontGlyph* g = font->FindGlyph(ImWchar(c));
            if (!g) continue;
            if (g->Visible)
                out.push_back({advance + g->X0 * unit, g->Y0 * unit, advance + g->X1 * unit, g->Y1 * unit, g->U0,
                               g->V0, g->U1, g->V1});
            advance += g->AdvanceX * unit;
        }
        return out;
    }

    void rect(float x0, float y0, float x1, float y1, Color c, float rounding) override {
        dl->AddRectFilled({x0, y0}, {x1, y1}, col(c), rounding);
    }
    void frame(float x0, float y0, float x1, float y1, Color c, float t) override {
        dl->AddRect({x0, y0}, {x1, y1}, col(c), 0, 0, t);
    }
    void circle(float x, float y, float r, Color c) override { dl->AddCircleFilled({x, y}, r, col(c), 24); }
    void polyline(const std::vector<Vec2>& points, Color c, float thickness) override {
        if (points.size() < 2) return;
        path.clear();
        for (Vec2 p : points)
            path.push_back({p.x, p.y});
        dl->AddPolyline(path.data(), int(path.size()), col(c), ImDrawFlags_None, thickness);
        // Round ends, so roads meeting at a junction close without notches.
        if (thickness > 2.5f)
            for (Vec2 p : {points.front(), points.back()})
                dl->AddCircleFilled({p.x, p.y}, thickness * 0.5f, col(c), 12);
    }
    void push_clip(float x0, float y0, float x1, float y1) override {
        dl->PushClipRect({x0, y0}, {x1, y1}, true);
    }
    void pop_clip() override { dl->PopClipRect(); }
    void triangle(Vec2 a, Vec2 b, Vec2 c, Color k) override {
        dl->AddTriangleFilled({a.x, a.y}, {b.x, b.y}, {c.x, c.y}, col(k));
    }
    void text(float x0, float y0, float x1, float y1, const std::string& s, float px, Color c,
              int align) override {
        draw_text(x0, y0, x1, y1, s, px, c, align, Color{0, 0, 0, 0}, 0);
    }
    // Each line aligned on its own; `backing` (when not transparent) is a plate just around the lines,
    // so a text over the bright sky still reads and an empty one shows nothing.
    void draw_text(float x0, float y0, float x1, float y1, const std::string& s, float px, Color c, int align,
                   Color backing, float pad) {
        if (s.empty() || px <= 0.5f) return;
        TextBlock block = lay_out_text(*font, s, px, x1 - x0);
        float lh = px * kTextLineSpacing;
        // A block taller than the box gets a negative offset and spills equally above and below.
        // In a box 100 high, two lines at 20 px are 2 × 23 = 46 high and start 27 below the top.
        float y = y0 + ((y1 - y0) - block.height) / 2;
        auto left = [&](float w) { return align == 0 ? x0 : (align == 2 ? x1 - w : x0 + ((x1 - x0) - w) / 2); };
        if (backing.a > 0.003f)
            dl->AddRectFilled({left(block.width) - pad, y - pad * 0.5f},
                              {left(block.width) + block.width + pad, y + block.height + pad * 0.5f}, col(backing),
                              pad * 0.6f);
        for (const TextLine& line : block.lines) {
            const char* a = s.c_str() + line.begin;
            const char* b = s.c_str() + line.end;
            dl->AddText(font, px, {left(line.width), y}, col(c), a, b);
            y += lh;
        }
    }
    void sprite(float x0, float y0, float x1, float y1, const std::string& name, Color tint) override {
        unsigned tex = renderer->sprite_texture(name);
        if (!tex)
            rect(x0, y0, x1, y1, tint, 0);
        else
            dl->AddImage(ImTextureID(std::uintptr_t(tex)), {x0, y0}, {x1, y1}, {0, 0}, {1, 1}, col(tint));
    }

    void element(const UiBox& b, const UiInput& input, float time_s);
};

// Draws one box in fixed layers: image or plain button face, then slider, input field and text, so
// an object's own text lies over its picture. `s` turns canvas units into pixels for corners,
// padding and font sizes; the box is in pixels already.
void UiPainterImpl::element(const UiBox& b, const UiInput& input, float time_s) {
    Object* o = b.object;
    if (!o->active_in_hierarchy()) return;
    float s = b.scale;
    Button* btn = o->get_component<Button>();
    // A switched-off Button component counts as no button, so the image keeps its own look; one
    // that is on but not interactable gets the disabled look below.
    if (btn && !btn->enabled()) btn = nullptr;
    if (auto* im = o->get_component<Image>(); im && im->enabled()) {
        Color c = im->color;
        std::string sprite = im->sprite.name;
        if (btn) {
            if (!btn->interactable) {
                if (!btn->disabled_sprite.empty())
                    sprite = btn->disabled_sprite.name;
                else
                    c.a *= kDisabledFade;
            } else if (btn->held()) {
                if (!btn->pressed_sprite.empty())
                    sprite = btn->pressed_sprite.name;
                else
                    c = {c.r * kPressedDarken, c.g * kPressedDarken, c.b * kPressedDarken, c.a};
            }
        }
        float x1 = b.x1;
        float u1 = 1;
        // Cuts the quad and its texture by the same share, so the picture is uncovered from the
        // left instead of squeezed. A box from 100 to 300 filled to 0.25 is drawn to x = 150 with
        // u up to 0.25.
        if (im->filled) {
            u1 = im->fill_amount();
            x1 = b.x0 + (b.x1 - b.x0) * u1;
        }
        if (c.a > 0.003f && x1 > b.x0) {
            // A picture wins over every sprite, including the button swaps chosen above. With no
            // texture the box is filled with the colour, its corners rounded only if a sprite was
            // named.
            unsigned tex = im->picture      ? renderer->picture_texture(im->picture)
                           : sprite.empty() ? 0
                                            : renderer->sprite_texture(sprite);
            if (tex)
                dl->AddImage(ImTextureID(std::uintptr_t(tex)), {b.x0, b.y0}, {x1, b.y1}, {0, 0}, {u1, 1},
                             col(c));
            else
                dl->AddRectFilled({b.x0, b.y0}, {x1, b.y1}, col(c), sprite.empty() ? 0 : 6 * s);
        }
    } else if (btn) {
        // A button without a picture still needs a face to find and press.
        Color face = btn->held() ? Color{0.55f, 0.58f, 0.62f, 0.95f} : Color{0.85f, 0.87f, 0.9f, 0.95f};
        if (!btn->interactable) face.a *= kDisabledFade;
        dl->AddRectFilled({b.x0, b.y0}, {b.x1, b.y1}, col(face), 8 * s);
    }
    if (auto* sl = o->get_component<Slider>(); sl && sl->enabled()) {
        // An empty or reversed range puts the knob at the left end instead of dividing by zero.
        // For a range of 0 to 10, value 3 gives t = 0.3.
        float t = sl->max_value > sl->min_value
                      ? clamp01((sl->value() - sl->min_value) / (sl->max_value - sl->min_value))
                      : 0;
        // The minimum sizes keep a thin slider visible; a box 40 high gets a track of 10 and a
        // knob radius of 18.
        float cy = (b.y0 + b.y1) / 2, h = std::max(4.0f, (b.y1 - b.y0) * 0.25f);
        float hx = b.x0 + (b.x1 - b.x0) * t;
        dl->AddRectFilled({b.x0, cy - h / 2}, {b.x1, cy + h / 2}, col({0.2f, 0.2f, 0.22f, 0.8f}), h / 2);
        dl->AddRectFilled({b.x0, cy - h / 2}, {hx, cy + h / 2}, col({0.2f, 0.6f, 1.0f, 1}), h / 2);
        float r = std::max(8.0f, (b.y1 - b.y0) * 0.45f);
        dl->AddCircleFilled({hx, cy}, r, col(sl->interactable ? Color::white() : Color::grey(0.6f)), 24);
    }
    if (auto* f = o->get_component<InputField>(); f && f->enabled()) {
        dl->AddRectFilled({b.x0, b.y0}, {b.x1, b.y1}, col({1, 1, 1, 0.95f}), 4 * s);
        // This is the field being typed into, which is separate from the highlight that draw puts
        // the ring around.
        bool focused = input.focused() == f;
        dl->AddRect({b.x0, b.y0}, {b.x1, b.y1}, col(focused ? Color{0.2f, 0.5f, 1, 1} : Color::grey(0.5f)),
                    4 * s, 0, 2);
        float px = (b.y1 - b.y0) * 0.5f;
        bool empty = f->text().empty();
        std::string shown = empty ? f->placeholder : f->text();
        // The caret shows for the first half of each second, at 3.2 but not at 3.7. It is added to
        // the copy, so it never enters the field's text.
        if (focused && std::fmod(time_s, 1.0f) < 0.5f) shown += "|";
        text(b.x0 + 8 * s, b.y0, b.x1 - 8 * s, b.y1, shown, px, empty ? Color::grey(0.55f) : Color::black(),
             0);
    }
    if (auto* t = o->get_component<Text>(); t && t->enabled())
        draw_text(b.x0, b.y0, b.x1, b.y1, t->text, t->font_size * s, t->color, t->alignment, t->backing,
                  t->font_size * s * Text::kBackingPad);
}

// Finds the last box of the first run whose objects are the focus or lie below it. For the boxes
// panel, button, icon, cover with the button focused and the icon its child, slots 1 and 2 match,
// the cover ends the run and the result is 2.
int focus_ring_slot(const std::vector<UiBox>& boxes, const Object* focus) {
    if (!focus) return -1;
    int slot = -1;
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
        bool own = false;
        for (const Object* p = boxes[i].object; p && !own; p = p->parent())
            own = p == focus;
        if (own) slot = i;
        else if (slot >= 0) break; // the control's tree is laid out in one run
    }
    return slot;
}

UiPainter::UiPainter() : impl_(std::make_unique<UiPainterImpl>()) {}
const WorldFont& UiPainter::world_font() const {
    return *impl_;
}
UiPainter::~UiPainter() {
    if (impl_->ctx) {
        // The backend keeps its state in the current context, so this one is made current first,
        // and the backend shuts down before that context is destroyed.
        ImGui::SetCurrentContext(impl_->ctx);
        ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext(impl_->ctx);
    }
}

// Returns null, with `error` set, when the OpenGL backend does not start. A font that cannot be
// read is only logged and leaves `error` alone.
std::unique_ptr<UiPainter> UiPainter::create(Renderer& renderer, const std::string& font_path,
                                             std::string& error) {
    std::unique_ptr<UiPainter> p(new UiPainter());
    auto& i = *p->impl_;
    i.renderer = &renderer;
    IMGUI_CHECKVERSION();
    i.ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // no imgui.ini next to the player's files
    io.LogFilename = nullptr;
    if (!font_path.empty() && std::filesystem::exists(font_path))
        i.font = io.Fonts->AddFontFromFileTTF(font_path.c_str(), kFontAtlasPixels);
    if (!i.font) {
        if (!font_path.empty())
            log_warning("ui: cannot read font " + font_path + "; using the built-in font");
        ImFontConfig cfg;
        // The built-in font is rasterised at 16 pixels, not 32; layout divides by the font's own
        // size, so its units stay the same.
        cfg.SizePixels = kFontAtlasPixels / 2;
        i.font = io.Fonts->AddFontDefault(&cfg);
    }
    if (!ImGui_ImplOpenGL3_Init("#version 330 core") || !ImGui_ImplOpenGL3_CreateDeviceObjects()) {
        error = "interface renderer did not start";
        return nullptr;
    }
    // Made now rather than at the first interface frame: the 3D scene, drawn first, writes with it too.
    i.atlas = io.Fonts;
    return p;
}

void UiPainter::draw(const std::vector<UiBox>& boxes, const UiInput& input, int width, int height,
                     float time_s, const std::function<void(UiCanvas&)>& overlay,
                     const std::function<void(UiCanvas&, const UiBox&)>& after_box) {
    auto& i = *impl_;
    ImGui::SetCurrentContext(i.ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {float(width), float(height)};
    io.DisplayFramebufferScale = {1, 1};
    // ImGui wants a positive time step. The value does not affect the caret, which blinks by
    // time_s.
    io.DeltaTime = 1.0f / 60;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    // The list belongs to the frame just opened, so it is fetched anew each time.
    i.dl = ImGui::GetBackgroundDrawList();
    Object* focus = input.highlight();
    const int ring_after = focus && focus->active_in_hierarchy() ? focus_ring_slot(boxes, focus) : -1;
    for (int n = 0; n < static_cast<int>(boxes.size()); ++n) {
        const UiBox& b = boxes[n];
        i.element(b, input, time_s);
        if (after_box && b.object->active_in_hierarchy()) after_box(i, b);
        if (n != ring_after) continue;
        for (auto& f : boxes)
            if (f.object == focus) {
                // The ring follows the control's own box, even when drawn after a child's. At
                // scale 1, a control from 100 to 200 gets the ring's rectangle from 96 to 204 and
                // the rim's from 92 to 208, with the rim added first so the ring lies on top.
                float g = kFocusGap * f.scale, t = kFocusThickness * f.scale;
                float r = 10 * f.scale;
                i.dl->AddRect({f.x0 - g - t, f.y0 - g - t}, {f.x1 + g + t, f.y1 + g + t}, col(kFocusRim),
                              r + t, 0, t * 0.75f);
                i.dl->AddRect({f.x0 - g, f.y0 - g}, {f.x1 + g, f.y1 + g}, col(kFocusRing), r, 0, t);
                break;
            }
    }
    if (overlay) overlay(i);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    i.dl = nullptr;
}

} // namespace eng
