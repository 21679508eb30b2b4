// The gameplay interface read at 1280 × 720, measured in the font it is drawn with: every text inside
// its box at a legible size and inside the panel that carries it, and every level's goal line on its
// plate and clear of the rule messages shown at the same time.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gameplay/Timer.h"
#include "menus/level_manager.h"
#include "platform/core/ui.h"
#include "platform/uidraw/text_layout.h"
#include "platform/uidraw/ui_layout.h"
#include "support/test_world.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 1280, kH = 720;
constexpr float kMinPixels = 16; // the smallest text that still reads at 720 lines

// The messages the rules and the cockpit show while a level's goal line is up.
const char* const kMessages[] = {"IndicatorGood",   "IndicatorBad",    "SpeedWarning",    "MistakesWarning",
                                 "Cockpit/NoBelt",  "Cockpit/LightOn", "Cockpit/LightOff", "Cockpit/BeltHint",
                                 "Cockpit/FreeLight"};

// The widest values the changing texts take.
struct Value {
    const char* path;
    const char* text;
};
const Value kLongest[] = {{"ClockText", "59:59"},
                          {"MistakeCounter", "20/20"},
                          {"SkipCanvas/SpeedPanel/SpeedText", "188 km/h"},
                          {"SkipCanvas/GearPanel/GearText", "R"},
                          {"WinPanel/WinCredit", "+10000"},
                          {"WinPanel/WinMistakes", "19/20"},
                          {"WinPanel/WinTime", "59:59"}};

bool inside(const eng::UiBox& in, const eng::UiBox& out) {
    constexpr float kSlack = 0.5f;
    return in.x0 >= out.x0 - kSlack && in.x1 <= out.x1 + kSlack && in.y0 >= out.y0 - kSlack &&
           in.y1 <= out.y1 + kSlack;
}
bool overlap(const eng::UiBox& a, const eng::UiBox& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

struct Readable : ::testing::Test {
    static void SetUpTestSuite() { measure = eng::TextMeasure::open(eng::interface_font_file(), font_error); }
    void SetUp() override {
        // Measured in another font the figures would prove nothing.
        ASSERT_TRUE(font_error.empty()) << font_error;
        level_manager::ResetLevels();
        level_manager::set_weather = 0;
        Timer::timerIsRunning = false;
        auto errors = tw->load_scene_now("GamePlay");
        ASSERT_TRUE(errors.empty()) << errors.front();
        tw->run_frames(2);
        canvas = tw->find_by_name("Canvas");
        ASSERT_NE(canvas, nullptr);
    }
    void TearDown() override { level_manager::ResetLevels(); }
    static void show_all(eng::Object* o) {
        o->set_active(true);
        for (eng::Object* c : o->children())
            show_all(c);
    }
    const eng::UiBox* box_of(const eng::Object* o) const {
        for (const eng::UiBox& b : boxes)
            if (b.object == o) return &b;
        return nullptr;
    }
    // Empty when `text` reads in `b` as `t` draws it, else what is wrong.
    static std::string problem(const eng::UiBox& b, const std::string& text, const eng::Text& t) {
        const float px = t.font_size * b.scale;
        if (px < kMinPixels) return "drawn at " + std::to_string(px) + " px";
        const eng::TextBlock block = measure->lay_out(text, px, b.x1 - b.x0);
        if (block.word_cut) return "a word is cut to fit " + std::to_string(b.x1 - b.x0) + " px";
        if (block.width > b.x1 - b.x0 + 0.5f)
            return std::to_string(block.width) + " px wide in a box of " + std::to_string(b.x1 - b.x0);
        if (block.height > b.y1 - b.y0 + 1)
            return std::to_string(block.lines.size()) + " lines, " + std::to_string(block.height) +
                   " px high in a box of " + std::to_string(b.y1 - b.y0);
        return "";
    }

    test::TestWorld tw;
    eng::Object* canvas = nullptr;
    std::vector<eng::UiBox> boxes;
    static std::unique_ptr<eng::TextMeasure> measure;
    static std::string font_error;
};
std::unique_ptr<eng::TextMeasure> Readable::measure;
std::string Readable::font_error;

TEST_F(Readable, EveryTextFitsItsBoxAndItsPanelAtALegibleSize) {
    show_all(canvas);
    for (const Value& v : kLongest) {
        eng::Object* o = canvas->find_child(v.path);
        ASSERT_NE(o, nullptr) << v.path;
        o->get_component<eng::Text>()->text = v.text;
    }
    boxes = eng::layout_ui(*tw.world, kW, kH);
    int texts = 0;
    for (const eng::UiBox& b : boxes) {
        auto* t = b.object->get_component<eng::Text>();
        if (!t || t->text.empty()) continue;
        ++texts;
        SCOPED_TRACE(b.object->name() + ": \"" + t->text + "\"");
        EXPECT_EQ(problem(b, t->text, *t), "");
        // The nearest panel or plate that carries the text holds all of it.
        for (eng::Object* up = b.object->parent(); up && up != canvas; up = up->parent()) {
            if (!up->get_component<eng::Image>()) continue;
            const eng::UiBox* panel = box_of(up);
            ASSERT_NE(panel, nullptr);
            EXPECT_TRUE(inside(b, *panel)) << "sticks out of " << up->name();
            break;
        }
    }
    EXPECT_GT(texts, 50) << "the interface's texts were not laid out";
}

TEST_F(Readable, EveryLevelsGoalLineReadsOnItsPlateClearOfTheMessages) {
    eng::Object* goal = canvas->find_child("LevelGoal");
    ASSERT_NE(goal, nullptr);
    auto* text = goal->get_component<eng::Text>();
    // White on the sky would not read: the line has its own dark plate.
    EXPECT_GE(text->backing.a, 0.5f) << "the goal line has no plate";
    for (const char* m : kMessages)
        canvas->find_child(m)->set_active(true);
    boxes = eng::layout_ui(*tw.world, kW, kH);
    const eng::UiBox* line = box_of(goal);
    ASSERT_NE(line, nullptr);
    for (const char* m : kMessages) {
        const eng::UiBox* b = box_of(canvas->find_child(m));
        ASSERT_NE(b, nullptr) << m;
        EXPECT_FALSE(overlap(*line, *b)) << "the goal line runs under " << m;
    }
    int goals = 0;
    for (const auto& e : fs::recursive_directory_iterator(test::content_dir() + "/levels")) {
        if (e.path().extension() != ".json") continue;
        std::ifstream in(e.path());
        const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
        if (!doc.is_object() || !doc.contains("goal") || !doc["goal"].is_string()) continue;
        const std::string g = doc["goal"].get<std::string>();
        ++goals;
        SCOPED_TRACE(e.path().string() + ": \"" + g + "\"");
        EXPECT_EQ(problem(*line, g, *text), "");
        // Two lines at most: a goal is read at a glance.
        EXPECT_LE(measure->lay_out(g, text->font_size * line->scale, line->x1 - line->x0).lines.size(), 2u);
    }
    EXPECT_GE(goals, 76) << "the levels' goals were not found";
}

} // namespace
