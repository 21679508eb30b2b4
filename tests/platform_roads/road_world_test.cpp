#include "platform/roads/road_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "build_paths.h"
#include "platform/base/log.h"
#include "platform/core/describe.h"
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

// A chunk's detail is on while the eye is within the place's detail distance of the chunk's bounding
// sphere. Each look measures again only the chunks the eye could have come to or left since; after every
// hop of a drive across the city, long and short, there and back, the chunks in detail are those the
// bounds in the place's file give.
TEST(RoadWorld, ChunksInDetailFollowTheEyeAsTheirBoundsSay) {
    std::ifstream in(std::filesystem::path(DS_GENERATED_DIR) / "worlds" / "city.world.json");
    const Json doc = Json::parse(in);
    const float lod = doc.value("lod_distance", 90.0f);
    struct Bounds {
        Vec3 centre;
        float radius;
    };
    std::map<std::string, Bounds> bounds;
    for (const Json& c : doc["chunks"]) {
        Vec3 lo{c["min"][0].get<float>(), c["min"][1].get<float>(), c["min"][2].get<float>()};
        Vec3 hi{c["max"][0].get<float>(), c["max"][1].get<float>(), c["max"][2].get<float>()};
        bounds["chunk " + c.value("id", "")] = {(lo + hi) * 0.5f, distance(lo, hi) * 0.5f};
    }

    test::PhysicsTestWorld w;
    Object* eye = w->create_object("eye");
    eye->add_component<Camera>();
    RoadWorld* rw = add_place(*w.world, "city");
    w->run_frames(1);
    ASSERT_TRUE(rw->loaded());
    ASSERT_GT(bounds.size(), 20u);

    const Vec3 a = bounds.begin()->second.centre, b = bounds.rbegin()->second.centre;
    int hops = 0, switched = 0, before = rw->chunks_in_detail();
    for (float u : {0.0f, 0.02f, 0.021f, 0.1f, 0.35f, 0.36f, 0.8f, 1.0f, 0.6f, 0.59f, 0.2f, 0.0f, 0.5f}) {
        eye->set_position(lerp(a, b, u) + Vec3{0, 1.5f, 0});
        w->run_frames(15); // a look every 15 frames
        int in_detail = 0;
        for (Object* chunk : rw->object().children()) {
            auto it = bounds.find(chunk->name());
            Object* detail = chunk->find_child("detail");
            if (it == bounds.end() || !detail) continue;
            const bool want = distance(it->second.centre, eye->position()) - it->second.radius < lod;
            EXPECT_EQ(detail->active_self(), want) << chunk->name() << " with the eye at " << u;
            in_detail += want;
        }
        EXPECT_EQ(rw->chunks_in_detail(), in_detail) << u;
        switched += in_detail != before;
        before = in_detail;
        ++hops;
    }
    EXPECT_GT(switched, hops / 2); // the drive does bring chunks in and out of detail
}
