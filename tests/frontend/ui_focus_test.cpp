// Menus without a pointer: keys, the d-pad and the stick move a focus between the controls on offer,
// Return or A presses, Esc or B takes the back control, and cards that ask for a choice keep the focus.
#include <gtest/gtest.h>

#include "platform/core/ui.h"
#include "platform/input/input.h"
#include "platform/uidraw/ui_focus.h"
#include "platform/uidraw/ui_layout.h"
#include "support/test_world.h"

namespace {

namespace action = eng::action;

struct Pressed : eng::Component {
    std::vector<std::string> log;
    void named(std::string s) { log.push_back(std::move(s)); }
    static void describe(eng::Describe<Pressed>& d) { d.op("named", &Pressed::named); }
};

std::string button(const char* name, float x, float y, const char* extra = "") {
    return std::string(R"({"name": ")") + name + R"(", "components": {"Rect": {"position": [)" +
           std::to_string(x) + ", " + std::to_string(y) +
           R"(], "size": [200, 80]}, "Image": {}, "Button": {)" + extra +
           R"("on_click": [{"target": "@log", "component": "Pressed", "op": "named", "arg": ")" + name +
           R"("}]}}})";
}

struct Focus : ::testing::Test {
    void SetUp() override {
        eng::registry().add<Pressed>("Pressed");
        tw.load(R"({"objects": [{"name": "Log", "id": "log", "components": {"Pressed": {}}},
          {"name": "Canvas", "components": {"Canvas": {"reference_resolution": [1280, 720]}}, "children": [)" +
                button("A", -300, 200) + "," + button("B", 0, 200) + "," + button("C", 300, 200) + "," +
                button("Off", 520, 200, R"("interactable": false, )") + "," +
                button("Back", -500, -280, R"("back": true, )") + R"(,
            {"name": "Volume", "components": {"Rect": {"position": [0, 40], "size": [400, 40]},
                                              "Slider": {"min_value": 0, "max_value": 1}}},
            {"name": "Name", "components": {"Rect": {"position": [0, -100], "size": [300, 50]}, "InputField": {}}},
            {"name": "Card", "id": "card", "active": false, "components": {
               "Rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "size": [0, 0]},
               "Image": {"color": "#000000a0"}, "Panel": {"modal": true}},
             "children": [)" +
                button("Yes", -150, 0) + "," + button("No", 150, 0, R"("back": true, )") + R"(]},
            {"name": "Later", "active": false, "components": {
               "Rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "size": [0, 0]},
               "Image": {"color": "#000000a0"}, "Panel": {"modal": true, "wait_for": ["@card"]}},
             "children": [)" +
                button("Ok", 0, 0) + R"(]}
          ]}]})");
        log = &tw->find_by_name("Log")->get_component<Pressed>()->log;
        in.set_menu_mode(true);
        frame();
    }
    eng::Object* obj(const char* name) {
        eng::Object* canvas = tw->find_by_name("Canvas");
        for (const char* card : {"", "Card/", "Later/"})
            if (eng::Object* o = canvas->find_child(std::string(card) + name)) return o;
        ADD_FAILURE() << "no " << name;
        return canvas;
    }
    // One frame of the front end: lay out, let the navigator read this frame's input, then forget
    // the frame's presses.
    void frame(float dt = 1.0f / 60) {
        ui.set_layout(eng::layout_ui(*tw.world, 1280, 720));
        nav.update(in, ui, dt);
        in.end_frame();
    }
    void key(const char* name) {
        in.key(name, true);
        frame();
        in.key(name, false);
        frame();
    }
    void pad(const char* name) {
        in.pad_button(name, true);
        frame();
        in.pad_button(name, false);
        frame();
    }
    std::string focused() { return nav.focused() ? nav.focused()->name() : "-"; }

    test::TestWorld tw;
    eng::InputMap in;
    eng::UiInput ui;
    eng::UiNavigator nav;
    std::vector<std::string>* log = nullptr;
};

TEST_F(Focus, ArrowsWalkTheControlsOnOfferAndReturnPressesTheFocusedOne) {
    EXPECT_EQ(ui.highlight(), nullptr); // no ring until a key is used
    key("Down");                        // the first key shows the focus on the first control
    EXPECT_EQ(focused(), "A");
    EXPECT_EQ(ui.highlight(), obj("A"));
    const std::pair<const char*, const char*> walk[] = {
        {"Right", "B"},   {"Right", "C"},     {"Right", "C"}, // the unusable button beyond is passed over
        {"Left", "B"},    {"Down", "Volume"}, {"Down", "Name"},
        {"Down", "Back"}, {"Up", "A"}, // straight above the corner button, nearer in line than the wide ones
                                       // aside
        {"Up", "A"},      {"Right", "B"},
    };
    for (auto& [k, want] : walk) {
        key(k);
        EXPECT_EQ(focused(), want) << "after " << k;
    }
    in.key("Return", true);
    frame();
    EXPECT_TRUE(obj("B")->get_component<eng::Button>()->held()); // looks pressed while the key is down
    EXPECT_TRUE(log->empty());
    in.key("Return", false);
    frame();
    EXPECT_EQ(*log, std::vector<std::string>{"B"}); // one click, on release
    // A mouse click hides the ring until the keys are used again.
    nav.pointer_used(ui);
    EXPECT_EQ(ui.highlight(), nullptr);
}

