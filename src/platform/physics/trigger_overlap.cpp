#include "platform/physics/trigger_overlap.h"

#include <cmath>

namespace eng {

namespace {

// Separating axes of two boxes: the three face normals of each and the nine cross products of their
// edges. Face tests are strict like Bullet's (touching is not apart); near-parallel edges have a null
// cross product whose rounding noise must not read as a gap, so the edge tests get a little slack.
bool boxes_apart(const btVector3& A, const btTransform& ta, const btVector3& B, const btTransform& tb) {
    const btMatrix3x3& R1 = ta.getBasis();
    const btMatrix3x3& R2 = tb.getBasis();
    const btVector3 pp = (tb.getOrigin() - ta.getOrigin()) * R1; // B's centre in A's frame
    btScalar R[3][3], Q[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = R1[0][i] * R2[0][j] + R1[1][i] * R2[1][j] + R1[2][i] * R2[2][j];
            Q[i][j] = std::fabs(R[i][j]);
        }
    for (int i = 0; i < 3; ++i)
        if (std::fabs(pp[i]) - (A[i] + B[0] * Q[i][0] + B[1] * Q[i][1] + B[2] * Q[i][2]) > 0) return true;
    for (int j = 0; j < 3; ++j) {
        btScalar along = R[0][j] * pp[0] + R[1][j] * pp[1] + R[2][j] * pp[2];
        if (std::fabs(along) - (B[j] + A[0] * Q[0][j] + A[1] * Q[1][j] + A[2] * Q[2][j]) > 0) return true;
    }
    constexpr btScalar kParallel = 1e-6f;
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            btScalar lhs = std::fabs(pp[i2] * R[i1][j] - pp[i1] * R[i2][j]);
            btScalar rhs = A[i1] * (Q[i2][j] + kParallel) + A[i2] * (Q[i1][j] + kParallel) +
                           B[j1] * (Q[i][j2] + kParallel) + B[j2] * (Q[i][j1] + kParallel);
            if (lhs > rhs) return true;
        }
    }
    return false;
}

// Bullet's sphere-box test: the box is its inner box rounded by its collision margin.
bool sphere_box_apart(const btSphereShape& s, const btTransform& ts, const btBoxShape& b, const btTransform& tb) {
    const btVector3 rel = tb.invXform(ts.getOrigin());
    const btVector3& h = b.getHalfExtentsWithoutMargin();
    btVector3 closest = rel;
    closest.setMax(-h);
    closest.setMin(h);
    btScalar d2 = (rel - closest).length2();
    if (d2 <= SIMD_EPSILON) return false; // centre inside the box
    return std::sqrt(d2) - (s.getRadius() + b.getMargin()) > 0;
}

Overlap convex_overlap(const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b,
                       const btTransform& tb) {
    int ka = a.getShapeType(), kb = b.getShapeType();
    if (ka == BOX_SHAPE_PROXYTYPE && kb == BOX_SHAPE_PROXYTYPE) {
        auto& ba = static_cast<const btBoxShape&>(a);
        auto& bb = static_cast<const btBoxShape&>(b);
        return boxes_apart(ba.getHalfExtentsWithMargin(), ta, bb.getHalfExtentsWithMargin(), tb) ? Overlap::Apart
                                                                                                : Overlap::Inside;
    }
    if (ka == SPHERE_SHAPE_PROXYTYPE && kb == BOX_SHAPE_PROXYTYPE)
        return sphere_box_apart(static_cast<const btSphereShape&>(a), ta, static_cast<const btBoxShape&>(b), tb)
                   ? Overlap::Apart
                   : Overlap::Inside;
    if (ka == BOX_SHAPE_PROXYTYPE && kb == SPHERE_SHAPE_PROXYTYPE)
        return sphere_box_apart(static_cast<const btSphereShape&>(b), tb, static_cast<const btBoxShape&>(a), ta)
                   ? Overlap::Apart
                   : Overlap::Inside;
    if (ka == SPHERE_SHAPE_PROXYTYPE && kb == SPHERE_SHAPE_PROXYTYPE) {
        btScalar reach = static_cast<const btSphereShape&>(a).getRadius() +
                         static_cast<const btSphereShape&>(b).getRadius();
        return (tb.getOrigin() - ta.getOrigin()).length() - reach > 0 ? Overlap::Apart : Overlap::Inside;
    }
    return Overlap::Unknown;
}

