// Interface controls wired from scene data: hold bindings of a button, panels opened and closed by
// buttons, and an on/off button that reads its state from its picture.
#include <gtest/gtest.h>

#include "platform/core/ui.h"
#include "support/test_world.h"

namespace {

// Stands in for a game component: records the calls the controls make, and can set a picture the way
// the cockpit swaps its button sprites.
struct Switchboard : eng::Component {
    std::vector<std::string> calls;
    // Filled from "@toggle" in the scene data, so on() and off() change the very picture that the
    // toggle button reads.
    eng::Handle<eng::Image> lamp;
    bool refuse = false; // like cruise control while standing: the switch-on does nothing
    void down() { calls.push_back("down"); }
    void up() { calls.push_back("up"); }
    void click() { calls.push_back("click"); }
    // The call is recorded before refuse is looked at, so a refused switch-on still shows in calls
    // while the sprite stays as it was.
    void on() {
        calls.push_back("on");
        if (!refuse && lamp) lamp->sprite = {"icon_cruise_green"};
    }
    void off() {
        calls.push_back("off");
        if (lamp) lamp->sprite = {"icon_cruise"};
    }
    // The strings given here are the names the scene data uses for the field and in its "op"
    // entries; renaming one means changing kControls too.
    static void describe(eng::Describe<Switchboard>& d) {
        d.field("lamp", &Switchboard::lamp);
        d.op("down", &Switchboard::down).op("up", &Switchboard::up).op("click", &Switchboard::click);
        d.op("on", &Switchboard::on).op("off", &Switchboard::off);
    }
};

// References with "@" point at an "id" and may look ahead: Board names the toggle before that
// object appears. Menu and Note start inactive, so their tests begin with a closed panel.
const char* kControls = R"({"objects": [
  {"name": "Board", "id": "b", "components": {"Switchboard": {"lamp": "@toggle"}}},
  {"name": "Canvas", "components": {"Canvas": {}}, "children": [
    {"name": "Horn", "components": {"Rect": {}, "Image": {}, "Button": {
      "on_down": [{"target": "@b", "component": "Switchboard", "op": "down"}],
      "on_up": [{"target": "@b", "component": "Switchboard", "op": "up"}],
      "on_click": [{"target": "@b", "component": "Switchboard", "op": "click"}]}}},
    {"name": "Open", "components": {"Rect": {}, "Button": {"on_click": [
      {"target": "@menu", "component": "Panel", "op": "show"}]}}},
    {"name": "Menu", "id": "menu", "active": false, "components": {"Rect": {}, "Panel": {}}, "children": [
      {"name": "Close", "components": {"Rect": {}, "Button": {"on_click": [
        {"target": "@menu", "component": "Panel", "op": "hide"}]}}}]},
    {"name": "Note", "id": "note", "active": false, "components": {"Rect": {}, "Panel": {"hide_after": 2}}},
    {"name": "Toggle", "id": "toggle", "components": {"Rect": {}, "Image": {"sprite": "icon_cruise"}, "Button": {},
      "ToggleButton": {"on_sprite": "icon_cruise_green",
        "when_off": [{"target": "@b", "component": "Switchboard", "op": "on"}],
        "when_on": [{"target": "@b", "component": "Switchboard", "op": "off"}]}}}
  ]}]})";

struct Controls : ::testing::Test {
    // The component type is registered before the scene that names it is loaded. The board pointer
    // is looked up afterwards and belongs to the world, so it is good only while tw holds that
    // object.
    void SetUp() override {
        eng::registry().add<Switchboard>("Switchboard");
        tw.load(kControls);
        tw->run_frames(1);
        board = tw->find_by_name("Board")->get_component<Switchboard>();
    }
    // Paths are relative to the canvas, as in "Menu/Close", and must also reach objects that are
    // switched off, since Menu and Note start that way.
    eng::Object* canvas_child(const char* path) { return tw->find_by_name("Canvas")->find_child(path); }
    eng::Button* button(const char* path) { return canvas_child(path)->get_component<eng::Button>(); }
    test::TestWorld tw;
    Switchboard* board = nullptr;
};

