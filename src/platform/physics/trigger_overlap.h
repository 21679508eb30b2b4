// Trigger pairs answered by an overlap test instead of Bullet's contact generation.
//
// A trigger only needs to know whether something is inside it. Bullet would run its full narrow phase for
// such a pair (for a car body against a box zone: a box-box contact clip per body part, each with a
// persistent manifold) and the physics layer would then only look whether any point came out. The
// dispatcher below answers pairs of boxes and spheres with a separating-axis or distance test built to
// give the same "touching or inside" answer as Bullet's contact points at distance ≤ 0, records the
// overlapping parts, and keeps no algorithm and no manifold for them. Pairs of other shapes (meshes,
// capsules, planes) still go through Bullet. Included by the physics sources and the Bullet-only
// benchmark world, which answers its trigger pairs the same way.
#pragma once
#include <btBulletDynamicsCommon.h>

#include <vector>

namespace eng {

// A trigger overlapping another object in the last collision pass. `index` is the part of a compound
// shape that overlaps (as Bullet's contact points name it), or -1 for a shape that is not a compound.
struct TriggerOverlap {
    const btCollisionObject* a;
    int index_a;
    const btCollisionObject* b;
    int index_b;
};

enum class Overlap { Apart, Inside, Unknown }; // Unknown: not a pair of shapes this test answers

// Two boxes or spheres (or a compound of them) in the given world poses. Touching counts as inside, as a
// contact point at distance 0 does.
Overlap shapes_overlap(const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b,
                       const btTransform& tb);

class TriggerDispatcher : public btCollisionDispatcher {
public:
    explicit TriggerDispatcher(btCollisionConfiguration* config);
    void dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                   btDispatcher* dispatcher) override;
    // The trigger pairs found inside each other in the last collision pass, part by part.
    const std::vector<TriggerOverlap>& overlaps() const { return overlaps_; }

private:
    static void near_callback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                              const btDispatcherInfo& info);
    std::vector<TriggerOverlap> overlaps_;
};

} // namespace eng
