/*
 * Gives the bays their shared steps: finding the player's car, emptying the bar and filling it.
 * fill_value adds up over the calls of fill_bar() until restart_bar() sets it back to zero.
 */
#include "course/parking_bay.h"

#include "gameplay/rules.h"

void parking_bay::find_player_car() {
    if (auto* car = world().find_with_tag(scenes::player_tag))
        if (auto* vc = car->get_component<eng::VehicleController>())
            player = vc->handle<eng::VehicleController>();
}

void parking_bay::restart_bar(bool visible) {
    fill_value = 0;
    if (auto* f = fill_parking.get()) f->set_fill_amount(0);
    rules::show(fill_parent, visible);
}

bool parking_bay::fill_bar(float rate) {
    fill_value += world().time().fixed_delta * rate;
    auto* bar = fill_parking.get();
    if (bar) bar->set_fill_amount(fill_value);
    // The image's own amount decides when there is an image, otherwise fill_value, so a bay
    // without one can still fill.
    return (bar ? bar->fill_amount() : fill_value) >= 1.0f;
}
