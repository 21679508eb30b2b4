// Interface layout by anchors, and pointer and typing input reaching the elements.
#include <gtest/gtest.h>

#include "platform/core/ui.h"
#include "platform/uidraw/ui_draw.h"
#include "platform/uidraw/ui_layout.h"
#include "support/test_world.h"

namespace {

// Checks how anchored elements become boxes in the window, and how presses, drags and typed text
// on those boxes reach buttons, sliders and input fields. The fixture loads one canvas and hands
// its computed boxes to a UiInput, which finds what lies under a pointer from them. Bindings in
// the scene call operations on a recording component, so a test reads the outcome there. The boxes
// are a snapshot: after a change of window size or of an object's active state they must be
// computed again. The last test builds its own two canvases and checks where the focus ring falls
// in the drawing order.
struct Clicks : eng::Component {
    int clicks = 0;
    std::string last;
    // Starts outside the slider's 0 to 10 range, so a binding that never ran can't pass for one
    // that reported 0.
    float level = -1;
    void poke() { ++clicks; }
    void named(std::string s) { last = std::move(s); }
    void set_level(float v) { level = v; }
    static void describe(eng::Describe<Clicks>& d) {
        // These strings are what the scene's bindings name in "op", so renaming one here means
        // changing the JSON as well.
        d.op("poke", &Clicks::poke).op("named", &Clicks::named).op("set_level", &Clicks::set_level);
    }
};

struct Ui : ::testing::Test {
    void SetUp() override {
        // Registered before the load, because the scene text names this component.
        eng::registry().add<Clicks>("Clicks");
        tw.load(R"({"objects": [
          {"name": "Target", "id": "t", "components": {"Clicks": {}}},
          {"name": "Canvas", "components": {"Canvas": {"reference_resolution": [1280, 720]}}, "children": [
            {"name": "TopLeft", "components": {"Rect": {"anchor_min": [0, 1], "anchor_max": [0, 1], "pivot": [0, 1],
                                                        "position": [20, -10], "size": [200, 50]}}},
            {"name": "Stretch", "components": {"Rect": {"anchor_min": [0, 0], "anchor_max": [1, 0], "pivot": [0.5, 0],
                                                        "position": [0, 0], "size": [-40, 100]}},
             "children": [{"name": "Inner", "components": {"Rect": {"anchor_min": [1, 0.5], "anchor_max": [1, 0.5],
                                                                     "pivot": [1, 0.5], "position": [-10, 0], "size": [60, 40]}}}]},
            {"name": "Go", "components": {"Rect": {"position": [0, 0], "size": [200, 80]}, "Image": {},
                                          "Button": {"on_click": [{"target": "@t", "component": "Clicks", "op": "poke"}]}},
             "children": [{"name": "Icon", "components": {"Rect": {"size": [40, 40]}, "Image": {}}}]},
            {"name": "Small", "components": {"Rect": {"position": [400, 0], "size": [20, 20]},
                                             "Button": {"on_click": [{"target": "@t", "component": "Clicks", "op": "named", "arg": "small"}]}}},
            {"name": "Cover", "active": false, "components": {"Rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "size": [0, 0]},
                                                              "Image": {"color": "#000000c0"}}},
            {"name": "Level", "components": {"Rect": {"position": [0, -200], "size": [400, 40]},
                                             "Slider": {"min_value": 0, "max_value": 10, "whole_numbers": true,
                                                        "on_value_changed": [{"target": "@t", "component": "Clicks", "op": "set_level"}]}}},
            {"name": "Name", "components": {"Rect": {"position": [0, 200], "size": [300, 40]}, "InputField": {"character_limit": 5}}}
          ]}]})");
        target = tw->find_by_name("Target")->get_component<Clicks>();
        relayout(1280, 720);
    }
    // Replaces the boxes that input works from; nothing here recomputes them by itself.
    void relayout(int w, int h) { input.set_layout(eng::layout_ui(*tw.world, w, h)); }
    // A missing box fails the test without stopping it, so the caller still needs something to
    // read: it gets an empty box, static so that the reference outlives the call.
    const eng::UiBox& box(const char* name) {
        const eng::UiBox* b = input.box_of(tw->find_by_name(name));
        EXPECT_TRUE(b) << name;
        static eng::UiBox none;
        return b ? *b : none;
    }
    // Presses and releases at one point under the mouse's pointer id, even for a touch; the touch
    // flag goes with the press alone.
    void click(float x, float y, bool touch = false) {
        input.pointer_down(eng::kMousePointer, x, y, touch);
        input.pointer_up(eng::kMousePointer, x, y);
    }
    test::TestWorld tw;
    eng::UiInput input;
    Clicks* target = nullptr;
};

