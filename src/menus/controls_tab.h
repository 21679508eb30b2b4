// The settings' controls tab: every keyboard and gamepad action with its keys and button. The player
// clicks a binding (or focuses it and presses Return or A), then presses the new key or button; keys
// that two actions share are marked on both rows and the player is told; a reset brings back the shipped
// bindings. Each change is saved at once into the player's config folder.
#pragma once
#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/ui.h"

class controls_tab : public eng::Component {
public:
    // ---- scene references ----
    // One row per action, named "Bind_<action>", with a "Name" text and the buttons "Key1", "Key2" and
    // "Pad", each with a "Label" text.
    std::vector<eng::Handle<eng::Object>> rows;
    eng::Handle<eng::Text> message; // what to press now, or what the last change came to
    eng::SpriteRef slot_normal, slot_waiting;
    eng::Color clash_tint{1, 0.45f, 0.4f, 1}; // a binding another action shares
    // The tab headers: this tab's and its sisters', with their selected and unselected pictures.
    eng::Handle<eng::Image> tab;
    std::vector<eng::Handle<eng::Image>> other_tabs;
    eng::SpriteRef tab_green, tab_white;

    // "horn:key:0", "horn:key:1" or "horn:pad:0": that binding waits for the next key or button.
    void choose(std::string slot);
    void reset_keys();
    void show_tab(); // this header green, the sisters white
    void leave_tab(); // another tab was chosen: this header white

    void start() override;
    void update() override;
    void on_disable() override;
    static void describe(eng::Describe<controls_tab>& d);

private:
    void refresh();
    std::string label_of(const std::string& action) const;
    int shown_revision_ = -1, shown_serial_ = -1;
};
