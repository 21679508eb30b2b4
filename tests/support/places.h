// A place object set up as a scene file would: fields first, then switched on.
#pragma once
#include <string>

#include "platform/core/world.h"
#include "platform/roads/road_world.h"

namespace test {

inline eng::RoadWorld* add_place(eng::World& w, const std::string& place) {
    eng::Object* o = w.create_object(place);
    o->set_active(false);
    auto* rw = o->add_component<eng::RoadWorld>();
    rw->place = place;
    o->set_active(true);
    return rw;
}

} // namespace test
