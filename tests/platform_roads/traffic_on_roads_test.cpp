#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/roads/road_world.h"
#include "platform/traffic/traffic_system.h"
#include "support/physics_world.h"

using namespace eng;

namespace {

// The learning ground as the gameplay scene holds it, with one traffic group driving its lanes. The
// group starts before the place is switched on, as in the scene, where the controller switches the
// environment on in its own start step.
struct RoadTraffic {
    test::PhysicsTestWorld w;
    int saved = TrafficSystem::vehicle_count;
    TrafficGroup* group = nullptr;
    RoadWorld* place = nullptr;
    explicit RoadTraffic(int count) {
        TrafficSystem::vehicle_count = count;
        w.load(R"({"objects": [
          {"name": "ground", "id": "ground", "active": false, "components": {"RoadWorld": {"place": "learning_ground"}}},
          {"name": "traffic", "components": {"TrafficGroup": {"road_world": "@ground"}}}
        ]})");
        group = w->find_by_name("traffic")->get_component<TrafficGroup>();
        Object* ground = group->road_world.get();
        w->run_frames(2);
        ground->set_active(true);
        place = ground->get_component<RoadWorld>();
        w->run_frames(2);
    }
    ~RoadTraffic() { TrafficSystem::vehicle_count = saved; }
    std::vector<TrafficCar*> cars() const {
        std::vector<TrafficCar*> out;
        for (auto& h : group->cars())
            if (h) out.push_back(h->get_component<TrafficCar>());
        return out;
    }
};

} // namespace

TEST(TrafficOnRoads, SpawnsTheSettingsCountOnTheLanesOnceThePlaceIsOn) {
    for (int count : {3, 6, 10}) {
        RoadTraffic t(count);
        ASSERT_TRUE(t.place->loaded());
        EXPECT_EQ(t.group->cars().size(), std::size_t(count));
        for (TrafficCar* c : t.cars()) {
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->network, t.place->network());
        }
    }
}

TEST(TrafficOnRoads, CarsTurnAtJunctionsHaltAtStopLinesAndStayOnTheirLanes) {
    RoadTraffic t(6);
    const auto& lanes = t.place->network()->traffic_lanes();
    std::set<TrafficCar*> waited;
    for (int i = 0; i < 120 * 5; ++i) {
        t.w->run_for(0.2f);
        for (TrafficCar* c : t.cars()) {
            if (c->waiting_at_stop_line()) {
                waited.insert(c);
                EXPECT_LT(c->current_speed(), 0.01f);
                EXPECT_GE(lanes[c->network_lane].stop_at, 0);
            }
            // The car stands on its lane's line (height included), never beside it, and faces the way
            // the stretch it is on runs (a little behind on a bend, where it turns toward each new one).
            const auto& pts = lanes[c->network_lane].points;
            float best = 1e9f;
            Vec3 heading{};
            for (std::size_t k = 1; k < pts.size(); ++k) {
                Vec3 a = pts[k - 1], b = pts[k], p = c->object().position();
                Vec3 ab = b - a;
                float u = std::clamp(dot(p - a, ab) / std::max(1e-6f, ab.length_sq()), 0.0f, 1.0f);
                const float d = distance(p, a + ab * u);
                if (d < best) best = d, heading = ab.normalized();
            }
            ASSERT_LT(best, 0.05f) << c->object().name() << " left its lane";
            EXPECT_GT(dot(c->object().forward(), heading), std::cos(0.5f))
                << c->object().name() << " does not face along its lane";
        }
    }
    for (TrafficCar* c : t.cars())
        EXPECT_GE(c->lanes_driven(), 3) << c->object().name() << " did not get through junctions";
    EXPECT_FALSE(waited.empty()) << "no car halted at a stop line in two minutes";
}

