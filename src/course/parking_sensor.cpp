#include "course/parking_sensor.h"

#include <cmath>
#include <cstdio>

#include "platform/core/world.h"
#include "platform/physics/physics.h"

void parking_sensor::start() {
    layerMask = static_cast<int>(eng::layer_mask({"My_Car"}));
}

void parking_sensor::update() {
    const eng::Vec3 from = object().position();
    eng::RaycastHit hit;
    if (eng::raycast(from, object().forward(), kReach, hit, static_cast<std::uint32_t>(layerMask)) &&
        hit.object) {
        last_hit = hit.object->handle();
        // Measured to the car's origin, not to the point the ray touched.
        const float d = eng::distance(from, hit.object->position());
        if (auto* t = distance_txt.get()) {
            // One decimal with ties away from zero (1.25 m reads 0.3); printf alone would round the
            // tie to even.
            const double shown = std::round(static_cast<double>(d - kShownOffset) * 10.0) / 10.0;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.1f", shown);
            t->text = buf;
        }
        if (auto* s = new_source.get()) s->set_volume(1.0f - d / kSilentAt);
    } else {
        last_hit.reset();
        if (auto* t = distance_txt.get()) t->text = "0";
        if (auto* s = new_source.get()) s->set_volume(0);
    }
}

void parking_sensor::describe(eng::Describe<parking_sensor>& d) {
    d.field("last_hit", &parking_sensor::last_hit)
        .field("distance_txt", &parking_sensor::distance_txt)
        .field("new_source", &parking_sensor::new_source);
}
