// A small gameplay scene for the rule tests: the real gameplay controller and sound manager with the
// panels the rules show, and a player's car whose speed and steering the test sets. The car is a
// kinematic body with a box collider, so zones see it through real trigger reports when it is moved.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/keys.h"
#include "gameplay/Sound_manager.h"
#include "gameplay/gameManager.h"
#include "menus/level_manager.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/vehicle/vehicle_controller.h"
#include "support/physics_world.h"
#include "vehicle/dashboard.h"

namespace course_test {

// The player's car with its speed and steering held at what the test writes.
struct HeldCar : eng::VehicleController {
    void fixed_update() override {}
    void update() override {}
};

inline const char* kClips[] = {"praise", "penalty",  "tick",      "win", "lose",
                               "belt",   "brake_on", "brake_off", "beep"};

// Panels of the gameplay controller, all hidden at the start.
inline const char* kManagerScene = R"({"objects": [
  {"name": "GameManager", "components": {
     "gameManager": {"indicator_good": "@good", "indicator_bad": "@bad", "speed_limit": "@speedPanel",
                     "loose_panel": "@lose", "win_panel": "@win"},
     "AudioSource": {}},
   "children": [
     {"name": "good", "id": "good", "active": false},
     {"name": "bad", "id": "bad", "active": false},
     {"name": "speedPanel", "id": "speedPanel", "active": false},
     {"name": "lose", "id": "lose", "active": false},
     {"name": "win", "id": "win", "active": false},
     {"name": "beam", "id": "beam", "tag": "head_light"}
   ]},
  {"name": "Sounds", "id": "sfx", "components": {
     "AudioSource": {},
     "Sound_manager": {"source": "@sfx", "increasePoint_sound": "praise", "decreasePoint_sound": "penalty",
                       "tick_light": "tick", "win_clip": "win", "loose_clip": "lose"}}}
]})";

struct RunChoice {
    bool career = true, free = false, race = false, learn = false;
    int weather = 0;
};

class CourseWorld : public ::testing::Test {
protected:
    test::PhysicsTestWorld tw;
    eng::Object* car = nullptr;
    HeldCar* vc = nullptr;

    // Selects the run before anything starts, as the level menu would.
    void select(const RunChoice& run) {
        level_manager::ResetLevels();
        level_manager::carrier_mode = run.career;
        level_manager::free_mode = run.free;
        level_manager::check_racemode = run.race;
        level_manager::learn_env = run.learn;
        if (run.career) level_manager::city = 1;
        if (run.free) level_manager::city_free = 1;
        if (run.race) level_manager::city_race = 1;
        level_manager::set_weather = run.weather;
    }

    void SetUp() override { select({}); }

    // Builds the manager scene, the car and then the test's own objects.
    void build(const std::string& objects_json = "", eng::Vec3 car_at = {0, 0, -50}) {
        for (const char* name : kClips)
            tw->add_clip(std::make_shared<eng::AudioClip>(eng::AudioClip{name, 44100, {0, 0}}));
        tw.load(kManagerScene);
        car = tw->create_object("Car");
        car->set_tag("my_Player");
        car->set_layer(tw->layer_index("My_Car"));
        car->set_position(car_at);
        auto* rb = car->add_component<eng::RigidBody>();
        rb->is_kinematic = true;
        rb->use_gravity = false;
        car->add_component<eng::BoxCollider>()->size = {1.8f, 1.2f, 4.0f};
        vc = car->add_component<HeldCar>();
        if (!objects_json.empty()) tw.load(objects_json);
        tw->run_frames(1);
    }

    // A child collider of the car with a tag ("wheels", "Player_back", "Player_front").
    eng::Object* add_part(const std::string& tag, eng::Vec3 local, eng::Vec3 size = {0.4f, 0.4f, 0.4f}) {
        auto* part = tw->create_object(tag, car);
        part->set_tag(tag);
        part->set_local_position(local);
        part->add_component<eng::BoxCollider>()->size = size;
        return part;
    }

    gameManager& gm() { return *gameManager::instance.get(); }
    int mistakes() { return gm().mistakes; }
    bool lost() { return shown("lose"); }
    bool won() { return gm()._winGame; }
    eng::Object* find(const char* name) const {
        // find_by_name only sees active objects; hidden panels are looked up through the roots.
        for (auto* r : tw->roots())
            if (auto* o = search(r, name)) return o;
        return nullptr;
    }
    static eng::Object* search(eng::Object* o, const char* name) {
        if (o->name() == name) return o;
        for (auto* c : o->children())
            if (auto* f = search(c, name)) return f;
        return nullptr;
    }
    bool shown(const char* name) const {
        auto* o = find(name);
        return o && o->active_self();
    }
    int credit() { return tw->prefs().get_int(keys::credit); }
    void set_credit(int c) { tw->prefs().set_int(keys::credit, c); }
    int sounds(const char* clip) { return tw.audio().starts_of(clip); }
    float now() const { return static_cast<float>(tw->time().time); }
    // Runs whole frames until `seconds` more of game time have passed.
    void run(float seconds) { tw->run_for(seconds); }
    // Runs frames until `done` holds or `limit` seconds passed; returns the game time it took.
    template <class F> float run_until(F done, float limit) {
        const float t0 = now();
        while (!done() && now() - t0 < limit)
            tw->run_frames(1);
        return now() - t0;
    }
    void place_car(eng::Vec3 p) { car->set_position(p); }
};

} // namespace course_test
