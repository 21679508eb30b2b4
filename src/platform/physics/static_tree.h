// Bullet's broadphase with its tree of resting objects rebuilt once they have all arrived.
//
// Bullet keeps moving objects in one tree and, two collision passes after an object last moved, moves it
// into a second tree of resting ones, inserting them one by one; after that it only reorders that tree a
// little each pass. A scene's statics (zones, road pieces, parked cars) arrive together and never move,
// so that second tree is built top-down once they have settled there, and again only after more statics
// arrive: every moving body's bounds and every ray query walk it each step.
#pragma once
#include <btBulletDynamicsCommon.h>

#include <cstddef>

namespace eng {

class StaticTreeBroadphase : public btDbvtBroadphase {
public:
    // New resting objects were added: the tree is rebuilt once they have moved into it.
    void statics_added() { rebuild_in_ = STAGECOUNT; }
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;

    std::size_t rebuilds() const { return rebuilds_; }
    // Longest root-to-leaf walk of the resting objects' tree (0 when it is empty).
    int resting_depth() const;

private:
    void rebuild();
    static constexpr int kBottomUpGroup = 4; // leaves left to Bullet's bottom-up pass (it needs 3 or more)
    static constexpr btScalar kEndless = 1e15f; // m: bounds this wide belong to an endless shape
    int rebuild_in_ = 0; // collision passes until the new statics sit in the resting tree
    std::size_t rebuilds_ = 0;
};

// A resting static object enters the world's broadphase (and so its pairs and ray queries) without being
// listed among the world's collision objects: Bullet walks that list several times a step (bounds
// updates, simulation islands), so a static listed there costs time even asleep. Only for objects that
// never move on their own; one moved by code is re-bounded with updateSingleAabb as any other.
void add_resting(btCollisionWorld& world, btCollisionObject& o, int group, int mask);
void remove_resting(btCollisionWorld& world, btCollisionObject& o);

} // namespace eng
