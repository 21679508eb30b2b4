// Geometry and settings the renderer relies on: primitives, matrices of the left-handed world, our
// model files, materials and quality profiles.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "build_paths.h"
#include "platform/core/services.h"
#include "platform/render/mesh.h"
#include "platform/render/renderer.h"
#include "support/test_world.h"

namespace {

using eng::Mat4;
using eng::Vec3;

void expect_near(Vec3 a, Vec3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

struct PrimitiveCase {
    const char* name;
    Vec3 min, max;
};

TEST(Primitives, HaveTheirSizesValidIndicesAndOutwardNormals) {
    const PrimitiveCase cases[] = {
        {"box", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {"plane", {-5, 0, -5}, {5, 0, 5}},
        {"cylinder", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
        {"sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {"quad", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        eng::MeshData m = eng::make_primitive(c.name);
        ASSERT_FALSE(m.indices.empty());
        EXPECT_EQ(m.indices.size() % 3, 0u);
        for (auto i : m.indices)
            ASSERT_LT(i, m.vertices.size());
        expect_near(m.bounds_min, c.min, 1e-3f);
        expect_near(m.bounds_max, c.max, 1e-3f);
        // Every face's normal points away from the centre (or along it for flat shapes).
        for (auto& v : m.vertices) {
            Vec3 p{v.px, v.py, v.pz}, n{v.nx, v.ny, v.nz};
            EXPECT_NEAR(n.length(), 1.0f, 1e-3f);
            if (std::string(c.name) != "plane" && std::string(c.name) != "quad") {
                EXPECT_GE(eng::dot(p, n), -1e-4f);
            }
        }
    }
    EXPECT_TRUE(eng::make_primitive("teapot").vertices.empty());
}

TEST(Matrices, ViewAndPerspectiveFollowTheLeftHandedYUpWorld) {
    // A camera at (0, 2, -10) looking along +Z sees a point straight ahead in the screen centre.
    Mat4 view = Mat4::view({0, 2, -10}, eng::Quat::identity());
    expect_near(view.transform_point({0, 2, 0}), {0, 0, 10});
    expect_near(view.transform_point({1, 2, -10}), {1, 0, 0}); // +X is the camera's right
    Mat4 proj = Mat4::perspective(60, 16.0f / 9, 0.5f, 100);
    EXPECT_NEAR(proj.transform_point({0, 0, 0.5f}).z, -1, 1e-4f);
    EXPECT_NEAR(proj.transform_point({0, 0, 100}).z, 1, 1e-4f);
    EXPECT_GT(proj.transform_point({1, 0, 10}).x, 0); // right stays right on screen
    // Turned 90 degrees about Y the camera looks along +X.
    Mat4 turned = Mat4::view({0, 0, 0}, eng::Quat::euler(0, 90, 0));
    EXPECT_NEAR(turned.transform_point({5, 0, 0}).z, 5, 1e-4f);
}

// What the camera and the sun's box cannot see is left out of a frame, so the cull must never drop a
// sphere that pokes into the view, and must drop one wholly behind, beside or beyond it.
TEST(Frustum, KeepsWhatPokesIntoTheViewAndDropsWhatIsWhollyOutside) {
    // Eye at the origin looking along +Z, 90 degrees vertical on a square picture, 1 to 100 m.
    const auto view =
        eng::Frustum::from(Mat4::perspective(90, 1, 1, 100) * Mat4::view({}, eng::Quat::identity()));
    struct Case {
        const char* what;
        Vec3 centre;
        float radius;
        bool seen;
    } cases[] = {
        {"straight ahead", {0, 0, 50}, 1, true},
        {"behind the eye", {0, 0, -5}, 1, false},
        {"behind but big enough to reach round", {0, 0, -5}, 6, true},
        {"far left, outside the 45 degree edge", {-30, 0, 10}, 2, false},
        {"left edge, half in", {-10, 0, 10}, 2, true},
        {"above the top edge", {0, 30, 10}, 2, false},
        {"beyond the far plane", {0, 0, 110}, 5, false},
        {"straddling the far plane", {0, 0, 103}, 5, true},
        {"between eye and near plane", {0, 0, 0.5f}, 0.2f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view.sees(c.centre, c.radius), c.seen) << c.what;
    // The sun's box is an orthographic one: its sides are parallel.
    const auto box = eng::Frustum::from(Mat4::orthographic(10, 10, 0.5f, 600) *
                                        Mat4::view({0, 300, 0}, eng::Quat::euler(90, 0, 0)));
    EXPECT_TRUE(box.sees({9, 0, 9}, 0.5f));
    EXPECT_TRUE(box.sees({11, 0, 0}, 1.5f));
    EXPECT_FALSE(box.sees({12, 0, 0}, 1.5f));
    EXPECT_FALSE(box.sees({0, 0, -12}, 1.5f));
}

TEST(Matrices, InverseUndoesATransform) {
    Mat4 m = Mat4::trs({3, -2, 7}, eng::Quat::euler(10, 40, -25), {2, 0.5f, 3});
    Mat4 i = eng::inverse(m);
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{1, 2, 3}, Vec3{-4, 0.5f, 9}})
        expect_near(i.transform_point(m.transform_point(p)), p, 1e-3f);
}

TEST(Models, PartsAreJoinedWithTheirPlacesAndColours) {
    auto doc = eng::Json::parse(R"({"parts": [
        {"mesh": "box", "position": [0, 1, 0], "scale": [2, 1, 4], "color": "#ff0000"},
        {"mesh": "cylinder", "position": [1, 0.3, 1], "rotation": [0, 0, 90], "scale": [0.6, 0.1, 0.6]}]})");
    std::string error;
    auto m = eng::parse_model(doc, error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->vertices.size(),
              eng::make_primitive("box").vertices.size() + eng::make_primitive("cylinder").vertices.size());
    EXPECT_NEAR(m->bounds_max.z, 2, 1e-3f);
    EXPECT_NEAR(m->vertices.front().r, 1, 1e-3f);
    EXPECT_NEAR(m->vertices.front().g, 0, 1e-3f);
    // The cylinder turned on its side is an axle along X: 0.1 × 2 m wide, 0.6 m across.
    EXPECT_NEAR(m->bounds_max.x, 1.1f, 1e-3f);
}

TEST(Models, BrokenDocumentsNameTheFaultyPart) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({})", "/parts"},
        {R"({"parts": []})", "/parts"},
        {R"({"parts": [{"mesh": "teapot"}]})", "/parts/0/mesh"},
        {R"({"parts": [{"mesh": "box"}, {"mesh": "box", "position": [1, 2]}]})", "/parts/1"},
        {R"({"parts": [{"mesh": "box", "color": "red"}]})", "/parts/0/color"},
    };
    for (auto& [text, where] : cases) {
        std::string error;
        EXPECT_FALSE(eng::parse_model(eng::Json::parse(text), error)) << text;
        EXPECT_NE(error.find(where), std::string::npos) << text << " -> " << error;
    }
}

