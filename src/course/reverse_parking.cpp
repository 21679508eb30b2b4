/*
 * Wins the level once the car's rear has stood in the bay long enough. The rear entering arms the
 * bay through `once` and shows an empty bar; each physics step with the car standing then adds to
 * it. The rear leaving hides the bar and brings the guide arrow back. start() has to find the car,
 * since without it the stay handler returns before filling.
 */
#include "course/reverse_parking.h"

#include "gameplay/rules.h"

void reverse_parking::start() {
    once = false;
    find_player_car();
    invoke("find_arrow", kArrowDelay);
}

void reverse_parking::find_arrow() {
    if (auto* a = world().find_with_tag("guide_arrow")) arrow = a->handle();
}

void reverse_parking::on_trigger_enter(eng::Object& other) {
    if (other.compare_tag("Player_back")) {
        once = true;
        restart_bar(true);
        rules::show(arrow, false);
    }
    if (other.compare_tag("Player_front")) start_routine(warning());
}

eng::Routine reverse_parking::warning() {
    rules::show(minus_reverse, true);
    co_await eng::wait(kWarningSeconds);
    rules::show(minus_reverse, false);
    rules::show(Warning_panel, false);
}

void reverse_parking::on_trigger_stay(eng::Object& other) {
    // `once` drops after the win and only the rear entering raises it again, so a car that stays
    // on does not win twice.
    if (!other.compare_tag("Player_back") || !once) return;
    auto* car = player.get();
    if (!car || !rules::standing(car->speed)) return;
    // At 0.27 bar per second the bar takes about 3.7 s. Moving inside the bay only pauses it; what
    // empties it is the rear entering or leaving.
    if (fill_bar(kFillRate)) {
        rules::win();
        once = false;
    }
}

void reverse_parking::on_trigger_exit(eng::Object& other) {
    if (!other.compare_tag("Player_back")) return;
    restart_bar(false);
    rules::show(arrow, true);
}

void reverse_parking::remove_panel() {
    rules::show(Warning_panel, false);
}

void reverse_parking::describe(eng::Describe<reverse_parking>& d) {
    d.field<eng::Handle<eng::VehicleController>>("player", &reverse_parking::player)
        .field("Warning_panel", &reverse_parking::Warning_panel)
        .field("once", &reverse_parking::once)
        .field("minus_reverse", &reverse_parking::minus_reverse)
        .field<float>("fill_value", &reverse_parking::fill_value)
        .field<eng::Handle<eng::Object>>("fill_parent", &reverse_parking::fill_parent)
        .field<eng::Handle<eng::Image>>("fill_parking", &reverse_parking::fill_parking)
        .field("arrow", &reverse_parking::arrow)
        .op("find_arrow", &reverse_parking::find_arrow)
        .op("remove_panel", &reverse_parking::remove_panel);
}