// One expected box in window pixels, with y counted down from the top, whereas anchors and
// positions count y upwards.
struct LayoutCase {
    int width, height;
    const char* name;
    float x0, y0, x1, y1;
};

TEST_F(Ui, AnchorsPlaceElementsAndTheCanvasScalesWithTheWindow) {
    // Stretch's size of -40 is added to the anchored width: 1280 - 40 = 1240, centred, gives 20 to
    // 1260. Inner hangs on Stretch's right edge, not the window's: 1260 - 10 = 1250, less its
    // width of 60 is 1190. At 2560 x 720 the scale stays 1, so Stretch is 2560 - 40 = 2520 wide
    // and Go centres on 1280.
    const LayoutCase cases[] = {
        {1280, 720, "TopLeft", 20, 10, 220, 60},
        {1280, 720, "Stretch", 20, 620, 1260, 720},
        {1280, 720, "Inner", 1190, 650, 1250, 690},
        {1280, 720, "Go", 540, 320, 740, 400},
        // Half the size: everything halves.
        {640, 360, "TopLeft", 10, 5, 110, 30},
        {640, 360, "Go", 270, 160, 370, 200},
        // A wider window keeps the height's scale and gives the stretched element the extra width.
        {2560, 720, "Stretch", 20, 620, 2540, 720},
        {2560, 720, "Go", 1180, 320, 1380, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.width) + "x" + std::to_string(c.height));
        relayout(c.width, c.height);
        const eng::UiBox& b = box(c.name);
        EXPECT_NEAR(b.x0, c.x0, 0.01f);
        EXPECT_NEAR(b.y0, c.y0, 0.01f);
        EXPECT_NEAR(b.x1, c.x1, 0.01f);
        EXPECT_NEAR(b.y1, c.y1, 0.01f);
    }
}

TEST_F(Ui, AClickOnAButtonRunsItsBindingOnlyWhenReleasedOverIt) {
    click(640, 360); // on the button's icon: the button takes it
    EXPECT_EQ(target->clicks, 1);
    click(550, 330); // on the button beside its icon
    EXPECT_EQ(target->clicks, 2);
    // Sets the count back from 2, so the checks below expect 1 to stay unchanged.
    target->clicks = 1;
    // Pressed on it, dragged off and released elsewhere: no click.
    input.pointer_down(eng::kMousePointer, 640, 360);
    EXPECT_TRUE(tw->find_by_name("Go")->get_component<eng::Button>()->held());
    input.pointer_up(eng::kMousePointer, 100, 100);
    EXPECT_EQ(target->clicks, 1);
    EXPECT_FALSE(tw->find_by_name("Go")->get_component<eng::Button>()->held());
    click(100, 100); // nothing there
    EXPECT_EQ(target->clicks, 1);
}

TEST_F(Ui, ButtonsThatCannotBeUsedOrAreCoveredDoNotClick) {
    tw->find_by_name("Go")->get_component<eng::Button>()->interactable = false;
    click(640, 360);
    EXPECT_EQ(target->clicks, 0);
    // Usable again, so that only the cover can explain a missing click in the second half.
    tw->find_by_name("Go")->get_component<eng::Button>()->interactable = true;
    tw->find_by_name("Canvas")->find_child("Cover")->set_active(
        true); // a panel drawn over everything takes the press
    // Cover was inactive when the boxes were last computed, so without this the press would still
    // land on Go.
    relayout(1280, 720);
    // The press counts as taken although the cover has no button, since its image fills the
    // canvas.
    EXPECT_TRUE(input.pointer_down(eng::kMousePointer, 640, 360));
    input.pointer_up(eng::kMousePointer, 640, 360);
    EXPECT_EQ(target->clicks, 0);
}

TEST_F(Ui, AFingerCatchesASmallButtonThatTheMouseMisses) {
    const eng::UiBox& b = box("Small");
    // Small spans x 1030 to 1050 around y 360, so the point is (1060, 360), 10 units past its
    // edge.
    float x = b.x1 + 10, y = (b.y0 + b.y1) / 2; // just beside the 20-unit button
    click(x, y, false);
    EXPECT_EQ(target->last, "");
    click(x, y, true);
    EXPECT_EQ(target->last, "small");
}

TEST_F(Ui, TwoFingersHoldTwoButtonsAtOnce) {
    const eng::UiBox& go = box("Go");
    const eng::UiBox& small = box("Small");
    input.pointer_down(1, (go.x0 + go.x1) / 2, (go.y0 + go.y1) / 2, true);
    // A second pointer id, so this press neither moves nor ends the first finger's hold on Go.
    input.pointer_down(2, (small.x0 + small.x1) / 2, (small.y0 + small.y1) / 2, true);
    EXPECT_TRUE(tw->find_by_name("Go")->get_component<eng::Button>()->held());
    EXPECT_TRUE(tw->find_by_name("Small")->get_component<eng::Button>()->held());
    input.pointer_up(2, (small.x0 + small.x1) / 2, (small.y0 + small.y1) / 2);
    EXPECT_TRUE(tw->find_by_name("Go")->get_component<eng::Button>()->held());
    EXPECT_EQ(target->last, "small");
    // Go has been pressed but not released, so its binding hasn't run.
    EXPECT_EQ(target->clicks, 0);
}

