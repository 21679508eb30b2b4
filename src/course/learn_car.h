// The pass counter of a lesson: counts the standing cars the player drives past. Lesson 5 praises each
// pass; the others count silently.
#pragma once
#include "platform/core/describe.h"

class learn_car : public eng::Component {
public:
    static constexpr int kPraisedLesson = 5;
    static constexpr float kPanelSeconds = 1.3f;

    static int count_pass;
    eng::Handle<eng::Object> good_panel;

    void remove_display();

    void start() override;
    void on_trigger_enter(eng::Object& other) override;
    static void describe(eng::Describe<learn_car>& d);
};
