// Every label of the menu screens fits its box at the reference window size, with every panel open:
// the text's width (by the widths of the game's bold sans-serif font) and height stay inside the box,
// and a button's caption stays inside its button.
#include <cctype>

#include "menus/menu_fixture.h"
#include "platform/uidraw/ui_layout.h"

namespace {

// Advance width of a character in ems of DejaVu Sans Bold, rounded up.
float em_width(unsigned char c) {
    if (c == ' ') return 0.35f;
    if (std::strchr("il.,:;!|'j", c)) return 0.35f;
    if (std::strchr("ftr/", c)) return 0.5f;
    if (c == 'm' || c == 'w') return 1.05f;
    if (c == 'M' || c == 'W') return 1.0f;
    if (std::strchr("&<>+", c)) return 0.88f;
    if (std::isupper(c)) return 0.8f;
    if (std::isdigit(c)) return 0.72f;
    if (c == '-') return 0.45f;
    return 0.72f;
}

// ImGui sizes a font by its line height; DejaVu's em is 2048 of its 2384 units of line height.
constexpr float kEmPerPixelSize = 2048.0f / 2384.0f;

float text_width(const std::string& s, float px) {
    float w = 0;
    for (unsigned char c : s)
        w += em_width(c);
    return w * px * kEmPerPixelSize;
}

void open_everything(eng::Object& o) {
    o.set_active(true);
    for (eng::Object* c : o.children())
        open_everything(*c);
}

class MenuLayout : public MenuTest {};

TEST_F(MenuLayout, EveryLabelFitsItsBoxWithEveryPanelOpen) {
    for (const char* scene : {"Start", "Player_selection", "level_selection"}) {
        open(scene);
        for (eng::Canvas* c : tw->find_components<eng::Canvas>())
            open_everything(c->object());
        const auto boxes = eng::layout_ui(*tw.world, 1280, 720);
        int labels = 0;
        auto box_of = [&](const eng::Object* o) -> const eng::UiBox* {
            for (auto& b : boxes)
                if (b.object == o) return &b;
            return nullptr;
        };
        for (const eng::UiBox& b : boxes) {
            const std::string where = std::string(scene) + ": " + b.object->name() +
                                      (b.object->parent() ? " in " + b.object->parent()->name() : "");
            std::string shown;
            float px = 0;
            if (auto* f = b.object->get_component<eng::InputField>()) {
                shown = f->placeholder, px = b.object->get_component<eng::Text>() ? b.object->get_component<eng::Text>()->font_size : 24;
                px *= b.scale;
                EXPECT_LE(text_width(shown, px) + 16 * b.scale, b.x1 - b.x0) << where << ": \"" << shown << "\"";
                continue;
            }
            auto* t = b.object->get_component<eng::Text>();
            if (!t || t->text.empty()) continue;
            ++labels;
            px = t->font_size * b.scale;
            EXPECT_LE(text_width(t->text, px), b.x1 - b.x0) << where << ": \"" << t->text << "\" overflows";
            EXPECT_LE(px, b.y1 - b.y0 + 0.5f) << where << ": \"" << t->text << "\" is taller than its box";
            if (eng::Object* p = b.object->parent(); p && p->get_component<eng::Button>()) {
                const eng::UiBox* pb = box_of(p);
                ASSERT_NE(pb, nullptr) << where;
                EXPECT_TRUE(b.x0 >= pb->x0 - 0.5f && b.x1 <= pb->x1 + 0.5f && b.y0 >= pb->y0 - 0.5f &&
                            b.y1 <= pb->y1 + 0.5f)
                    << where << ": the caption leaves its button";
            }
        }
        EXPECT_GT(labels, 10) << scene;
    }
}

} // namespace
