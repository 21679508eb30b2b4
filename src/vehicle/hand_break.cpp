/*
 * Runs the cockpit controls of the player's car: speed readout, belt, hand brake, horn, high-beam
 * flash, drive modes and cruise control. start finds the tagged car and schedules kill_engine,
 * which stops the engine and writes the start tuning. After that, update only refreshes the speed
 * text, and the rest happens in operations that describe lists by name. The belt and light checks
 * cost mistakes only in judged runs. `count` ties the drive modes to the cruise control, which
 * reads it to choose the tuning to put back.
 */
#include "vehicle/hand_break.h"

#include <cmath>

#include "data/keys.h"
#include "gameplay/Sound_manager.h"
#include "gameplay/gameManager.h"
#include "gameplay/rules.h"
#include "menus/level_manager.h"
#include "platform/core/world.h"
#include "platform/prefs/prefs.h"
#include "vehicle/dashboard.h"

namespace {

using rules::count_mistake;
using rules::praise;
using rules::scold;
using rules::show;

void show_beam(bool on) {
    if (auto* gm = rules::manager()) show(gm->headLight, on);
}
constexpr int kGarageScene = 1; // position in the scene list

} // namespace

// Writes only the four values a drive mode owns; engine scale, brakes and steering stay as the car
// model set them. Since topSpeed is among them, applying any preset also lifts a cruise-control
// cap.
void hand_break::apply(eng::VehicleController& car, const Preset& p) {
    car.shiftUpRpm = p.shiftUpRpm;
    car.engineTorque = p.engineTorque;
    car.finalDriveRatio = p.finalDriveRatio;
    car.topSpeed = p.topSpeed;
}

void hand_break::awake() {
    // The flags are static and would otherwise carry over what was switched on in the previous
    // scene.
    dashboard::reset_flags();
}

void hand_break::start() {
    once_light = true;
    once = true;
    check_belt = false;
    // 1 stands for the start tuning: the next press of the mode button chooses green.
    count = 1;
    // Without a tagged car or its controller the handle is not set here, which is why the methods
    // below test `player` before using it.
    if (auto* car = world().find_with_tag(scenes::player_tag)) {
        my_car = car->handle();
        if (auto* vc = car->get_component<eng::VehicleController>())
            player = vc->handle<eng::VehicleController>();
    }
    // The string is the name under which describe lists kill_engine; keep the two alike.
    invoke("kill_engine", kKillEngineDelay);
    // The horn is worked by volume alone: horn sets 1 and horn2 sets 0, and neither starts or
    // stops the source.
    if (auto* h = horn_source.get()) h->set_volume(0);
}

void hand_break::kill_engine() {
    if (auto* active = eng::VehicleController::active()) active->stopEngine();
    if (auto* car = player.get()) apply(*car, kStartTuning);
}

void hand_break::update() {
    auto* text = car_speed.get();
    auto* car = player.get();
    if (!text || !car) return;
    // The unit setting is read again only when the store was written since, and the text is built again
    // only when the number or the unit it shows changes, or something else wrote over it: every other
    // frame the write would change nothing.
    eng::PrefStore& prefs = world().prefs();
    if (!unit_read_ || prefs.stamp() != unit_stamp_) {
        // A missing key reads as 0, which is the mph setting.
        in_kmh_ = prefs.get_int(keys::kmh_mhp) != 0;
        unit_stamp_ = prefs.stamp(), unit_read_ = true;
    }
    // The conversion to mph comes before the rounding, so the shown figure is rounded only once.
    const int shown = rules::whole_speed(in_kmh_ ? car->speed : car->speed * kMphPerKmh);
    // shown_valid_ is false until a text has been built, so the initial values of the other fields
    // are not mistaken for something already shown.
    if (shown_valid_ && shown == shown_speed_ && in_kmh_ == shown_kmh_ && text->text == shown_) return;
    shown_ = std::to_string(shown) + (in_kmh_ ? " kmh" : " mph");
    shown_speed_ = shown, shown_kmh_ = in_kmh_, shown_valid_ = true;
    text->text = shown_;
}

void hand_break::play(const eng::ClipRef& clip) {
    if (auto* s = source.get(); s && clip) s->play_one_shot(clip);
}

void hand_break::set_sprite(const eng::Handle<eng::Image>& image, const eng::SpriteRef& sprite) {
    if (auto* i = image.get()) i->sprite = sprite;
}