TEST(TrafficOnRoads, SwitchingTheGroupOffTakesItsCarsAway) {
    RoadTraffic t(3);
    ASSERT_EQ(t.group->cars().size(), 3u);
    t.group->object().set_active(false);
    t.w->run_frames(1);
    EXPECT_TRUE(t.group->cars().empty());
    t.group->object().set_active(true);
    t.w->run_frames(2);
    EXPECT_EQ(t.group->cars().size(), 3u);
}

// A group whose cars were taken off brings them back as soon as it can: at once with its place on, or
// once the place is switched on again.
TEST(TrafficOnRoads, CarsTakenOffComeBackOnceThePlaceIsOn) {
    struct Case {
        const char* what;
        bool by_switching_off; // the group switched off and on, else its cars removed by call
        bool place_off;        // the place switched off meanwhile, and on again later
    };
    for (const Case& c :
         {Case{"removed", false, false}, Case{"removed, place off", false, true},
          Case{"switched off and on", true, false}, Case{"switched off and on, place off", true, true}}) {
        SCOPED_TRACE(c.what);
        RoadTraffic t(3);
        ASSERT_EQ(t.group->cars().size(), 3u);
        t.w->run_frames(30); // long after the spawn
        Object& place = t.place->object();
        if (c.place_off) place.set_active(false);
        if (c.by_switching_off) {
            t.group->object().set_active(false);
            t.w->run_frames(1);
            t.group->object().set_active(true);
        } else {
            t.group->remove_cars();
        }
        t.w->run_frames(5);
        if (c.place_off) {
            EXPECT_TRUE(t.group->cars().empty());
            place.set_active(true);
            t.w->run_frames(2);
        }
        EXPECT_EQ(t.group->cars().size(), 3u);
    }
}

// A group waiting for its place is not looked at again until something came of a place: whatever brings
// its place on must still bring its cars, at once.
TEST(TrafficOnRoads, AWaitingGroupGetsItsCarsWhateverBringsItsPlaceOn) {
    enum class Way { place_switched_on, handed_a_place_already_on, place_on_with_its_road_world_off };
    for (Way way :
         {Way::place_switched_on, Way::handed_a_place_already_on, Way::place_on_with_its_road_world_off}) {
        SCOPED_TRACE(int(way));
        const int saved = TrafficSystem::vehicle_count;
        TrafficSystem::vehicle_count = 3;
        test::PhysicsTestWorld w;
        w.load(R"({"objects": [
          {"name": "ground", "id": "ground", "active": false, "components": {"RoadWorld": {"place": "learning_ground"}}},
          {"name": "other", "id": "other", "active": false, "components": {"RoadWorld": {"place": "learning_ground"}}},
          {"name": "traffic", "components": {"TrafficGroup": {"road_world": "@ground"}}}
        ]})");
        auto* group = w->find_by_name("traffic")->get_component<TrafficGroup>();
        auto root = [&](std::string_view name) -> Object* { // switched off: not found by name
            for (Object* o : w->roots())
                if (o->name() == name) return o;
            return nullptr;
        };
        Object* ground = root("ground");
        Object* other = root("other");
        ASSERT_TRUE(ground && other);
        w->run_frames(3);
        if (way != Way::place_switched_on) {
            // Another place loaded and left on, or loaded, switched off and its RoadWorld switched off.
            other->set_active(true);
            w->run_frames(2);
            if (way == Way::place_on_with_its_road_world_off) {
                other->set_active(false);
                other->get_component<RoadWorld>()->set_enabled(false);
            }
            group->road_world = other->handle();
        }
        w->run_frames(3);
        EXPECT_EQ(group->cars().size(), way == Way::handed_a_place_already_on ? 3u : 0u);
        if (way == Way::place_switched_on) ground->set_active(true);
        if (way == Way::place_on_with_its_road_world_off) other->set_active(true);
        w->run_frames(2);
        EXPECT_EQ(group->cars().size(), 3u);
        TrafficSystem::vehicle_count = saved;
    }
}
