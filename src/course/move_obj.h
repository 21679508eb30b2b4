// The lesson trigger: when the player arrives it sets the lesson's pedestrian, cyclist or car moving
// across the player's path and shows the lesson's hint.
#pragma once
#include "platform/core/describe.h"

class move_obj : public eng::Component {
public:
    static constexpr int kCarLesson = 3;
    static constexpr int kPedestrianLesson = 4;
    static constexpr int kCyclistLesson = 5;
    static constexpr int kHintOnlyLesson = 6;

    static bool move_man; // the go signal of every enabled move_car
    eng::Handle<eng::Object> show_panel;
    eng::Handle<eng::Object> show_panel_2;
    eng::Handle<eng::Object> man, cycle, car;

    void start() override;
    void on_trigger_enter(eng::Object& other) override;
    static void describe(eng::Describe<move_obj>& d);
};
