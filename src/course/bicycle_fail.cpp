/*
 * The first tagged object to enter is halted and remembered, and a delayed call then loses the
 * level and hides it. The once flag is shared by both tags, so a car arriving after a cyclist is
 * ignored.
 */
#include "course/bicycle_fail.h"

#include "gameplay/road_user.h"
#include "gameplay/rules.h"

void bicycle_fail::start() {
    once = true;
}

void bicycle_fail::on_trigger_enter(eng::Object& other) {
    if (other.compare_tag("bi_cycle") && once) {
        invoke("calling_looseGame", kLossDelay);
        road_user::halt(other, road_user::kCycleWheels, true);
        once = false;
        collusionObj = other.handle();
    }
    if (other.compare_tag("car") && once) {
        invoke("calling_looseGame", kLossDelay);
        road_user::halt(other, road_user::kCarWheels, false);
        once = false;
        collusionObj = other.handle();
    }
}

// Reached by name through invoke, so the op registered in describe must keep this spelling.
void bicycle_fail::calling_looseGame() {
    rules::lose();
    rules::show(collusionObj, false);
}

void bicycle_fail::describe(eng::Describe<bicycle_fail>& d) {
    d.field("once", &bicycle_fail::once)
        .field("collusionObj", &bicycle_fail::collusionObj)
        .op("calling_looseGame", &bicycle_fail::calling_looseGame);
}
