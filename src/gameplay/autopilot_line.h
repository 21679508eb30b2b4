// The line the reference driver follows: the level's route flattened onto the ground and resampled
// every metre, and what the driver reads off it (points, directions, the nearest place to a point, how
// much it turns over a stretch, and boxes round a stretch).
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/base/math.h"

struct DriveLine {
    static constexpr float kStep = 1.0f; // m between resampled points

    std::vector<eng::Vec3> p; // resampled every kStep m, y = 0
    bool reverse = false;
    bool loop = false;
    // Each segment's heading (rad), unwrapped along the line so that neighbours differ by their turn,
    // and how many segments before each are too short for a heading to mean much.
    std::vector<float> heading;
    std::vector<int> short_before;

    // Through `points` (closed on itself when `loop`), on the ground.
    static DriveLine through(const std::vector<eng::Vec3>& points, bool loop, bool reverse = false);

    float length() const { return p.size() < 2 ? 0 : kStep * float(p.size() - 1); }
    eng::Vec3 point_at(float s) const {
        if (p.empty()) return {};
        const float total = length();
        if (loop && total > 0) s = std::fmod(std::fmod(s, total) + total, total);
        s = std::clamp(s, 0.0f, total);
        std::size_t i = std::min(std::size_t(s / kStep), p.size() - 1);
        if (i + 1 >= p.size()) return p.back();
        float f = s / kStep - float(i);
        return p[i] + (p[i + 1] - p[i]) * f;
    }
    // The heading of the line at s: the chord from a step behind to a step ahead.
    eng::Vec3 direction_at(float s) const {
        eng::Vec3 a = point_at(s - kStep), b = point_at(s + kStep), d = b - a;
        const float l = std::sqrt(d.x * d.x + d.z * d.z);
        return l > 1e-6f ? eng::Vec3{d.x / l, 0, d.z / l} : eng::Vec3{0, 0, 1};
    }
    // m along the line of the place nearest to q, looked for from `behind` m before `around` to
    // `ahead` m after it.
    float nearest(eng::Vec3 q, float around, float behind, float ahead) const;
    // How far the line turns at most (rad) between any two of its directions (direction_at) taken
    // between `from` and `to` m along it; false where that is not known cheaply (a loop, the ends of
    // the line, a very short segment).
    bool turn_at_most(float from, float to, float& spread) const;
};

// Boxes on the ground round a stretch of a line, grown by a margin: a point in none of them is farther
// than the margin from every point of the line in that stretch.
class LineBounds {
public:
    // Round every point_at(s) for s from `from` to `to`; false (and no boxes) for a line of one point.
    bool make(const DriveLine& line, float from, float to, float grow);
    bool apart(eng::Vec3 q) const {
        for (int i = 0; i < count_; ++i)
            if (q.x >= box_[i].x0 && q.x <= box_[i].x1 && q.z >= box_[i].z0 && q.z <= box_[i].z1)
                return false;
        return count_ > 0;
    }

private:
    static constexpr int kSegments = 8; // segments a box is made round
    static constexpr int kMaxBoxes = 8;
    struct Box {
        float x0, z0, x1, z1;
    };
    Box box_[kMaxBoxes]{};
    int count_ = 0;
};
