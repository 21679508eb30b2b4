// The reference driver's line: its shortcuts must give what a plain search of the line gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gameplay/autopilot_line.h"

using eng::Vec3;

namespace {

constexpr float kPi = 3.14159265f;

// The shapes a level's route takes: straight roads, long bends, junction corners, an S, a hairpin, a
// loop, lines that end soon and points closer than a step.
struct Shape {
    const char* name;
    std::vector<Vec3> points;
    bool loop = false;
};

std::vector<Vec3> arc(Vec3 centre, float radius, float from_deg, float to_deg, int pieces) {
    std::vector<Vec3> out;
    for (int i = 0; i <= pieces; ++i) {
        const float a = (from_deg + (to_deg - from_deg) * float(i) / float(pieces)) * kPi / 180;
        out.push_back({centre.x + radius * std::sin(a), 0, centre.z + radius * std::cos(a)});
    }
    return out;
}

std::vector<Shape> shapes() {
    std::vector<Shape> out;
    out.push_back({"straight", {{0, 0, 0}, {0, 0, 120}}});
    out.push_back({"straight far from the origin, aslant", {{812.3f, 4, -655.1f}, {901.7f, 4, -560.2f}}});
    out.push_back({"long bend", arc({-200, 0, 0}, 200, 90, 60, 40)});
    out.push_back({"junction corner", {{0, 0, 0}, {0, 0, 40}, {40, 0, 40}}});
    out.push_back({"tight corner", {{0, 0, 0}, {0, 0, 30}, {3, 0, 33}, {30, 0, 33}}});
    out.push_back({"S bend", {{0, 0, 0}, {0, 0, 20}, {8, 0, 30}, {8, 0, 45}, {0, 0, 55}, {0, 0, 80}}});
    out.push_back({"hairpin", {{0, 0, 0}, {0, 0, 30}, {2, 0, 31}, {4, 0, 30}, {4, 0, 0}}});
    out.push_back(
        {"close points", {{0, 0, 0}, {0, 0, 10.3f}, {0.2f, 0, 10.5f}, {0.25f, 0, 10.6f}, {1, 0, 30}}});
    out.push_back({"short line", {{0, 0, 0}, {1, 0, 3.5f}}});
    Shape ring{"ring", arc({0, 0, 0}, 30, 0, 350, 35), true};
    out.push_back(ring);
    return out;
}

// The search as it was before it learnt to pass over samples: every sample looked at.
float nearest_by_every_sample(const DriveLine& line, Vec3 q, float around, float behind, float ahead) {
    auto len2 = [](Vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); };
    const Vec3 fq{q.x, 0, q.z};
    float best = around, best_d = 1e9f;
    for (float s = around - behind; s <= around + ahead; s += DriveLine::kStep * 0.5f) {
        if (!line.loop && (s < 0 || s > line.length())) continue;
        float d = len2(line.point_at(s) - fq);
        if (d < best_d) best_d = d, best = s;
    }
    Vec3 a = line.point_at(best - DriveLine::kStep), b = line.point_at(best + DriveLine::kStep);
    Vec3 ab = b - a;
    float l2 = ab.x * ab.x + ab.z * ab.z;
    if (l2 > 1e-6f) {
        Vec3 aq = fq - a;
        float t = std::clamp((aq.x * ab.x + aq.z * ab.z) / l2, 0.0f, 1.0f);
        best = best - DriveLine::kStep + t * 2 * DriveLine::kStep;
    }
    if (!line.loop) best = std::clamp(best, 0.0f, line.length());
    return best;
}

} // namespace

TEST(DriveLine, NearestPlaceIsTheOneEverySampleGives) {
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const DriveLine line = DriveLine::through(shape.points, shape.loop);
        ASSERT_GE(line.p.size(), 2u);
        // Points on the line, beside it, far off it and behind its start, from several places along it
        // and with the windows the driver uses (its car, its front wheels, the road users ahead).
        const float windows[][2] = {{4, 12}, {3, 6}, {2, 40}};
        for (float around = -2; around <= line.length() + 2; around += 1.7f)
            for (const auto& w : windows)
                for (float t : {0.0f, 0.4f, 1.9f, 3.3f, 12.0f, -25.0f})
                    for (float ahead : {0.0f, 5.5f, 17.25f}) {
                        const Vec3 on = line.point_at(around + ahead),
                                   dir = line.direction_at(around + ahead);
                        const Vec3 q{on.x + dir.z * t, 7, on.z - dir.x * t};
                        const float got = line.nearest(q, around, w[0], w[1]);
                        const float want = nearest_by_every_sample(line, q, around, w[0], w[1]);
                        ASSERT_EQ(got, want) << "around " << around << ", off " << t << ", ahead " << ahead;
                    }
    }
}