TEST(Materials, ShippedFileHasTheSkiesAndGroundsAndEveryTextureExists) {
    std::ifstream in(std::string(DS_SOURCE_DIR) + "/content/materials.json");
    auto doc = eng::Json::parse(in, nullptr, false);
    ASSERT_FALSE(doc.is_discarded());
    std::vector<std::string> errors;
    auto mats = eng::parse_materials(doc, errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    std::set<std::string> names;
    for (auto& [n, m] : mats) {
        names.insert(n);
        if (!m.texture.empty()) {
            EXPECT_TRUE(
                std::filesystem::exists(std::string(DS_SOURCE_DIR) + "/content/textures/" + m.texture))
                << n;
        }
    }
    for (const char* need : {"day_skybox", "night_skybox", "asphalt", "grass"})
        EXPECT_TRUE(names.count(need)) << need;
}

TEST(Materials, WrongFieldsAreReportedAndTheRestKept) {
    auto doc = eng::Json::parse(R"({"materials": {"a": {"color": "#102030", "tiling": [2, 3]},
        "b": {"color": 5}, "c": {"texture": 1, "unlit": "yes"}, "d": 3}})");
    std::vector<std::string> errors;
    auto mats = eng::parse_materials(doc, errors);
    ASSERT_EQ(mats.size(), 3u);
    EXPECT_NEAR(mats[0].second.color.g, 0x20 / 255.0f, 1e-4f);
    EXPECT_EQ(mats[0].second.tiling.y, 3);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_NE(errors[0].find("/materials/b/color"), std::string::npos);
    EXPECT_NE(errors[3].find("/materials/d"), std::string::npos);
}

TEST(Quality, HigherLevelsNeverDrawLessOrCoarser) {
    for (int level = 1; level < eng::Quality::kLevels; ++level) {
        SCOPED_TRACE(level);
        auto lo = eng::quality_profile(level - 1), hi = eng::quality_profile(level);
        EXPECT_GE(hi.draw_distance, lo.draw_distance);
        EXPECT_GE(hi.resolution_scale, lo.resolution_scale);
        EXPECT_GE(hi.shadow_map, lo.shadow_map);
        EXPECT_GE(hi.shadow_range, lo.shadow_range);
        EXPECT_GE(hi.rain_fraction, lo.rain_fraction);
        EXPECT_GT(hi.traffic_distance, lo.traffic_distance);
        EXPECT_GE(hi.shadow_taps, lo.shadow_taps);
        EXPECT_GE(hi.fine_sky, lo.fine_sky);
        EXPECT_GE(hi.pixel_light, lo.pixel_light);
        // Each level is a preset of its own: something is drawn farther or finer than below it.
        EXPECT_TRUE(hi.draw_distance > lo.draw_distance || hi.shadow_map > lo.shadow_map ||
                    hi.shadow_range > lo.shadow_range || hi.resolution_scale > lo.resolution_scale);
    }
    EXPECT_EQ(eng::quality_profile(0).shadow_map, 0); // the lowest level draws no shadows
    for (int level = 1; level < eng::Quality::kLevels; ++level)
        EXPECT_TRUE(eng::quality_profile(level).shadow_taps == 1 ||
                    eng::quality_profile(level).shadow_taps == 4)
            << "the shader takes one or four taps";
    // Out-of-range levels fall back to the nearest one rather than reading past the table.
    EXPECT_EQ(eng::quality_profile(-4).resolution_scale, eng::quality_profile(0).resolution_scale);
    EXPECT_EQ(eng::quality_profile(9).traffic_distance, eng::quality_profile(5).traffic_distance);
    EXPECT_STREQ(eng::Quality{9}.name(), "Maximum");
}

