/*
 * Writes a line about the player's car to the device log at a set interval of game time. The frame
 * loop calls tick, which returns early until a line is due and then logs what describe reads from
 * the world.
 */
#include "app/trace.h"

#include <cmath>
#include <cstdio>

#include "data/keys.h"
#include "data/scenes.h"
#include "gameplay/gameManager.h"
#include "platform/base/log.h"
#include "platform/core/world.h"
#include "platform/prefs/prefs.h"
#include "platform/vehicle/vehicle_controller.h"
#include "vehicle/hand_break.h"

void CarTrace::set_interval(float seconds) {
    interval_ = seconds > 0 ? seconds : 0;
    // Makes the next tick write a line at once instead of waiting out the old interval.
    next_ = 0;
}

void CarTrace::tick(eng::World& world) {
    if (interval_ <= 0) return;
    const double now = world.time().time;
    // The small margin lets a time that rounding left just short of the mark count as due.
    if (now + 1e-9 < next_) return;
    next_ = now + interval_;
    const std::string line = describe(world);
    if (!line.empty()) eng::log_line(line);
}

std::string CarTrace::describe(eng::World& world) {
    eng::Object* car = world.find_with_tag(scenes::player_tag);
    eng::VehicleController* vc = car ? car->get_component<eng::VehicleController>() : nullptr;
    if (!vc) return {};
    const eng::Vec3 p = car->position();
    const eng::Vec3 f = car->forward();
    // Compass heading: 0 along +z, 90 along +x.
    float heading = std::atan2(f.x, f.z) * 57.29578f;
    // atan2 gives -180 to 180; a car facing -x comes out as -90 and is shown as 270.
    if (heading < 0) heading += 360;
    const char* lights = vc->highBeamOn ? "high" : vc->lowBeamOn ? "low" : "off";
    std::string belt = "-";
    if (auto* cockpit = world.find_component<hand_break>()) belt = cockpit->check_belt ? "on" : "off";
    std::string mistakes = "-";
    if (gameManager* gm = gameManager::instance.get())
        mistakes = std::to_string(gm->mistakes) + "/" + std::to_string(gm->totalMistakes);
    char text[320];
    std::snprintf(text, sizeof text,
                  "trace t=%.2f pos=(%.1f, %.1f, %.1f) heading=%.0f speed=%.1f km/h gear=%s lights=%s belt=%s "
                  "mistakes=%s credit=%d",
                  world.time().time, p.x, p.y, p.z, heading, vc->speed, vc->gear_letter(), lights, belt.c_str(),
                  mistakes.c_str(), world.prefs().get_int(keys::credit));
    return text;
}