TEST(DriveLine, TurnBoundHoldsForEveryPairOfDirections) {
    int bounded = 0;
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const DriveLine line = DriveLine::through(shape.points, shape.loop);
        for (float from = -1; from < line.length() + 1; from += 0.61f)
            for (float span : {2.0f, 2.5f, 8.0f, 15.0f, 47.0f}) {
                const float to = from + span;
                float spread = -1;
                if (!line.turn_at_most(from, to, spread)) continue;
                ++bounded;
                // Every direction whose chord lies in [from, to], against the first of them.
                const Vec3 first = line.direction_at(from + DriveLine::kStep);
                float lo = 0, hi = 0;
                for (float x = from + DriveLine::kStep; x <= to - DriveLine::kStep; x += 0.05f) {
                    const Vec3 d = line.direction_at(x);
                    const float a = std::atan2(d.x * first.z - d.z * first.x, d.x * first.x + d.z * first.z);
                    lo = std::min(lo, a), hi = std::max(hi, a);
                }
                ASSERT_LE(hi - lo, spread) << "from " << from << " to " << to;
            }
    }
    EXPECT_GT(bounded, 100); // the bound is given where the line allows it, not refused everywhere
    // A loop, and a stretch that runs past either end, have no bound.
    float spread = 0;
    const std::vector<Shape> all = shapes();
    EXPECT_FALSE(DriveLine::through(all.back().points, true).turn_at_most(5, 20, spread));
    const DriveLine straight = DriveLine::through(all.front().points, false);
    EXPECT_FALSE(straight.turn_at_most(-0.5f, 20, spread));
    EXPECT_FALSE(straight.turn_at_most(100, straight.length() + 1, spread));
    ASSERT_TRUE(straight.turn_at_most(5, 60, spread));
    EXPECT_LT(spread, 0.01f); // straight: nothing but the margin
}

TEST(LineBounds, APointOutsideIsFartherThanTheMarginFromTheStretch) {
    int apart = 0;
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const DriveLine line = DriveLine::through(shape.points, shape.loop);
        for (float s = -3; s < line.length() + 3; s += 9.7f) {
            const float from = s - 3, to = s + 41, grow = 1.95f;
            LineBounds bounds;
            ASSERT_TRUE(bounds.make(line, from, to, grow));
            for (float x = -60; x <= 60; x += 2.9f)
                for (float z = -20; z <= 140; z += 2.9f) {
                    const Vec3 q{line.p[0].x + x, 0, line.p[0].z + z};
                    if (!bounds.apart(q)) continue;
                    ++apart;
                    for (float t = from; t <= to; t += 0.1f) {
                        const Vec3 d = line.point_at(t) - q;
                        ASSERT_GT(std::sqrt(d.x * d.x + d.z * d.z), grow)
                            << "s " << s << " at " << x << ", " << z;
                    }
                }
        }
    }
    EXPECT_GT(apart, 1000);
    // Beside a straight road, a car at the kerb is apart; one on the line is not.
    const DriveLine straight = DriveLine::through(shapes().front().points, false);
    LineBounds bounds;
    ASSERT_TRUE(bounds.make(straight, 10, 54, 1.95f));
    EXPECT_TRUE(bounds.apart({3.5f, 0, 30}));
    EXPECT_FALSE(bounds.apart({1.5f, 0, 30}));
    EXPECT_FALSE(bounds.apart({0, 0, 9}));
    EXPECT_TRUE(bounds.apart({0, 0, 70}));
    // A line of one point has no boxes, and so nothing is apart from it.
    const DriveLine dot = DriveLine::through({{1, 0, 1}}, false);
    EXPECT_FALSE(bounds.make(dot, 0, 10, 1));
    EXPECT_FALSE(bounds.apart({50, 0, 50}));
}