TEST_F(Focus, TheGamepadDpadStickAndButtonsDoTheSame) {
    pad("dpdown");
    pad("dpright");
    EXPECT_EQ(focused(), "B");
    // The stick steps once when pushed, again after the repeat delay, then at the repeat rate.
    in.pad_axis(eng::PadAxis::LeftX, -0.9f);
    frame();
    EXPECT_EQ(focused(), "A");
    in.pad_axis(eng::PadAxis::LeftX, 0);
    frame();
    in.pad_axis(eng::PadAxis::LeftY, 0.9f); // down
    frame();
    EXPECT_EQ(focused(), "Volume");
    frame(eng::UiNavigator::kRepeatDelay);
    EXPECT_EQ(focused(), "Name");
    frame(eng::UiNavigator::kRepeatEvery);
    EXPECT_EQ(focused(), "Back");
    in.pad_axis(eng::PadAxis::LeftY, 0);
    frame();
    // A stick eased back but not to rest, then pushed again, is one push, not two.
    key("Up");
    ASSERT_EQ(focused(), "A");
    for (float x : {0.9f, 0.4f, 0.9f}) {
        in.pad_axis(eng::PadAxis::LeftX, x);
        frame();
    }
    EXPECT_EQ(focused(), "B");
    in.pad_axis(eng::PadAxis::LeftX, 0);
    frame();
    pad("a");
    pad("b");
    EXPECT_EQ(*log, (std::vector<std::string>{"B", "Back"}));
}

TEST_F(Focus, SlidersMoveSidewaysAndFieldsTakeTypingOnReturn) {
    key("Down");
    key("Down");
    ASSERT_EQ(focused(), "Volume");
    auto* volume = obj("Volume")->get_component<eng::Slider>();
    key("Right");
    key("Right");
    key("Left");
    EXPECT_NEAR(volume->value(), eng::UiNavigator::kSliderStep, 1e-5f);
    key("Left");
    key("Left"); // clamped at the bottom
    EXPECT_EQ(volume->value(), 0);
    key("Down");
    key("Return");
    EXPECT_EQ(ui.focused(), obj("Name")->get_component<eng::InputField>());
}

TEST_F(Focus, EscPressesTheBackControlOnlyInAMenu) {
    in.set_menu_mode(false);
    in.key("Escape", true);
    frame();
    EXPECT_TRUE(in.held(action::kPause)); // while driving Esc pauses
    in.key("Escape", false);
    frame();
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(ui.highlight(), nullptr);
    in.set_menu_mode(true);
    key("Escape");
    EXPECT_EQ(*log, std::vector<std::string>{"Back"});
}

TEST_F(Focus, AnOpenCardKeepsTheFocusAndItsOwnBackControl) {
    key("Right");
    obj("Card")->set_active(true);
    frame();
    EXPECT_EQ(focused(), "Yes"); // the focus moves into the card that opened
    for (const char* k : {"Up", "Down", "Left", "Right", "Right"}) {
        key(k);
        EXPECT_TRUE(focused() == "Yes" || focused() == "No") << focused();
    }
    EXPECT_EQ(focused(), "No");
    key("Escape"); // the card's own back, not the screen's behind it
    EXPECT_EQ(*log, std::vector<std::string>{"No"});
}

TEST_F(Focus, ACardThatWaitsForAnotherComesOnlyOnceTheFirstCloses) {
    key("Down");
    obj("Card")->set_active(true);
    obj("Later")->set_active(true);
    frame();
    EXPECT_EQ(ui.box_of(obj("Ok")), nullptr); // neither drawn nor reachable while the first is open
    EXPECT_EQ(focused(), "Yes");
    obj("Card")->set_active(false);
    frame();
    EXPECT_NE(ui.box_of(obj("Ok")), nullptr);
    EXPECT_EQ(focused(), "Ok");
    key("Return");
    EXPECT_EQ(*log, std::vector<std::string>{"Ok"});
}

TEST(MenuKeys, AKeyWorksTheMenuOrTheCarAndAReleaseFreesBoth) {
    eng::InputMap in;
    in.key("Return", true);
    EXPECT_TRUE(in.held(action::kSkip));
    EXPECT_FALSE(in.held(action::kUiPress));
    in.key("Return", false);
    in.set_menu_mode(true);
    in.key("Return", true);
    EXPECT_FALSE(in.held(action::kSkip));
    EXPECT_TRUE(in.held(action::kUiPress));
    in.key("F11", true); // keys without a menu meaning keep theirs
    EXPECT_TRUE(in.held(action::kFullscreen));
    // Held across a change of mode, a key lets go of what it held when it comes up.
    in.key("Up", true);
    in.set_menu_mode(false);
    in.key("Up", false);
    EXPECT_FALSE(in.held(action::kUiUp));
    in.key("Up", true);
    EXPECT_TRUE(in.held(action::kAccelerate));
    in.set_menu_mode(true);
    in.key("Up", false);
    EXPECT_FALSE(in.held(action::kAccelerate));
    // The stick stops stepping the menu when the driving starts.
    in.pad_axis(eng::PadAxis::LeftX, 1);
    EXPECT_TRUE(in.held(action::kUiRight));
    in.set_menu_mode(false);
    EXPECT_FALSE(in.held(action::kUiRight));
}

} // namespace
