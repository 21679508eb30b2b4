#include "vehicle/pre_drive_check.h"

#include <cmath>

#include "gameplay/Timer.h"
#include "gameplay/rules.h"

void pre_drive_check::update() {
    // Once fired it has nothing more to watch.
    if (fired) return rest_update();
    if (!own_car_)
        if (auto* found = object().get_component_in_parent<eng::VehicleController>())
            own_car_ = found->handle<eng::VehicleController>();
    auto* car = own_car_.get();
    if (!car) car = eng::VehicleController::active();
    // The clock runs from the end of the intro. Moving off is the engine driving the car along: neither
    // the drop onto the wheels at the spawn nor a push counts.
    if (!car || !Timer::timerIsRunning || !car->driven()) return;
    const float along_kmh = std::fabs(car->forward_speed()) * eng::VehicleController::kKmhPerMs;
    if (rules::whole_speed(along_kmh) <= kMovingKmh) return;
    fired = true;
    auto bindings = on_drive_off;
    for (auto& b : bindings)
        eng::call_binding(b);
}

void pre_drive_check::describe(eng::Describe<pre_drive_check>& d) {
    d.field("on_drive_off", &pre_drive_check::on_drive_off).field("fired", &pre_drive_check::fired);
}