TEST_F(Ui, DraggingASliderSetsWholeValuesAndNotifies) {
    const eng::UiBox& b = box("Level");
    float y = (b.y0 + b.y1) / 2;
    // The track runs from x 440 to 840, so this is x 576: 0.34 of the range 0 to 10 is 3.4, which
    // whole_numbers turns into 3.
    input.pointer_down(eng::kMousePointer, b.x0 + (b.x1 - b.x0) * 0.34f, y);
    EXPECT_EQ(target->level, 3);
    input.pointer_move(eng::kMousePointer, b.x1 + 50, y); // past the end: clamped
    EXPECT_EQ(target->level, 10);
    input.pointer_up(eng::kMousePointer, b.x1 + 50, y);
    // A drag still alive here would bring the level down to 0.
    input.pointer_move(eng::kMousePointer, b.x0, y); // released: no more changes
    EXPECT_EQ(target->level, 10);
}

TEST_F(Ui, TypingGoesToTheFocusedFieldWithinItsLimit) {
    const eng::UiBox& b = box("Name");
    auto* field = tw->find_by_name("Name")->get_component<eng::InputField>();
    input.text_input("x"); // nothing focused yet
    EXPECT_EQ(field->text(), "");
    click((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
    EXPECT_EQ(input.focused(), field);
    input.text_input("Zo");
    input.text_input("ë");
    EXPECT_EQ(field->text(), "Zoë");
    input.backspace(); // drops the whole two-byte character
    EXPECT_EQ(field->text(), "Zo");
    input.text_input("abcdefgh");
    // size() counts bytes, which equal characters here because the text is plain ASCII: after "Zo"
    // there is room for three more letters.
    EXPECT_LE(field->text().size(), 5u);
    click(10, 700); // elsewhere: editing ends
    EXPECT_EQ(input.focused(), nullptr);
}

TEST_F(Ui, HiddenPanelsAreNotLaidOut) {
    EXPECT_EQ(input.box_of(tw->find_by_name("Canvas")->find_child("Cover")), nullptr);
    tw->find_by_name("Canvas")->set_active(false);
    relayout(1280, 720);
    // Every element with a Rect sits under this canvas, so hiding it leaves no boxes at all.
    EXPECT_TRUE(input.layout().empty());
}

} // namespace

namespace {

// The focus ring is drawn with its control's own tree, so a cover on a later canvas lies over it too.
TEST(FocusRing, IsDrawnAfterItsControlsTreeAndBeforeWhatCoversIt) {
    test::TestWorld tw;
    // Cover comes first in the scene but has the higher sort_order, so Shade must land after
    // Menu's elements in the list.
    tw.load(R"({"objects": [
      {"name": "Cover", "components": {"Canvas": {"sort_order": 30}}, "children": [
        {"name": "Shade", "components": {"Rect": {}, "Image": {}}}]},
      {"name": "Menu", "components": {"Canvas": {}}, "children": [
        {"name": "Play", "components": {"Rect": {}, "Image": {}, "Button": {}}, "children": [
          {"name": "Caption", "components": {"Rect": {}, "Text": {"text": "Play"}}}]},
        {"name": "Other", "components": {"Rect": {}, "Image": {}, "Button": {}}}]}]})");
    const auto boxes = eng::layout_ui(*tw.world, 1280, 720);
    // Gives a box's index in the list, which stands for its place in the drawing order, or -1 if
    // the name has no box.
    auto at = [&](const char* name) {
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i)
            if (boxes[i].object->name() == name) return i;
        return -1;
    };
    // The slot is the index of the last box in the control's tree, and the ring is drawn after it:
    // Caption's index, not that of its parent Play.
    const int slot = eng::focus_ring_slot(boxes, tw->find_by_name("Play"));
    EXPECT_EQ(slot, at("Caption")) << "after the control's own caption";
    EXPECT_LT(slot, at("Shade")) << "under the cover";
    EXPECT_EQ(eng::focus_ring_slot(boxes, nullptr), -1);
    // Menu is at the top of the scene, so its parent() has no box and gives -1, just as null does.
    EXPECT_EQ(eng::focus_ring_slot(boxes, tw->find_by_name("Menu")->parent()), -1);
}

} // namespace