bool answerable(const btCollisionShape& s) {
    int k = s.getShapeType();
    if (k == BOX_SHAPE_PROXYTYPE || k == SPHERE_SHAPE_PROXYTYPE) return true;
    if (k != COMPOUND_SHAPE_PROXYTYPE) return false;
    auto& c = static_cast<const btCompoundShape&>(s);
    for (int i = 0; i < c.getNumChildShapes(); ++i) {
        int ck = c.getChildShape(i)->getShapeType();
        if (ck != BOX_SHAPE_PROXYTYPE && ck != SPHERE_SHAPE_PROXYTYPE) return false;
    }
    return true;
}

// A shape's parts in the world: a compound's children with their index, any other shape as itself.
template <class F> void for_parts(const btCollisionShape& s, const btTransform& t, F&& fn) {
    if (s.getShapeType() != COMPOUND_SHAPE_PROXYTYPE) {
        fn(s, t, -1);
        return;
    }
    auto& c = static_cast<const btCompoundShape&>(s);
    for (int i = 0; i < c.getNumChildShapes(); ++i)
        fn(*c.getChildShape(i), t * c.getChildTransform(i), i);
}

// Calls fn(index_a, index_b) for every pair of parts inside each other. A compound's part is tested only
// when its bounds meet the other part's, as Bullet's compound pass does.
template <class F>
bool parts_overlap(const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b,
                   const btTransform& tb, F&& fn) {
    bool compound = a.getShapeType() == COMPOUND_SHAPE_PROXYTYPE || b.getShapeType() == COMPOUND_SHAPE_PROXYTYPE;
    bool known = true;
    for_parts(a, ta, [&](const btCollisionShape& pa, const btTransform& wa, int ia) {
        btVector3 lo_a, hi_a;
        if (compound) pa.getAabb(wa, lo_a, hi_a);
        for_parts(b, tb, [&](const btCollisionShape& pb, const btTransform& wb, int ib) {
            if (compound) {
                btVector3 lo_b, hi_b;
                pb.getAabb(wb, lo_b, hi_b);
                if (!TestAabbAgainstAabb2(lo_a, hi_a, lo_b, hi_b)) return;
            }
            Overlap o = convex_overlap(pa, wa, pb, wb);
            if (o == Overlap::Unknown) known = false;
            if (o == Overlap::Inside) fn(ia, ib);
        });
    });
    return known;
}

} // namespace

Overlap shapes_overlap(const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b,
                       const btTransform& tb) {
    if (!answerable(a) || !answerable(b)) return Overlap::Unknown;
    bool inside = false;
    if (!parts_overlap(a, ta, b, tb, [&](int, int) { inside = true; })) return Overlap::Unknown;
    return inside ? Overlap::Inside : Overlap::Apart;
}

TriggerDispatcher::TriggerDispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {
    setNearCallback(&TriggerDispatcher::near_callback);
}

void TriggerDispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                                  btDispatcher* dispatcher) {
    overlaps_.clear();
    btCollisionDispatcher::dispatchAllCollisionPairs(pairs, info, dispatcher);
}

void TriggerDispatcher::near_callback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                      const btDispatcherInfo& info) {
    auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if ((o0->hasContactResponse() && o1->hasContactResponse()) || !answerable(*o0->getCollisionShape()) ||
        !answerable(*o1->getCollisionShape())) {
        defaultNearCallback(pair, dispatcher, info);
        return;
    }
    // A pair Bullet handled before (its shapes were others then) lets go of its algorithm and manifold.
    if (pair.m_algorithm) {
        pair.m_algorithm->~btCollisionAlgorithm();
        dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
        pair.m_algorithm = nullptr;
    }
    if (!dispatcher.needsCollision(o0, o1)) return;
    auto& self = static_cast<TriggerDispatcher&>(dispatcher);
    parts_overlap(*o0->getCollisionShape(), o0->getWorldTransform(), *o1->getCollisionShape(),
                  o1->getWorldTransform(), [&](int i0, int i1) { self.overlaps_.push_back({o0, i0, o1, i1}); });
}

} // namespace eng
