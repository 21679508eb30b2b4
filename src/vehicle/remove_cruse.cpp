#include "vehicle/remove_cruse.h"

#include "course/Rotator.h"
#include "course/course_util.h"
#include "data/keys.h"
#include "gameplay/Sound_manager.h"
#include "gameplay/gameManager.h"
#include "platform/core/world.h"
#include "platform/pathmove/path_mover.h"
#include "platform/prefs/prefs.h"
#include "vehicle/dashboard.h"
#include "vehicle/driving_rules.h"

namespace {

void show(const eng::Handle<eng::Object>& o, bool on) {
    if (auto* p = o.get()) p->set_active(on);
}
gameManager* manager() {
    return gameManager::instance.get();
}
void pause_mover(eng::Object& o) {
    if (auto* m = o.get_component<eng::PathMover>()) m->pause();
}
constexpr int kCarWheels = 4;

} // namespace

void remove_cruse::awake() {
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
    const bool moving = driving_rules::whole_speed(car->speed) > kMovingAbove;
    if (steer >= -1.0f && steer <= -kFullLock && moving) {
        checking_LeftTurn();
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

void remove_cruse::judge_turn(bool signalled, bool& hold, const char* hold_timer) {
    if (!driving_rules::judged_run()) return;
    if (!signalled && hold) return;
    auto* gm = manager();
    auto* sounds = Sound_manager::instance.get();
    if (signalled) {
        if (gm) show(gm->indicator_good, true);
        invoke("removegood_panel", kPanelSeconds);
        if (sounds) sounds->play_increaseSound();
        invoke("turnOff_indicator", kIndicatorOffDelay);
        course::add_credit(kTurnCredit, "remove_cruse");
    } else {
        if (gm) show(gm->indicator_bad, true);
        invoke("removebad_panel", kPanelSeconds);
        if (gm) gm->IncreamentMistakes();
        if (sounds) sounds->play_decreaseSound();
        course::take_credit(kTurnCredit, "remove_cruse");
    }
    hold = true;
    cancel_invoke(hold_timer);
    invoke(hold_timer, kHoldSeconds, [&hold] { hold = false; });
}

void remove_cruse::turnOff_indicator() {
    dashboard::is_LeftIndicator = false;
    dashboard::is_RightIndicator = false;
    if (auto* car = eng::VehicleController::active()) car->indicatorMode = eng::IndicatorMode::Off;
}

void remove_cruse::removegood_panel() {
    if (auto* gm = manager()) show(gm->indicator_good, false);
}
void remove_cruse::removebad_panel() {
    if (auto* gm = manager()) show(gm->indicator_bad, false);
}

void remove_cruse::on_collision_enter(const eng::Collision& c) {
    if (!c.other || !once) return;
    eng::Object& hit = *c.other;
    if (hit.compare_tag("standing_cars")) {
        invoke("calling_looseGame", kStandingCarLossDelay);
        pause_mover(hit);
        set_wheel_speeds(hit, kCarWheels, 0);
        collusionobj = hit.handle();
        once = false;
    } else if (hit.compare_tag("standing_cars2")) {
        if (auto* gm = manager()) gm->loose_game();
        hit.set_active(false);
        once = false;
    } else if (hit.compare_tag("walking_man")) {
        // A pedestrian can be hit again; every contact plans another loss.
        invoke("calling_looseGame", kPedestrianLossDelay);
        pause_mover(hit);
        collusionobj = hit.handle();
    }
}

void remove_cruse::calling_looseGame() {
    if (auto* gm = manager()) gm->loose_game();
    show(collusionobj, false);
}

void remove_cruse::describe(eng::Describe<remove_cruse>& d) {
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
