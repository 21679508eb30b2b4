#include "platform/roads/road_world.h"

#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/core/render.h"
#include "support/physics_world.h"
#include "support/places.h"

using namespace eng;

namespace {

using test::add_place;

} // namespace

// Every place the game switches on builds from its generated files: chunks, static colliders under the
// roads, and a car put on a lane comes to rest on the asphalt (not under it, not floating).
TEST(RoadWorld, EveryPlaceLoadsAndCarriesACarOnItsRoad) {
    for (const char* place :
         {"city", "jungle", "desert", "city_track", "jungle_track", "desert_track", "learning_ground"}) {
        SCOPED_TRACE(place);
        test::PhysicsTestWorld w;
        RoadWorld* rw = add_place(*w.world, place);
        w->run_for(0.1f);
        ASSERT_TRUE(rw->loaded());
        ASSERT_NE(rw->network(), nullptr);
        EXPECT_GT(rw->chunk_count(), 0);
        EXPECT_FALSE(rw->minimap_shapes().empty());

        // The first traffic lane's middle: a ray from above meets the road surface at the lane's height.
        const auto& lane = rw->network()->traffic_lanes().front();
        Vec3 p = lane.points[lane.points.size() / 2];
        RaycastQuery q;
        q.origin = p + Vec3{0, 20, 0};
        q.direction = {0, -1, 0};
        q.max_distance = 40;
        RaycastHit hit;
        ASSERT_TRUE(eng::raycast(q, hit)) << "nothing under " << p.x << ", " << p.z;
        EXPECT_NEAR(hit.point.y, p.y, 0.2f) << "at " << p.x << ", " << p.z;

        Object* car = w.player_car(p + Vec3{0, 1.0f, 0});
        w->run_for(2.0f);
        EXPECT_NEAR(car->position().y, p.y + 0.5f, 0.6f);
    }
}

TEST(RoadWorld, AMissingPlaceIsLoggedAndLeavesTheObjectEmpty) {
    test::TestWorld w;
    RoadWorld* rw = add_place(*w.world, "atlantis");
    w->run_for(0.05f);
    EXPECT_FALSE(rw->loaded());
    EXPECT_EQ(rw->chunk_count(), 0);
}

TEST(RoadWorld, LampsGlowOnlyWithoutSunAndSignsFollowTheSpeedUnit) {
    test::PhysicsTestWorld w;
    Object* sun = w->create_object("sun");
    sun->add_component<Light>()->kind = Light::Directional;
    RoadWorld* rw = add_place(*w.world, "city");
    w->run_for(0.5f);
    ASSERT_TRUE(rw->loaded());
    EXPECT_FALSE(rw->night());
    EXPECT_FALSE(rw->lamps().empty());
    auto glowing = [&] {
        int n = 0;
        for (MeshRenderer* m : w->find_components<MeshRenderer>())
            n += m->mesh.find("/glow") != std::string::npos;
        return n;
    };
    auto lit = [&] {
        int n = 0;
        for (Light* l : w->find_components<Light>())
            n += l->kind == Light::Point;
        return n;
    };
    EXPECT_EQ(glowing(), 0);
    EXPECT_EQ(lit(), 0);
    sun->set_active(false);
    w->run_for(0.5f);
    EXPECT_TRUE(rw->night());
    EXPECT_GT(glowing(), 0);
    EXPECT_EQ(lit(), rw->night_lights);

    auto faces = [&](const char* unit) {
        int n = 0;
        for (MeshRenderer* m : w->find_components<MeshRenderer>())
            n += m->mesh.size() > 4 && m->mesh.substr(m->mesh.size() - 4) == std::string("/") + unit;
        return n;
    };
    EXPECT_GT(faces("kmh"), 0);
    EXPECT_EQ(faces("mph"), 0);
    rw->speed_in_mph = true;
    w->run_for(0.5f);
    EXPECT_EQ(faces("kmh"), 0);
    EXPECT_GT(faces("mph"), 0);
}
