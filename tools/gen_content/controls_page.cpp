/*
 * Builds the settings tab where keys and pad buttons are bound, as JSON put together from the
 * menu_blocks helpers. One table of actions drives it: controls_page() walks the table once, and
 * for each entry row() makes a line with three slot() buttons while a matching "@bind_" reference
 * goes into the controls_tab fields. The objects are tied together by id strings alone, so an id
 * given here must match the references to it. The page starts inactive; the header's click hides
 * the other pages and shows it, and controls_page_leave() supplies the calls that undo this.
 */
#include "controls_page.h"

#include <string>
#include <vector>

#include "platform/input/input.h"

namespace gen {

using namespace menu_blocks;

namespace {

// button() writes its captions in white, which would not show on the button_white picture.
constexpr const char* kCaptionColour = "#10243a";

struct Row {
    // Goes into the object name, the id and the click argument, so it has to be unique within the
    // table.
    const char* action;
    const char* label;
};
// Driving first, then the menu's own keys; every action the player's hands can reach.
const std::vector<Row>& rows() {
    namespace a = eng::action;
    static const std::vector<Row> list = {
        {a::kAccelerate, "Accelerate"},      {a::kBrake, "Brake, reverse"},   {a::kSteerLeft, "Steer left"},
        {a::kSteerRight, "Steer right"},     {a::kHandBrake, "Hand brake"},   {a::kLowBeam, "Low beam"},
        {a::kHighBeam, "High beam"},         {a::kIndicatorLeft, "Left indicator"},
        {a::kIndicatorRight, "Right indicator"}, {a::kHazard, "Hazard lights"}, {a::kHorn, "Horn"},
        {a::kBelt, "Seat belt"},             {a::kEngine, "Engine"},          {a::kPause, "Pause"},
        {a::kCameraView, "Camera view"},     {a::kSkip, "Skip intro"},        {a::kFullscreen, "Full screen"},
        {a::kUiUp, "Menu up"},               {a::kUiDown, "Menu down"},       {a::kUiLeft, "Menu left"},
        {a::kUiRight, "Menu right"},         {a::kUiPress, "Menu press"},     {a::kUiBack, "Menu back"}};
    return list;
}

// Two columns hold 24 rows and the table has 23. A row with index 24 would get x = 225 and y = 192
// again, on top of row 12.
constexpr int kRowsPerColumn = 12;
constexpr float kColumnX = 225, kColumnWidth = 440;
constexpr float kTopRowY = 192, kRowStep = 28, kRowHeight = 26, kSlotHeight = 24;

// The click sends one string, the action followed by, say, ":key:1" for the second key. The "-"
// must not become empty: button() adds no Label for an empty caption, and the recolouring below
// needs that first child.
J slot(const std::string& name, float x, float w, const std::string& action, const std::string& which) {
    J b = button(name, centred(x, 0, w, kSlotHeight), "-", 15,
                 {call("@page_controls", "controls_tab", "choose", action + ":" + which)}, true, "button_white");
    b["children"][0]["components"]["Text"]["color"] = kCaptionColour;
    return b;
}

J row(const Row& r, int i) {
    // Index 14 goes to the right column at y = 192 - 2 * 28 = 136.
    const float x = (i < kRowsPerColumn ? -kColumnX : kColumnX), y = kTopRowY - float(i % kRowsPerColumn) * kRowStep;
    return with_id(object(std::string("Bind_") + r.action, {{"Rect", centred(x, y, kColumnWidth, kRowHeight)}},
                          {label("Name", centred(-150, 0, 140, kRowHeight), r.label, 15, "#ffffff", 0),
                           slot("Key1", -24, 100, r.action, "key:0"), slot("Key2", 82, 100, r.action, "key:1"),
                           slot("Pad", 178, 80, r.action, "pad:0")}),
                   std::string("bind_") + r.action);
}

} // namespace

J controls_tab_header(float x, float width) {
    J b = button("ControlsTab", rect(0.5f, 1, x, -96, width, 56), "Controls", 24,
                 {panel_hide("@page_gameplay"), panel_hide("@page_graphics"), panel_hide("@page_misc"),
                  panel_show("@page_controls"), call("@page_controls", "controls_tab", "show_tab")},
                 true, "button_white");
    b["children"][0]["components"]["Text"]["color"] = kCaptionColour;
    return with_id(b, "tab_controls");
}

J controls_page() {
    J children = J::array(), refs = J::array();
    for (std::size_t i = 0; i < rows().size(); ++i) {
        children.push_back(row(rows()[i], int(i)));
        // The references keep the order of the table and must use the same "bind_" id that row()
        // gives.
        refs.push_back(std::string("@bind_") + rows()[i].action);
    }
    children.push_back(with_id(label("Message", centred(-120, -165, 640, 50), "", 17, "#ffffff", 0), "controls_message"));
    children.push_back(button("ResetKeys", centred(330, -165, 200, 48), "Reset to defaults", 18,
                              {call("@page_controls", "controls_tab", "reset_keys")}));
    J fields{{"rows", refs},
             {"message", "@controls_message"},
             {"slot_normal", "button_white"},
             {"slot_waiting", "button_green"},
             {"tab", "@tab_controls"},
             {"other_tabs", {"@tab_gameplay", "@tab_graphics", "@tab_misc"}},
             {"tab_green", "button_green"},
             {"tab_white", "button_white"}};
    return with_id(inactive(object("ControlsPage",
                                   {{"Rect", centred(0, -60, 900, 420)}, {"Panel", J::object()}, {"controls_tab", fields}},
                                   children)),
                   "page_controls");
}

// A plain list of calls, which the other headers append one by one to their own click.
J controls_page_leave() {
    return {panel_hide("@page_controls"), call("@page_controls", "controls_tab", "leave_tab")};
}

} // namespace gen
