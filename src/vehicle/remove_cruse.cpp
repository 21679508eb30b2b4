/*
 * Compares full steering turns with the indicator flags kept in dashboard, and ends the level on
 * certain collisions. Each frame update() reads the steering and hands a full turn to
 * judge_turn(), which moves credit, opens a panel and plans named calls that later close the
 * panel, switch the indicators off and free the side. Collisions take a separate path: the other
 * object's tag decides whether the loss comes at once or through calling_looseGame() after a
 * delay.
 */
#include "vehicle/remove_cruse.h"

#include "data/keys.h"
#include "gameplay/Sound_manager.h"
#include "gameplay/gameManager.h"
#include "gameplay/road_user.h"
#include "gameplay/rules.h"
#include "platform/core/world.h"
#include "platform/pathmove/path_mover.h"
#include "platform/prefs/prefs.h"
#include "vehicle/dashboard.h"

namespace {

using rules::manager;
using rules::show;

} // namespace

void remove_cruse::awake() {
    // The flags belong to no instance, so a signal left on earlier would otherwise count for the
    // first turn here.
    dashboard::reset_flags();
}

void remove_cruse::start() {
    once = true;
    if (auto* vc = object().get_component<eng::VehicleController>())
        player = vc->handle<eng::VehicleController>();
}

void remove_cruse::update() {
    auto* car = player.get();
    if (!car) return;
    const float steer = car->steeringInput;
    // With kMovingAbove at 2, a whole speed of 3 is the first that counts as moving.
    const bool moving = rules::whole_speed(car->speed) > kMovingAbove;
    if (steer >= -1.0f && steer <= -kFullLock && moving) {
        checking_LeftTurn();
        // Cleared after judging, so a signal covers one turn. With the wheel still over in the
        // next frame, the turn arrives unsignalled and only the hold set by judge_turn() keeps it
        // from being a mistake.
        dashboard::is_LeftIndicator = false;
    }
    if (steer >= kFullLock && steer <= 1.0f && moving) {
        checking_RightTurn();
        dashboard::is_RightIndicator = false;
    }
}

void remove_cruse::checking_LeftTurn() {
    judge_turn(dashboard::is_LeftIndicator, isMistakeLeft, "hold_left");
}
void remove_cruse::checking_RightTurn() {
    judge_turn(dashboard::is_RightIndicator, isMistakeRight, "hold_right");
}

// The hold blocks unsignalled passes only; a signalled turn is judged even during it and starts it
// again.
void remove_cruse::judge_turn(bool signalled, bool& hold, const char* hold_timer) {
    if (!rules::judged_run()) return;
    if (!signalled && hold) return;
    auto* gm = manager();
    if (signalled) {
        if (gm) show(gm->indicator_good, true);
        invoke("removegood_panel", kPanelSeconds);
        rules::praise();
        invoke("turnOff_indicator", kIndicatorOffDelay);
        rules::add_credit(kTurnCredit, "remove_cruse");
    } else {
        if (gm) show(gm->indicator_bad, true);
        invoke("removebad_panel", kPanelSeconds);
        rules::count_mistake();
        rules::scold();
        rules::take_credit(kTurnCredit, "remove_cruse");
    }
    hold = true;
    // Drops the older timer first: judged at 0 s and again at 2 s, the side is freed at 5 s, not 3
    // s. The callback keeps a reference, so `hold` must be a member, not a local.
    cancel_invoke(hold_timer);
    invoke(hold_timer, kHoldSeconds, [&hold] { hold = false; });
}

void remove_cruse::turnOff_indicator() {
    dashboard::is_LeftIndicator = false;
    dashboard::is_RightIndicator = false;
    // The lamp mode on the car is separate from the dashboard flags, so both are cleared together.
    if (auto* car = eng::VehicleController::active()) car->indicatorMode = eng::IndicatorMode::Off;
}

void remove_cruse::removegood_panel() {
    if (auto* gm = manager()) show(gm->indicator_good, false);
}
void remove_cruse::removebad_panel() {
    if (auto* gm = manager()) show(gm->indicator_bad, false);
}

void remove_cruse::on_collision_enter(const eng::Collision& c) {
    // `once` guards all tags: after a standing car is hit, later pedestrian contacts are ignored
    // too.
    if (!c.other || !once) return;
    eng::Object& hit = *c.other;
    if (hit.compare_tag("standing_cars")) {
        invoke("calling_looseGame", kStandingCarLossDelay);
        road_user::halt(hit, road_user::kCarWheels, false);
        collusionobj = hit.handle();
        once = false;
    } else if (hit.compare_tag("standing_cars2")) {
        // No delay here, so the object is hidden directly and collusionobj is left alone.
        if (auto* gm = manager()) gm->loose_game();
        hit.set_active(false);
        once = false;
    } else if (hit.compare_tag("walking_man")) {
        // A pedestrian can be hit again; every contact plans another loss.
        invoke("calling_looseGame", kPedestrianLossDelay);
        road_user::halt(hit, 0, false); // a walker has no wheels
        collusionobj = hit.handle();
    }
}

void remove_cruse::calling_looseGame() {
    rules::lose();
    show(collusionobj, false);
}

void remove_cruse::describe(eng::Describe<remove_cruse>& d) {
    // Names passed to invoke() without a callback match the ops below; rename both together.
    d.field("player", &remove_cruse::player)
        .field("once", &remove_cruse::once)
        .field("isMistakeLeft", &remove_cruse::isMistakeLeft)
        .field("isMistakeRight", &remove_cruse::isMistakeRight)
        .field("collusionobj", &remove_cruse::collusionobj)
        .op("checking_LeftTurn", &remove_cruse::checking_LeftTurn)
        .op("checking_RightTurn", &remove_cruse::checking_RightTurn)
        .op("turnOff_indicator", &remove_cruse::turnOff_indicator)
        .op("removegood_panel", &remove_cruse::removegood_panel)
        .op("removebad_panel", &remove_cruse::removebad_panel)
        .op("calling_looseGame", &remove_cruse::calling_looseGame);
}