TEST(Sky, TheBakedCloudNoiseTilesAndHasCloudsAndClearSky) {
    constexpr int kSize = 128;
    const std::vector<std::uint8_t> t = eng::cloud_noise_texels(kSize);
    ASSERT_EQ(t.size(), std::size_t(kSize * kSize));
    auto at = [&](int x, int y) { return int(t[std::size_t(y) * kSize + std::size_t(x)]); };
    // Across the texture's edges the noise runs on as between any two neighbours, so the sky shows no
    // seam where it repeats.
    int worst_inside = 0, worst_edge = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x + 1 < kSize; ++x)
            worst_inside = std::max(worst_inside, std::abs(at(x, y) - at(x + 1, y)));
        worst_edge = std::max(worst_edge, std::abs(at(kSize - 1, y) - at(0, y)));
        worst_edge = std::max(worst_edge, std::abs(at(y, kSize - 1) - at(y, 0)));
    }
    EXPECT_LE(worst_edge, worst_inside + 2);
    // The fair sky's cover starts near 0.6 of full: some texels are cloud, most are not.
    int cloud = 0;
    for (std::uint8_t v : t)
        cloud += v > 0.6 * 255 ? 1 : 0;
    EXPECT_GT(cloud, kSize * kSize / 50);
    EXPECT_LT(cloud, kSize * kSize / 2);
    EXPECT_EQ(t, eng::cloud_noise_texels(kSize)) << "the same sky every launch";
}

} // namespace

namespace {

// Back faces are culled, so every triangle must wind the same way seen from outside: from the side its
// normal points to, its corners run clockwise (the left-handed world's front face).
TEST(Primitives, EveryTriangleWindsClockwiseSeenFromOutside) {
    for (const char* name : {"box", "plane", "cylinder", "sphere", "quad"}) {
        eng::MeshData m = eng::make_primitive(name);
        int wrong = 0;
        for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            const auto &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]],
                       &c = m.vertices[m.indices[i + 2]];
            Vec3 pa{a.px, a.py, a.pz}, pb{b.px, b.py, b.pz}, pc{c.px, c.py, c.pz};
            Vec3 face = eng::cross(pb - pa, pc - pa);
            if (face.length_sq() < 1e-12f) continue; // a sphere's pole triangles are degenerate
            Vec3 n{a.nx + b.nx + c.nx, a.ny + b.ny + c.ny, a.nz + b.nz + c.nz};
            if (eng::dot(face, n) > 0) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << name << " of " << m.indices.size() / 3;
    }
}

TEST(Weather, EveryActiveWeatherObjectCountsWhicheverComesFirst) {
    // The gameplay scene lists its storm (no rain) before its rain: both together make a rainy storm.
    test::TestWorld tw;
    tw.load(R"({"objects": [
      {"name": "Thunderstorm", "components": {"Weather": {"storm": 0.6}}},
      {"name": "Rain", "components": {"Weather": {"rain": true, "drops": 1200, "fall_speed": 12}}},
      {"name": "Drizzle", "components": {"Weather": {"rain": true, "drops": 300, "storm": 0.2}}},
      {"name": "Off", "active": false, "components": {"Weather": {"rain": true, "drops": 5000, "storm": 1}}}
    ]})");
    eng::WeatherMix m = eng::mix_weather(*tw.world);
    EXPECT_TRUE(m.rain);
    EXPECT_EQ(m.drops, 1500);
    EXPECT_FLOAT_EQ(m.storm, 0.6f);
    EXPECT_FLOAT_EQ(m.fall_speed, 12);
    tw->find_by_name("Rain")->set_active(false);
    tw->find_by_name("Drizzle")->set_active(false);
    m = eng::mix_weather(*tw.world);
    EXPECT_FALSE(m.rain) << "a storm alone does not rain";
    EXPECT_FLOAT_EQ(m.storm, 0.6f);
}

} // namespace