// Fastening the belt at a standstill, or with no car found, is praised in every kind of run. Doing
// it on the move costs a mistake, but only in a judged run; in free drive or a race it passes
// without comment.
void hand_break::Check_SeatBelt() {
    check_belt = true;
    if (!belt_green.empty()) set_sprite(belt_btn, belt_green);
    play(seat_belt);
    auto* car = player.get();
    if (!car || rules::standing(car->speed)) {
        praise();
    } else if (rules::judged_run()) {
        count_mistake();
        scold();
    }
}

// May be called repeatedly: `once` limits a missing belt to one mistake and `once_light` limits
// the light check to one routine. The two parts are independent, so a driver without a belt at
// night gets both.
void hand_break::check_belt_car() {
    if (!rules::judged_run()) return;
    if (!check_belt && once) {
        count_mistake();
        once = false;
        scold();
        show(show_nobelt, true);
        invoke("remove", kMessageSeconds);
    }
    const int weather = level_manager::set_weather;
    if ((weather == kRainy || weather == kNight) && once_light) {
        once_light = false;
        start_routine(head_light_check());
    }
}

// Repeats until the low beam is on, and each failed look costs another mistake. Looks are
// kMessageSeconds + kLightRetryWait + kLightCheckWait apart after a failure. High beam alone does
// not pass, and neither does having no active car.
eng::Routine hand_break::head_light_check() {
    for (;;) {
        co_await eng::wait(kLightCheckWait);
        auto* car = eng::VehicleController::active();
        if (car && car->lowBeamOn) {
            show(head_light_on, true);
            // The routine ends here, so hiding the panel is left to a delayed call.
            invoke("remove_panel_", kMessageSeconds);
            co_return;
        }
        show(head_light_off, true);
        count_mistake();
        co_await eng::wait(kMessageSeconds);
        show(head_light_off, false);
        co_await eng::wait(kLightRetryWait);
    }
}

// The button latches: one press holds the brake and the next releases it. Picture, pedal and sound
// all follow is_pressing.
void hand_break::press_handbreak() {
    is_pressing = !is_pressing;
    set_sprite(hand_brake, is_pressing ? brake_green : brake_white);
    if (auto* car = player.get()) car->handBrake.held = is_pressing;
    play(is_pressing ? hand_break_sound : hand_break_release);
}

void hand_break::killOrStart_engine() {
    if (auto* car = eng::VehicleController::active()) car->toggleEngine();
}

void hand_break::horn() {
    if (auto* h = horn_source.get()) h->set_volume(1);
}
void hand_break::horn2() {
    if (auto* h = horn_source.get()) h->set_volume(0);
}

// Flashes the high beam until remove_cardiper. Neither the low beam nor dashboard::head_light is
// touched, so a flash earns nothing in the head-light lesson.
void hand_break::car_diper() {
    if (auto* car = eng::VehicleController::active()) car->highBeamOn = true;
    show_beam(true);
    if (auto* s = Sound_manager::instance.get()) s->diper_sound();
}

void hand_break::remove_cardiper() {
    if (auto* car = eng::VehicleController::active()) car->highBeamOn = false;
    show_beam(false);
}

// Steps through the drive modes, with `count` holding the next choice. From the start value 1, the
// presses give green (count 2), red (count 0), white (count 1), then green again.
void hand_break::car_behaviour() {
    const int old = count++;
    auto* car = player.get();
    switch (old) {
    case 1:
        if (car) apply(*car, kGreen);
        set_sprite(sports_btn, sports_green);
        break;
    case 2:
        if (car) apply(*car, kRed);
        set_sprite(sports_btn, sports_red);
        // Closes the cycle; left at 3, the next press would reach the default branch and change
        // nothing.
        count = 0;
        break;
    case 0:
        if (car) apply(*car, kWhite);
        set_sprite(sports_btn, sports_white);
        break;
    default:
        break;
    }
}

// Holds the accelerator down and makes the present speed the cap: at 62 km/h, topSpeed becomes 62
// and the car pulls against it. Refused at a standstill, where the cap would be about zero and the
// car could not move off.
void hand_break::cruse_control() {
    auto* car = player.get();
    if (!car || rules::standing(car->speed)) return;
    set_sprite(cruse_btn, cruse_green);
    car->accelerator.held = true;
    car->topSpeed = car->speed;
}

