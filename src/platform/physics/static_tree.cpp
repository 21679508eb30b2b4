#include "platform/physics/static_tree.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace eng {

namespace {
int depth_of(const btDbvtNode* n) {
    if (!n) return 0;
    return n->isleaf() ? 1 : 1 + std::max(depth_of(n->childs[0]), depth_of(n->childs[1]));
}
} // namespace

void StaticTreeBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
    // Each pass moves the objects that stood still for the whole staging round into the resting tree.
    if (rebuild_in_ > 0 && --rebuild_in_ == 0) rebuild();
}

void StaticTreeBroadphase::rebuild() {
    // Bullet's top-down build sizes boxes by their volume, which an endless ground plane makes infinite
    // (its bottom-up pass then finds no pair to merge and writes out of bounds). Such leaves are taken
    // out first and put back afterwards, where an insert places them.
    btDbvt& tree = m_sets[FIXED_SET];
    std::vector<btDbvtNode*> endless;
    std::vector<const btDbvtNode*> walk;
    if (tree.m_root) walk.push_back(tree.m_root);
    while (!walk.empty()) {
        const btDbvtNode* n = walk.back();
        walk.pop_back();
        if (n->isinternal()) {
            walk.push_back(n->childs[0]);
            walk.push_back(n->childs[1]);
            continue;
        }
        const btVector3 e = n->volume.Extents();
        if (!(e.x() < kEndless && e.y() < kEndless && e.z() < kEndless)) endless.push_back(const_cast<btDbvtNode*>(n));
    }
    std::vector<std::pair<btDbvtVolume, btDbvtProxy*>> put_back;
    for (btDbvtNode* n : endless) {
        put_back.emplace_back(n->volume, static_cast<btDbvtProxy*>(n->data));
        tree.remove(n);
    }
    // Split top-down all the way: Bullet's default leaves groups of 128 to a greedy bottom-up pass that
    // is cubic in the group's size (2 ms for 200 zones).
    tree.optimizeTopDown(kBottomUpGroup);
    for (auto& [volume, proxy] : put_back)
        proxy->leaf = tree.insert(volume, proxy);
    m_fixedleft = 0; // nothing left for the incremental reordering to do
    ++rebuilds_;
}

int StaticTreeBroadphase::resting_depth() const {
    return depth_of(m_sets[FIXED_SET].m_root);
}

void add_resting(btCollisionWorld& world, btCollisionObject& o, int group, int mask) {
    // What btCollisionWorld::addCollisionObject does, but for the list.
    btVector3 lo, hi;
    o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
    o.setBroadphaseHandle(world.getBroadphase()->createProxy(lo, hi, o.getCollisionShape()->getShapeType(), &o,
                                                             group, mask, world.getDispatcher()));
}

void remove_resting(btCollisionWorld& world, btCollisionObject& o) {
    btBroadphaseProxy* proxy = o.getBroadphaseHandle();
    if (!proxy) return;
    world.getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(proxy, world.getDispatcher());
    world.getBroadphase()->destroyProxy(proxy, world.getDispatcher());
    o.setBroadphaseHandle(nullptr);
}

} // namespace eng
