// The settings' controls tab on the shipped garage: every action listed with its bindings, a binding
// chosen by a click or by the keyboard focus and Return waits for the next key, keys two actions share
// are marked on both rows and named to the player, and the reset brings back the shipped keys.
#include <filesystem>
#include <set>

#include "menus/controls_tab.h"
#include "menus/menu_fixture.h"
#include "platform/input/input.h"
#include "platform/input/key_bindings.h"
#include "platform/uidraw/ui_focus.h"
#include "platform/uidraw/ui_layout.h"

namespace {

using eng::BindDevice;

// Opens the garage's settings on the controls tab with key bindings kept in a temporary directory,
// so choosing keys never touches a real configuration.
class ControlsTab : public MenuTest {
public:
    void SetUp() override {
        MenuTest::SetUp();
        config = test::temp_dir("controls_tab");
        // Must be in place before the scene opens, since the tab builds its rows from the world's
        // bindings.
        tw->key_bindings = eng::KeyBindings::load({config, "", test::content_dir()});
        kb = tw->key_bindings.get();
        open("Player_selection");
        press("SettingsButton");
        tw->run_frames(1);
        press("ControlsTab");
        tw->run_frames(1);
        ct = the<controls_tab>();
    }
    void TearDown() override {
        // The error code form does not throw, so a failed removal cannot stop the base TearDown
        // from running.
        std::error_code ec;
        std::filesystem::remove_all(config, ec);
        MenuTest::TearDown();
    }
    eng::Object* slot(const std::string& action, const char* which) {
        return obj(("Bind_" + action + "/" + which).c_str());
    }
    std::string caption(const std::string& action, const char* which) {
        eng::Object* s = slot(action, which);
        if (!s) return "<no " + action + "/" + which + ">";
        return s->find_child("Label")->get_component<eng::Text>()->text;
    }
    // A marked slot is recognised by its tint: an unmarked one keeps its green channel at 0.9 or
    // above.
    bool marked(const std::string& action, const char* which) {
        return slot(action, which)->get_component<eng::Image>()->color.g < 0.9f;
    }
    std::string message() { return ct && ct->message ? ct->message->text : "<no message>"; }
    std::string config;
    eng::KeyBindings* kb = nullptr;
    controls_tab* ct = nullptr;
};

TEST_F(ControlsTab, EveryBoundActionHasARowShowingItsKeysAndButton) {
    ASSERT_TRUE(ct);
    EXPECT_TRUE(obj("ControlsPage")->active_in_hierarchy());
    EXPECT_EQ(ct->tab->sprite.name, "button_green");
    for (auto& t : ct->other_tabs)
        EXPECT_EQ(t->sprite.name, "button_white");
    // Joins the keyboard and gamepad maps, so an action bound only on the gamepad must have a row
    // as well. The set drops the names found in both.
    std::set<std::string> actions;
    for (auto& [a, names] : kb->current().keys)
        actions.insert(a);
    for (auto& [a, names] : kb->current().gamepad)
        actions.insert(a);
    for (auto& a : actions)
        EXPECT_NE(slot(a, "Key1"), nullptr) << a << " has no row";
    struct Case {
        const char* action;
        const char* which;
        const char* shown;
    };
    // Captions are the player's names for the keys, not the stored ones, and a slot with nothing
    // bound shows "-".
    const Case cases[] = {{"accelerate", "Key1", "Up"},   {"accelerate", "Key2", "W"},
                          {"accelerate", "Pad", "-"},     {"ui_press", "Key2", "Keypad Enter +1"},
                          {"horn", "Pad", "B"},           {"indicator_left", "Pad", "LB"},
                          {"low_beam", "Pad", "D-pad up"}, {"hand_brake", "Key2", "-"}};
    for (const Case& c : cases)
        EXPECT_EQ(caption(c.action, c.which), c.shown) << c.action << "/" << c.which;
}

TEST_F(ControlsTab, AClickedBindingWaitsForTheNextKeyAndSharedKeysAreMarkedAndTold) {
    press("Bind_horn/Key1");
    tw->run_frames(1);
    EXPECT_EQ(caption("horn", "Key1"), "press a key");
    EXPECT_NE(message().find("Horn"), std::string::npos) << message();
    // offer_key() returns true when a waiting binding has taken the key; without a wait it returns
    // false and the key is free for other use.
    ASSERT_TRUE(kb->offer_key("L"));
    tw->run_frames(1);
    EXPECT_EQ(caption("horn", "Key1"), "L");
    EXPECT_TRUE(marked("horn", "Key1"));
    EXPECT_TRUE(marked("low_beam", "Key1")) << "the other action holding the key is marked too";
    EXPECT_FALSE(marked("belt", "Key1"));
    EXPECT_NE(message().find("L is also Low beam"), std::string::npos) << message();

    // Giving the low beam another key clears both marks.
    press("Bind_low_beam/Key1");
    // J is held by no other action, so the clash on L ends and both rows must lose their mark, not
    // just the one that was changed.
    kb->offer_key("J");
    tw->run_frames(1);
    EXPECT_FALSE(marked("horn", "Key1"));
    EXPECT_FALSE(marked("low_beam", "Key1"));
    EXPECT_EQ(message(), "Low beam: J.");

    press("ResetKeys");
    tw->run_frames(1);
    EXPECT_EQ(caption("horn", "Key1"), "H");
    EXPECT_EQ(caption("low_beam", "Key1"), "L");
    // Compares the complete maps, so a binding left changed in a row this test never looks at is
    // found too.
    EXPECT_EQ(kb->current().keys, kb->defaults().keys);
    EXPECT_EQ(kb->current().gamepad, kb->defaults().gamepad);
}

TEST_F(ControlsTab, AGamepadBindingTakesAButtonAndEscKeepsTheOldOne) {
    press("Bind_horn/Pad");
    tw->run_frames(1);
    EXPECT_EQ(caption("horn", "Pad"), "press now");
    // Escape comes from the keyboard, yet it must end a wait for a gamepad button, or a player
    // without a gamepad would be stuck in it.
    kb->offer_key("Escape");
    tw->run_frames(1);
    EXPECT_EQ(caption("horn", "Pad"), "B");
    EXPECT_EQ(message(), "Horn keeps its button.");
    press("Bind_horn/Pad");
    kb->offer_pad_button("y");
    tw->run_frames(1);
    EXPECT_EQ(caption("horn", "Pad"), "Y");
    // Y already belongs to the camera view, so sharing is marked for gamepad buttons just as it is
    // for keys.
    EXPECT_TRUE(marked("camera_view", "Pad"));
}

TEST_F(ControlsTab, LeavingTheTabStopsTheWaitAndWhitensItsHeader) {
    press("Bind_horn/Key1");
    ASSERT_TRUE(kb->waiting());
    press("GameplayTab");
    tw->run_frames(1);
    EXPECT_FALSE(kb->waiting());
    // The refused key goes on to the game. Had the wait survived the change of tab, G would have
    // replaced H as the horn without the player seeing it.
    EXPECT_FALSE(kb->offer_key("G")) << "the key drives again";
    EXPECT_FALSE(obj("SettingsBox/ControlsPage")->active_self());
    EXPECT_EQ(ct->tab->sprite.name, "button_white");
    EXPECT_EQ(kb->current().keys.at("horn"), std::vector<std::string>{"H"});
}

TEST_F(ControlsTab, TheKeyboardFocusAndReturnChooseABindingWithoutTheReturnBindingIt) {
    // The front end's order each frame: a waiting binding takes a key before the input map sees it.
    eng::InputMap in(kb->current());
    eng::UiInput ui;
    eng::UiNavigator nav;
    in.set_menu_mode(true);
    // The layout is refreshed before the navigator moves, because a choice can change the page,
    // and the input's frame is ended only after the navigator has read it.
    auto frame = [&] {
        ui.set_layout(eng::layout_ui(*tw.world, 1280, 720));
        nav.update(in, ui, 1.0f / 60);
        in.end_frame();
        tw->run_frames(1);
    };
    auto key = [&](const char* name) {
        // The binding gets the key first, and the input map sees it only if it was refused. Return
        // arrives while nothing waits, so it reaches the menu and starts the wait; F5 then arrives
        // during the wait and is taken. Press and release each get a frame, so the next press
        // counts as a new one.
        if (!kb->offer_key(name)) in.key(name, true);
        frame();
        in.key(name, false);
        frame();
    };
    eng::Object* target = slot("horn", "Key2");
    auto centre = [&](eng::Object* o, float& x, float& y) {
        // The comma expression fills in x and y and then returns true; an object that is not laid
        // out gives false and leaves both untouched.
        for (auto& b : eng::layout_ui(*tw.world, 1280, 720))
            if (b.object == o) return x = (b.x0 + b.x1) / 2, y = (b.y0 + b.y1) / 2, true;
        return false;
    };
    float tx, ty;
    ASSERT_TRUE(centre(target, tx, ty));
    key("Down"); // shows the focus
    // At most 60 steps, so a focus that circles without reaching the slot fails the assert below
    // instead of hanging the test.
    for (int i = 0; i < 60 && nav.focused() != target; ++i) {
        float x, y;
        ASSERT_TRUE(nav.focused() && centre(nav.focused(), x, y));
        // Moves up or down until the centres are within 5 units in height, then sideways along the
        // row. Both positions are in the 1280 by 720 layout.
        key(std::abs(ty - y) > 5 ? (ty > y ? "Down" : "Up") : (tx > x ? "Right" : "Left"));
    }
    ASSERT_EQ(nav.focused(), target);
    key("Return");
    ASSERT_TRUE(kb->waiting()) << message();
    // The index counts from 0, so 1 is the Key2 slot.
    EXPECT_EQ(kb->waiting()->index, 1);
    key("F5");
    EXPECT_EQ(kb->current().keys.at("horn"), (std::vector<std::string>{"H", "F5"}));
    EXPECT_EQ(caption("horn", "Key2"), "F5");
}

TEST_F(ControlsTab, ANameThatIsNoBindingChangesNothing) {
    // The names lack a part, have an empty action, name an unknown device or carry an index that
    // is no number. Each must be refused with a log line and leave no wait behind, or the next key
    // pressed would be lost to it.
    for (const char* bad : {"", "horn", "horn:key", "horn:mouse:0", ":key:0", "horn:key:x"}) {
        ct->choose(bad);
        EXPECT_FALSE(kb->waiting()) << bad;
        EXPECT_TRUE(logged("no binding")) << bad;
    }
}

} // namespace
