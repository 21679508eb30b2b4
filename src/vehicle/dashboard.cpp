/*
 * Gives the head-light and indicator buttons the game's own behaviour and records the player's
 * presses in three static flags. install puts two functions into the process-wide button hooks:
 * one prepares the scene as each button starts, the other handles these three kinds of button and
 * leaves the rest to the built-in press. The flags are kept apart from the controller's lamp state
 * and outlive a scene, so reset_flags has to run for each new one.
 */
#include "vehicle/dashboard.h"

#include "data/keys.h"
#include "gameplay/gameManager.h"
#include "platform/core/world.h"
#include "platform/prefs/prefs.h"
#include "platform/vehicle/vehicle_controller.h"

bool dashboard::is_LeftIndicator = false;
bool dashboard::is_RightIndicator = false;
bool dashboard::head_light = false;

namespace {

void show_beam(bool on) {
    if (auto* gm = gameManager::instance.get())
        if (auto* beam = gm->headLight.get()) beam->set_active(on);
}

// A level number never stored also reads as 0, so a new player counts as being on the first level.
bool first_learning_level() {
    return eng::world().prefs().get_int(keys::level_learn) == 0;
}

// Low beam, then low and high beam, then all off. A flashed high beam over a dark low beam also ends
// all off, since the second branch switches the low beam on and then both off together.
void press_head_light(eng::VehicleController& car) {
    if (!car.highBeamOn && car.lowBeamOn) {
        car.highBeamOn = true;
        show_beam(true);
        return;
    }
    const bool first_lesson = first_learning_level();
    // Pressed three times from dark in the first lesson, the flag goes true, stays true through
    // the early return above, then goes false here as all lamps go off.
    if (first_lesson) dashboard::head_light = false;
    if (!car.lowBeamOn) {
        car.lowBeamOn = true;
        if (first_lesson) dashboard::head_light = true;
    }
    if (car.highBeamOn) {
        car.lowBeamOn = false;
        car.highBeamOn = false;
        show_beam(false);
    }
}

// Only an exact match switches off: with the hazard lights on the mode is All, so a press selects
// its side instead.
void press_indicator(eng::VehicleController& car, eng::IndicatorMode side, bool& flag) {
    if (car.indicatorMode == side) {
        car.indicatorMode = eng::IndicatorMode::Off;
        flag = false;
    } else {
        car.indicatorMode = side;
        flag = true;
    }
}

} // namespace

void dashboard::reset_flags() {
    is_LeftIndicator = false;
    is_RightIndicator = false;
    head_light = false;
}

void dashboard::install() {
    auto& hooks = eng::DashboardButton::hooks();
    hooks.on_start = [](eng::DashboardButton& button) {
        head_light = false;
        // The car is looked up when the delay ends, not captured now. Several buttons may each do
        // this; writing true again changes nothing.
        button.invoke("neutral_gear", kNeutralDelay, [] {
            if (auto* car = eng::VehicleController::active()) car->neutralGear = true;
        });
    };
    hooks.on_press = [](eng::DashboardButton& button) {
        using Kind = eng::DashboardButton::Kind;
        if (button.kind != Kind::HeadLight && button.kind != Kind::LeftIndicator &&
            button.kind != Kind::RightIndicator)
            return false;
        auto* car = eng::VehicleController::active();
        // Without a car the press still counts as handled, so the built-in action does not run.
        if (!car) return true;
        if (button.kind == Kind::HeadLight)
            press_head_light(*car);
        else if (button.kind == Kind::LeftIndicator)
            press_indicator(*car, eng::IndicatorMode::Left, is_LeftIndicator);
        else
            press_indicator(*car, eng::IndicatorMode::Right, is_RightIndicator);
        return true;
    };
}
