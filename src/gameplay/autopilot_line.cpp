#include "gameplay/autopilot_line.h"

using eng::Vec3;

namespace {

Vec3 flat(Vec3 v) {
    return {v.x, 0, v.z};
}
float len2(Vec3 v) {
    return std::sqrt(v.x * v.x + v.z * v.z);
}
float dot2(Vec3 a, Vec3 b) {
    return a.x * b.x + a.z * b.z;
}

} // namespace

DriveLine DriveLine::through(const std::vector<Vec3>& points, bool closed, bool backwards) {
    DriveLine line;
    line.loop = closed, line.reverse = backwards;
    std::vector<Vec3>& out = line.p;
    if (!points.empty()) {
        std::vector<Vec3> src = points;
        if (closed && src.size() > 1) src.push_back(src.front());
        out.push_back(flat(src[0]));
        float carry = 0;
        for (std::size_t i = 1; i < src.size(); ++i) {
            Vec3 a = flat(src[i - 1]), b = flat(src[i]);
            float l = len2(b - a);
            if (l < 1e-4f) continue;
            for (float t = kStep - carry; t <= l; t += kStep)
                out.push_back(a + (b - a) * (t / l));
            carry = std::fmod(carry + l, kStep);
        }
        if (len2(out.back() - flat(src.back())) > 0.05f) out.push_back(flat(src.back()));
    }
    double unwrapped = 0, last = 0;
    int shorts = 0;
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        const Vec3 d = out[i + 1] - out[i];
        const double h = std::atan2(double(d.x), double(d.z));
        double turn = i ? h - last : h;
        if (i) turn = std::remainder(turn, 2 * 3.14159265358979323846);
        unwrapped += turn, last = h;
        line.heading.push_back(float(unwrapped));
        line.short_before.push_back(shorts);
        shorts += len2(d) < 0.5f * kStep;
    }
    line.short_before.push_back(shorts);
    return line;
}

float DriveLine::nearest(Vec3 q, float around, float behind, float ahead) const {
    float best = around, best_d = 1e9f;
    // The line's points are never farther apart than the way along it between them (a loop's seam
    // adds under 0.05 m): a sample d m off rules out every sample within d − best_d m after it, with
    // room for rounding, so those are not worked out.
    float passed_until = -1e30f;
    for (float s = around - behind; s <= around + ahead; s += kStep * 0.5f) {
        if (!loop && (s < 0 || s > length())) continue;
        if (s < passed_until) continue;
        float d = len2(point_at(s) - flat(q));
        if (d < best_d)
            best_d = d, best = s;
        else
            passed_until = s + (d - best_d) - 0.1f;
    }
    // Refine on the segment around the best sample.
    Vec3 a = point_at(best - kStep), b = point_at(best + kStep);
    Vec3 ab = b - a;
    float l2 = dot2(ab, ab);
    if (l2 > 1e-6f) {
        float t = std::clamp(dot2(flat(q) - a, ab) / l2, 0.0f, 1.0f);
        best = best - kStep + t * 2 * kStep;
    }
    if (!loop) best = std::clamp(best, 0.0f, length());
    return best;
}

bool DriveLine::turn_at_most(float from, float to, float& spread) const {
    // A direction of the line is that of a chord two steps long, a sum of pieces of the segments it
    // spans: it lies between their headings. So the headings of the segments from two before `from`
    // to two after `to` bound the turn between any two, with a margin for rounding.
    const int segments = int(heading.size());
    if (loop || segments < 1 || !(from >= kStep) || !(to <= length() - 2 * kStep) || to < from) return false;
    const int k0 = std::max(int(from / kStep) - 2, 0), k1 = std::min(int(to / kStep) + 2, segments - 1);
    if (short_before[std::size_t(k1) + 1] != short_before[std::size_t(k0)]) return false;
    float lo = heading[std::size_t(k0)], hi = lo;
    for (int k = k0 + 1; k <= k1; ++k)
        lo = std::min(lo, heading[std::size_t(k)]), hi = std::max(hi, heading[std::size_t(k)]);
    spread = hi - lo + 1e-3f;
    return true;
}

bool LineBounds::make(const DriveLine& line, float from, float to, float grow) {
    count_ = 0;
    const int n = int(line.p.size()), segments = n - 1;
    if (segments < 1) return false;
    // Every segment point_at can use for s in [from, to], and one more on each side for rounding.
    const int k0 = int(std::floor(from / DriveLine::kStep)) - 1,
              k1 = int(std::floor(to / DriveLine::kStep)) + 1;
    if (k1 - k0 + 1 > kSegments * kMaxBoxes) return false; // a stretch longer than the boxes
    for (int k = k0; k <= k1; k += kSegments) {
        Box b{1e30f, 1e30f, -1e30f, -1e30f};
        for (int j = k; j <= std::min(k + kSegments - 1, k1); ++j) {
            const int i = line.loop ? ((j % segments) + segments) % segments : std::clamp(j, 0, segments - 1);
            for (const Vec3& q : {line.p[std::size_t(i)], line.p[std::size_t(i + 1)]})
                b = {std::min(b.x0, q.x), std::min(b.z0, q.z), std::max(b.x1, q.x), std::max(b.z1, q.z)};
        }
        box_[count_++] = {b.x0 - grow, b.z0 - grow, b.x1 + grow, b.z1 + grow};
    }
    return true;
}