TEST_F(Controls, HoldBindingsRunOnPointerDownAndUpAndAReleaseInsideStillClicks) {
    eng::Button* horn = button("Horn");
    horn->pointer_down();
    EXPECT_EQ(board->calls, (std::vector<std::string>{"down"}));
    // The argument says whether the release happened over the button. The hold ends first and the
    // click follows, so on_up is recorded ahead of on_click.
    horn->pointer_up(true);
    EXPECT_EQ(board->calls, (std::vector<std::string>{"down", "up", "click"}));

    board->calls.clear();
    horn->pointer_down();
    horn->pointer_up(false); // dragged off: the hold ends, no click
    EXPECT_EQ(board->calls, (std::vector<std::string>{"down", "up"}));
}

TEST_F(Controls, AButtonThatCannotBeUsedStartsNoHold) {
    eng::Button* horn = button("Horn");
    horn->interactable = false;
    horn->pointer_down();
    // The release counts for nothing as well: with no hold begun, neither "up" nor "click" may be
    // recorded, even though the pointer is inside.
    horn->pointer_up(true);
    EXPECT_TRUE(board->calls.empty());
    EXPECT_FALSE(horn->held());
}

TEST_F(Controls, PanelOpensAndClosesFromButtonsEvenWhileItsObjectIsHidden) {
    eng::Object* menu = canvas_child("Menu");
    // Menu is inactive at this point, so the show operation has to work on a panel whose own
    // object is switched off; the same goes for the first toggle() below.
    button("Open")->press();
    EXPECT_TRUE(menu->active_self());
    button("Menu/Close")->press();
    EXPECT_FALSE(menu->active_self());
    menu->get_component<eng::Panel>()->toggle();
    EXPECT_TRUE(menu->active_self());
    menu->get_component<eng::Panel>()->toggle();
    EXPECT_FALSE(menu->active_self());
}

TEST_F(Controls, PanelWithAHideTimeClosesByItselfCountingFromItsLatestOpening) {
    eng::Object* note = canvas_child("Note");
    note->set_active(true); // opened by game code, not by its own operation
    tw->run_for(1.5f);
    EXPECT_TRUE(note->active_self());
    note->set_active(false);
    note->set_active(true); // opened again: a fresh 2 s
    // 3 s after the first opening but only 1.5 s after the second: a countdown kept from the first
    // would have closed the panel already. Another 0.6 s makes 2.1 s and passes the limit of 2.
    tw->run_for(1.5f);
    EXPECT_TRUE(note->active_self());
    tw->run_for(0.6f);
    EXPECT_FALSE(note->active_self());
}

TEST_F(Controls, PanelHideTimeIsGameTimeSoAFrozenGameKeepsItOpen) {
    eng::Object* note = canvas_child("Note");
    note->set_active(true);
    tw->time().time_scale = 0;
    // 3 s of frozen time exceed the 2 s limit without using any of it, so the panel still needs
    // its full 2 s once the scale is back at 1.
    tw->run_for(3);
    EXPECT_TRUE(note->active_self());
    tw->time().time_scale = 1;
    tw->run_for(2.1f);
    EXPECT_FALSE(note->active_self());
}

TEST_F(Controls, ToggleButtonSwitchesByThePictureTheGameSet) {
    eng::Button* toggle = button("Toggle");
    toggle->press();
    toggle->press();
    toggle->press();
    // Each press picks its list from the sprite: icon_cruise runs when_off, whose on() sets
    // icon_cruise_green; the next press then runs when_on, whose off() sets icon_cruise back, and
    // the third starts over.
    EXPECT_EQ(board->calls, (std::vector<std::string>{"on", "off", "on"}));
}

TEST_F(Controls, ToggleButtonWhoseSwitchOnWasTurnedDownSwitchesOnAgainNextTime) {
    board->refuse = true;
    button("Toggle")->press();
    button("Toggle")->press();
    // The refused on() left icon_cruise in place, so the second press again takes the when_off
    // list. A button that kept its own flag and flipped it would have recorded "off" here.
    EXPECT_EQ(board->calls, (std::vector<std::string>{"on", "on"}));
}

} // namespace