// Releases the pedal and lifts the cap by writing a whole preset. `count` is one step ahead of the
// mode in force, so 2 means green and 0 means red.
void hand_break::remove_cruse_control() {
    set_sprite(cruse_btn, cruse_white);
    auto* car = player.get();
    if (!car) return;
    car->accelerator.held = false;
    // The white preset is not restored: after it the count is 1 again, which means the start tuning.
    if (count == 1)
        apply(*car, kStartTuning);
    else if (count == 2)
        apply(*car, kGreen);
    else if (count == 0)
        apply(*car, kRed);
}

void hand_break::Reset_player() {
    if (auto* car = player.get()) car->reset_my_car();
    // Done even without a car, so a game halted through time_scale or muted runs on with sound
    // after a reset.
    world().time().time_scale = 1;
    world().set_listener_volume(1);
}

void hand_break::load_scene() {
    // Loads by position, so kGarageScene has to follow any reordering of the scene list.
    world().load_scene(kGarageScene);
}

// This and the next four each hide one panel and take no arguments, so they can be called by name
// after a delay, as check_belt_car does with this one.
void hand_break::remove() {
    show(show_nobelt, false);
}
void hand_break::remove2() {
    show(show_belt, false);
}
void hand_break::remove_panel() {
    show(head_light_freemode, false);
}
void hand_break::remove_panel_() {
    show(head_light_on, false);
}
void hand_break::remove_panel2() {
    show(head_light_off, false);
}

// Lists the fields and operations by name. The names kill_engine, remove and remove_panel_ are
// also used as strings in the delayed calls above, so a rename has to change both places.
void hand_break::describe(eng::Describe<hand_break>& d) {
    d.field("player", &hand_break::player)
        .field("my_car", &hand_break::my_car)
        .field("car_speed", &hand_break::car_speed)
        .field("check_belt", &hand_break::check_belt)
        .field("once", &hand_break::once)
        .field("once_light", &hand_break::once_light)
        .field("is_pressing", &hand_break::is_pressing)
        .field("count", &hand_break::count)
        .field("source", &hand_break::source)
        .field("seat_belt", &hand_break::seat_belt)
        .field("hand_break_sound", &hand_break::hand_break_sound)
        .field("hand_break_release", &hand_break::hand_break_release)
        .field("horn_source", &hand_break::horn_source)
        .field("vhc_handbreak", &hand_break::vhc_handbreak)
        .field("vhc_speed", &hand_break::vhc_speed)
        .field("hand_brake", &hand_break::hand_brake)
        .field("brake_white", &hand_break::brake_white)
        .field("brake_green", &hand_break::brake_green)
        .field("sports_btn", &hand_break::sports_btn)
        .field("sports_white", &hand_break::sports_white)
        .field("sports_green", &hand_break::sports_green)
        .field("sports_red", &hand_break::sports_red)
        .field("cruse_btn", &hand_break::cruse_btn)
        .field("cruse_white", &hand_break::cruse_white)
        .field("cruse_green", &hand_break::cruse_green)
        .field("belt_btn", &hand_break::belt_btn)
        .field("belt_white", &hand_break::belt_white)
        .field("belt_green", &hand_break::belt_green)
        .field("show_nobelt", &hand_break::show_nobelt)
        .field("head_light_on", &hand_break::head_light_on)
        .field("head_light_off", &hand_break::head_light_off)
        .field("show_belt", &hand_break::show_belt)
        .field("head_light_freemode", &hand_break::head_light_freemode)
        .op("kill_engine", &hand_break::kill_engine)
        .op("check_belt_car", &hand_break::check_belt_car)
        .op("Check_SeatBelt", &hand_break::Check_SeatBelt)
        .op("press_handbreak", &hand_break::press_handbreak)
        .op("killOrStart_engine", &hand_break::killOrStart_engine)
        .op("horn", &hand_break::horn)
        .op("horn2", &hand_break::horn2)
        .op("car_diper", &hand_break::car_diper)
        .op("remove_cardiper", &hand_break::remove_cardiper)
        .op("car_behaviour", &hand_break::car_behaviour)
        .op("cruse_control", &hand_break::cruse_control)
        .op("remove_cruse_control", &hand_break::remove_cruse_control)
        .op("Reset_player", &hand_break::Reset_player)
        .op("load_scene", &hand_break::load_scene)
        .op("remove", &hand_break::remove)
        .op("remove2", &hand_break::remove2)
        .op("remove_panel", &hand_break::remove_panel)
        .op("remove_panel_", &hand_break::remove_panel_)
        .op("remove_panel2", &hand_break::remove_panel2);
}
