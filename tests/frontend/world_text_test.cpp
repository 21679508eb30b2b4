// Texts that stand in the 3D scene (the number plates): which texts are drawn there, and where their
// glyphs land on the face of their object, following it as it moves.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/render/world_text.h"
#include "support/test_world.h"

namespace {

using eng::Vec3;

// Every character is half a line wide, its ink from 0.1 to 0.9 of that, 0.2 to 0.8 of the line down.
struct BlockFont : eng::WorldFont {
    unsigned texture() const override { return 1; }
    std::vector<eng::WorldGlyph> layout(const std::string& s, float& advance) const override {
        std::vector<eng::WorldGlyph> out;
        advance = 0;
        for (char c : s) {
            if (c != ' ') out.push_back({advance + 0.05f, 0.2f, advance + 0.45f, 0.8f, 0, 0, 1, 1});
            advance += 0.5f;
        }
        return out;
    }
};

const char* kPlates = R"({"objects": [
  {"name": "Car", "position": [10, 0, 5], "children": [
    {"name": "Front", "position": [0, 0.5, 2], "scale": [0.6, 0.2, 0.02],
     "components": {"MeshRenderer": {"mesh": "box"}, "Text": {"text": "AB", "color": "#111111"}}},
    {"name": "Back", "position": [0, 0.5, -2], "rotation": [0, 180, 0], "scale": [0.6, 0.2, 0.02],
     "components": {"Text": {"text": "AB"}}}]},
  {"name": "Canvas", "components": {"Canvas": {}}, "children": [
    {"name": "Label", "components": {"Rect": {}, "Text": {"text": "on screen"}}},
    {"name": "Bare", "components": {"Text": {"text": "under a canvas, without a rectangle"}}}]},
  {"name": "Empty", "components": {"Text": {"text": ""}}},
  {"name": "Off", "active": false, "components": {"Text": {"text": "hidden"}}}
]})";

class WorldText : public ::testing::Test {
protected:
    void SetUp() override {
        tw.load(kPlates);
        tw->run_frames(1);
    }
    std::vector<eng::WorldTextQuad> quads_of(const char* name) {
        std::vector<eng::WorldTextQuad> out;
        for (auto& q : eng::world_text_quads(*tw.world, font))
            if (q.owner->name() == name) out.push_back(q);
        return out;
    }
    static Vec3 centre(const eng::WorldTextQuad& q) {
        return (q.corner[0] + q.corner[1] + q.corner[2] + q.corner[3]) * 0.25f;
    }
    test::TestWorld tw;
    BlockFont font;
};

TEST_F(WorldText, OnlyShownTextsOutsideEveryCanvasStandInTheScene) {
    std::set<std::string> owners;
    for (auto& q : eng::world_text_quads(*tw.world, font))
        owners.insert(q.owner->name());
    EXPECT_EQ(owners, (std::set<std::string>{"Front", "Back"}));
    // A hidden object (the car seen from its own seat) takes its plates with it.
    EXPECT_TRUE(eng::world_text_quads(*tw.world, font, tw->find_by_name("Car")).empty());
}

TEST_F(WorldText, GlyphsLieOnTheFrontFaceReadLeftToRightFromInFrontAndFitIt) {
    const auto front = quads_of("Front");
    ASSERT_EQ(front.size(), 2u);
    const Vec3 face{10, 0.5f, 5 + 2 + 0.01f + eng::kWorldTextLift};
    for (auto& q : front) {
        for (const Vec3& c : q.corner) {
            EXPECT_NEAR(c.z, face.z, 1e-4f);
            EXPECT_LE(std::fabs(c.x - face.x), 0.3f * eng::kWorldTextWidthShare + 1e-4f);
            EXPECT_LE(std::fabs(c.y - face.y), 0.1f * eng::kWorldTextHeightShare + 1e-4f);
        }
        EXPECT_NEAR(q.color.r, 0x11 / 255.0f, 1e-3f);
    }
    // A reader in front of the car looks back along -z; in this left-handed world their right is -x.
    EXPECT_GT(centre(front[0]).x, centre(front[1]).x) << "A stands left of B for the reader";
    EXPECT_GT(front[0].corner[0].y, front[0].corner[3].y) << "the glyph's top is up";
    // Centred on the face.
    EXPECT_NEAR((centre(front[0]).x + centre(front[1]).x) / 2, face.x, 1e-4f);
    EXPECT_NEAR((centre(front[0]).y + centre(front[1]).y) / 2, face.y, 1e-4f);
}

TEST_F(WorldText, ALongNameIsNarrowedToTheFaceAndTheBackPlateReadsFromBehind) {
    tw->find_by_name("Front")->get_component<eng::Text>()->text = "ABCDEFGHIJ";
    const auto front = quads_of("Front");
    ASSERT_EQ(front.size(), 10u);
    float lo = 1e9f, hi = -1e9f;
    for (auto& q : front)
        for (const Vec3& c : q.corner)
            lo = std::min(lo, c.x), hi = std::max(hi, c.x);
    EXPECT_LE(hi - lo, 0.6f * eng::kWorldTextWidthShare + 1e-4f);
    EXPECT_GT(hi - lo, 0.6f * eng::kWorldTextWidthShare * 0.8f) << "as wide as the face allows";

    const auto back = quads_of("Back");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_NEAR(back[0].corner[0].z, 5 - 2 - 0.01f - eng::kWorldTextLift, 1e-4f);
    EXPECT_LT(centre(back[0]).x, centre(back[1]).x) << "seen from behind the car the reader's right is +x";
}

TEST_F(WorldText, PlatesFollowTheirCar) {
    const Vec3 before = centre(quads_of("Front")[0]);
    eng::Object* car = tw->find_by_name("Car");
    car->set_local_position({0, 0, 0});
    car->set_local_rotation(eng::Quat::euler(0, 90, 0));
    const auto after = quads_of("Front");
    ASSERT_EQ(after.size(), 2u);
    // Turned a quarter to the right the car's nose points along +x: the plate is there now.
    EXPECT_NEAR(centre(after[0]).x, 2 + 0.01f + eng::kWorldTextLift, 1e-3f);
    // Its reader stands at +x looking back along -x, with +z to their right: A is on the -z side.
    EXPECT_NEAR(centre(after[0]).z, -(before.x - 10), 1e-3f);
    EXPECT_LT(centre(after[0]).z, centre(after[1]).z);
}

} // namespace
