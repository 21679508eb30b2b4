#include "platform/physics/static_tree.h"

#include <algorithm>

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
    if (rebuild_in_ > 0 && --rebuild_in_ == 0) {
        m_sets[FIXED_SET].optimizeTopDown();
        m_fixedleft = 0; // nothing left for the incremental reordering to do
        ++rebuilds_;
    }
}

int StaticTreeBroadphase::resting_depth() const {
    return depth_of(m_sets[FIXED_SET].m_root);
}

} // namespace eng
