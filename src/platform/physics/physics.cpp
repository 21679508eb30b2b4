// The physics world: bodies and colliders coming and going, the step, ray casts.
#include <algorithm>
#include <cstring>

#include "platform/base/log.h"
#include "platform/physics/physics_parts.h"

namespace eng {

using namespace physics_parts;

// ---------------------------------------------------------------------------------------------------
// Helpers shared with the vehicle

btTransform pose_of(const Object& o) {
    return make_tf(o.position(), o.rotation());
}

namespace {
// The hook last found to be a PhysicsWorld; cleared when that world goes, so a hook at the same address
// is that same live world.
const PhysicsHook* g_known_hook = nullptr;
PhysicsWorld* g_known_world = nullptr;
} // namespace

PhysicsWorld* physics_world() {
    World* w = current_world();
    if (!w) return nullptr;
    PhysicsHook* hook = w->physics();
    if (hook && hook == g_known_hook) return g_known_world;
    auto* p = dynamic_cast<PhysicsWorld*>(hook);
    if (p) g_known_hook = hook, g_known_world = p;
    return p;
}

std::unique_ptr<PhysicsWorld> make_physics_world() {
    return std::make_unique<PhysicsWorld>();
}

btDiscreteDynamicsWorld* bullet_world() {
    PhysicsWorld* p = physics_world();
    return p ? &p->impl().world : nullptr;
}

BodyImpl* body_impl(RigidBody& b) {
    PhysicsWorld* p = physics_world();
    if (!p) return nullptr;
    p->impl().flush();
    return b.impl();
}

std::uint32_t layer_mask(std::initializer_list<std::string_view> names) {
    std::uint32_t m = 0;
    if (World* w = current_world())
        for (auto n : names)
            m |= 1u << w->layer_index(n);
    return m;
}

// ---------------------------------------------------------------------------------------------------
// PhysicsWorld

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {
    impl_->world.setGravity(btVector3(0, -9.81f, 0));
    // Reports are ours: keep Bullet from tracking contact-added callbacks or interpolated motion states.
    impl_->world.setLatencyMotionStateInterpolation(false);
    // Only awake objects get their bounds recomputed each step. Every body stays awake, and a resting
    // static collider sleeps: it is re-bounded by hand when it is moved, so at rest it costs nothing.
    impl_->world.setForceUpdateAllAabbs(false);
}

PhysicsWorld::~PhysicsWorld() {
    if (g_known_world == this) g_known_hook = nullptr, g_known_world = nullptr;
    // Components that outlive the world (a world torn down without disabling them) must not point here.
    for (auto* s : impl_->shape_order) {
        impl_->remove_from_bullet(*s);
        s->owner->impl_ = nullptr;
    }
    for (auto* b : impl_->body_order) {
        for (auto& [id, fn] : b->on_remove)
            fn();
        if (b->body && b->in_world) impl_->world.removeRigidBody(b->body.get());
        b->owner->impl_ = nullptr;
    }
}

void PhysicsWorld::set_gravity(Vec3 g) {
    impl_->world.setGravity(to_bt(g));
}
Vec3 PhysicsWorld::gravity() const {
    return from_bt(impl_->world.getGravity());
}
std::size_t PhysicsWorld::collider_count() const {
    return impl_->shapes.size();
}
std::size_t PhysicsWorld::step_count() const {
    return impl_->steps;
}
PhysicsWorld::Stats PhysicsWorld::last_stats() const {
    return impl_->stats;
}
std::size_t PhysicsWorld::static_tree_rebuilds() const {
    return impl_->broadphase.rebuilds();
}
std::size_t PhysicsWorld::manifold_count() const {
    return std::size_t(impl_->dispatcher.getNumManifolds());
}
int PhysicsWorld::static_tree_depth() const {
    return impl_->broadphase.resting_depth();
}

PhysicsWorld::OverlapCheck PhysicsWorld::check_overlap(Collider& a, Collider& b) {
    auto& I = *impl_;
    I.flush();
    auto object_of = [](Collider& c) -> const btCollisionObject* {
        ShapeImpl* s = c.impl();
        if (!s) return nullptr;
        if (s->object) return s->object.get();
        return s->body && s->body->body ? s->body->body.get() : nullptr;
    };
    const btCollisionObject* oa = object_of(a);
    const btCollisionObject* ob = object_of(b);
    OverlapCheck r;
    if (!oa || !ob) return r;
    Overlap o = shapes_overlap(*oa->getCollisionShape(), oa->getWorldTransform(), *ob->getCollisionShape(),
                               ob->getWorldTransform());
    r.overlap_known = o != Overlap::Unknown;
    r.overlap = o == Overlap::Inside;
    // Bullet's narrow phase for the pair, as its default near callback runs it.
    btCollisionObjectWrapper wa(nullptr, oa->getCollisionShape(), oa, oa->getWorldTransform(), -1, -1);
    btCollisionObjectWrapper wb(nullptr, ob->getCollisionShape(), ob, ob->getWorldTransform(), -1, -1);
    btCollisionAlgorithm* algo = I.dispatcher.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    if (!algo) return r;
    btManifoldResult result(&wa, &wb);
    algo->processCollision(&wa, &wb, I.world.getDispatchInfo(), &result);
    btManifoldArray manifolds;
    algo->getAllContactManifolds(manifolds);
    for (int i = 0; i < manifolds.size(); ++i)
        for (int k = 0; k < manifolds[i]->getNumContacts(); ++k)
            if (manifolds[i]->getContactPoint(k).getDistance() <= physics_parts::kOverlapDistance)
                r.contact = true;
    algo->~btCollisionAlgorithm();
    I.dispatcher.freeCollisionAlgorithm(algo);
    return r;
}

void PhysicsWorld::add_body(RigidBody& b) {
    ++impl_->generation;
    impl_->pending_bodies.push_back(&b);
    // Colliders below it may live as static objects now; they move into the body's compound.
    std::vector<Collider*> below;
    b.object().get_components_in_children<Collider>(below);
    for (Collider* c : below)
        if (c->is_active_and_enabled()) impl_->pending.push_back(c);
}

void PhysicsWorld::remove_body(RigidBody& b) {
    auto& I = *impl_;
    ++I.generation;
    std::erase(I.pending_bodies, &b);
    auto it = I.bodies.find(&b);
    if (it == I.bodies.end()) return;
    BodyImpl* bi = it->second.get();
    for (auto& [id, fn] : bi->on_remove)
        fn();
    bi->on_remove.clear();
    // Its colliders end their contacts; those still enabled come back as static colliders.
    auto children = bi->children;
    for (Collider* c : children) {
        I.drop_collider(*c, true);
        if (c->is_active_and_enabled()) I.pending.push_back(c);
    }
    if (bi->body && bi->in_world) I.world.removeRigidBody(bi->body.get());
    std::erase(I.body_order, bi);
    ++I.bodies_version;
    b.impl_ = nullptr;
    I.bodies.erase(it);
}

void PhysicsWorld::add_collider(Collider& c) {
    ++impl_->generation;
    impl_->pending.push_back(&c);
}

void PhysicsWorld::remove_collider(Collider& c) {
    ++impl_->generation;
    std::erase(impl_->pending, &c);
    impl_->drop_collider(c, true);
}

void PhysicsWorld::rebuild_collider(Collider& c) {
    ++impl_->generation;
    if (c.is_active_and_enabled()) impl_->pending.push_back(&c);
}

Collider* PhysicsWorld::Impl::collider_of(const btCollisionObject* o, int child_index) const {
    auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
    if (!tag) return nullptr;
    if (tag->shape) return tag->shape->owner;
    if (tag->body) {
        auto& ch = tag->body->children;
        if (ch.empty()) return nullptr;
        if (child_index >= 0 && child_index < int(ch.size())) return ch[child_index];
        return ch.size() == 1 ? ch[0] : nullptr;
    }
    return nullptr;
}

RigidBody* PhysicsWorld::Impl::body_of(Collider& c) {
    ShapeImpl* s = c.impl();
    if (!s) return c.attached_rigidbody();
    if (s->attached_generation == generation && s->attached_depth > 0) {
        // The same objects up to the body's (or the root, then nothing above it), so the same answer.
        const Object* o = &c.object();
        int k = 0;
        for (; k < s->attached_depth && o == s->attached_chain[k]; ++k)
            o = o->parent();
        if (k == s->attached_depth && (s->attached || !o)) return s->attached;
    }
    s->attached = c.attached_rigidbody();
    s->attached_generation = generation;
    // The walk attached_rigidbody() took; too deep a one is not kept and is walked every time.
    const Object* stop = s->attached ? &s->attached->object() : nullptr;
    int depth = 0;
    for (const Object* o = &c.object(); o; o = o->parent()) {
        if (depth == ShapeImpl::kChain) {
            depth = 0;
            break;
        }
        s->attached_chain[depth++] = o;
        if (o == stop) break;
    }
    s->attached_depth = depth;
    return s->attached;
}

void PhysicsWorld::step(float dt) {
    auto& I = *impl_;
    I.flush();
    // Object poses into Bullet: kinematic bodies follow their objects, dynamic ones are teleported when
    // code moved their object since the last step, static colliders when their object moved.
    I.dynamic_now.clear();
    for (BodyImpl* b : I.body_order) {
        if (!b->body || !b->in_world) continue;
        RigidBody& rb = *b->owner;
        const Object& o = *b->object;
        if (rb.is_kinematic) {
            // A car standing in traffic would be handed the very pose it has: Bullet reads the kept one
            // back and finds the body as still. Compared by the object's own pose, so only for a root.
            if (b->written_valid && !o.parent() && rb.center_of_mass == b->written_com) {
                if (o.local_position() == b->written_pos && o.local_rotation() == b->written_rot) continue;
                // A car along a straight stretch keeps its rotation to the last bit: the matrix Bullet
                // has for it and its rotated centre stand, only its place moves.
                if (same_bits(o.local_rotation(), b->written_rot) &&
                    same_bits(rb.center_of_mass, b->written_com)) {
                    b->motion->pose.setOrigin(to_bt(o.local_position() + b->written_offset));
                    b->written_pos = o.local_position();
                    continue;
                }
            }
            set_body_pose(rb, b->motion->pose, b->written_offset);
            b->written_pos = o.local_position();
            b->written_rot = o.local_rotation();
            b->written_com = rb.center_of_mass;
            b->written_valid = o.parent() == nullptr;
            continue;
        }
        if (!b->written_valid || !(o.local_position() == b->written_pos) ||
            !(o.local_rotation() == b->written_rot)) {
            btTransform tf = body_pose(rb);
            b->body->setWorldTransform(tf);
            b->body->setInterpolationWorldTransform(tf);
            I.world.updateSingleAabb(b->body.get());
        }
        b->pre_step_velocity = from_bt(b->body->getLinearVelocity());
        I.dynamic_now.push_back(b);
    }
    I.place_statics();

    for (btActionInterface* a : I.pre_step_actions)
        a->updateAction(&I.world, dt);
    I.world.stepSimulation(dt, 0);
    ++I.steps;

    for (BodyImpl* b : I.dynamic_now) {
        Object& o = b->owner->object();
        const btTransform& tf = b->body->getWorldTransform();
        Quat r = from_bt(tf.getRotation()).normalized();
        o.set_rotation(r);
        o.set_position(from_bt(tf.getOrigin()) - r * b->owner->center_of_mass);
        b->written_pos = o.local_position();
        b->written_rot = o.local_rotation();
        b->written_valid = true;
    }
    I.collect(I.found);
    I.deliver(I.found);
}

namespace {
constexpr float kSurroundingsMargin = 6; // m round a ray's box that its RaySurroundings cover
constexpr float kSurroundingsAhead = 18; // m more beyond the ray's far end, the way it points

struct FilteredRay : btCollisionWorld::RayResultCallback {
    const PhysicsWorld::Impl& impl;
    const RaycastQuery& q;
    Collider* best = nullptr;
    btVector3 normal;
    FilteredRay(const PhysicsWorld::Impl& i, const RaycastQuery& query) : impl(i), q(query) {}
    // Turns away, before Bullet's narrow phase, whatever addSingleResult would drop anyway: a ray along a
    // road of trigger zones would otherwise cast against every zone it crosses.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // Triggers, the zones a road is lined with, are told apart by their broadphase group, which the
        // walk over the tree has at hand: their objects and colliders are not read at all.
        if (!q.hit_triggers && (proxy->m_collisionFilterGroup & kTriggerGroup)) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* tag = o ? static_cast<const ObjectTag*>(o->getUserPointer()) : nullptr;
        if (!tag) return false;
        if (!q.hit_meshes && tag->shape && tag->shape->surface) return false;
        const Object* owner = nullptr;
        if (tag->shape) {
            const Collider& c = *tag->shape->owner;
            if (c.is_trigger && !q.hit_triggers) return false;
            int layer = c.object().layer();
            if (layer < 0 || layer >= 32 || !((q.layer_mask >> layer) & 1u)) return false;
            owner = &c.object();
        } else if (tag->body) {
            // A body's colliders sit on its object or below it, so they are ignored together.
            owner = &tag->body->owner->object();
        }
        if (q.ignore && owner)
            for (const Object* p = owner; p; p = p->parent())
                if (p == q.ignore) return false;
        return true;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = impl.collider_of(r.m_collisionObject, child);
        if (!c || (c->is_trigger && !q.hit_triggers)) return m_closestHitFraction;
        int layer = c->object().layer();
        if (layer < 0 || layer >= 32 || !((q.layer_mask >> layer) & 1u)) return m_closestHitFraction;
        if (q.ignore)
            for (const Object* o = &c->object(); o; o = o->parent())
                if (o == q.ignore) return m_closestHitFraction;
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        best = c;
        normal = normal_in_world ? r.m_hitNormalLocal
                                 : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return m_closestHitFraction;
    }
};
} // namespace

void PhysicsWorld::Impl::cast_among_obstacles(const btVector3& from, const btVector3& to,
                                              btCollisionWorld::RayResultCallback& cb,
                                              RaySurroundings* near) {
    btTransform from_tf = btTransform::getIdentity(), to_tf = btTransform::getIdentity();
    from_tf.setOrigin(from);
    to_tf.setOrigin(to);
    // What btCollisionWorld::rayTest does for each object the broadphase walk meets.
    auto offer = [&](btCollisionObject* o) {
        if (cb.m_closestHitFraction == btScalar(0)) return;
        btBroadphaseProxy* proxy = o->getBroadphaseHandle();
        if (!proxy || !cb.needsCollision(proxy)) return;
        btCollisionWorld::rayTestSingle(from_tf, to_tf, o, o->getCollisionShape(), o->getWorldTransform(),
                                        cb);
    };
    const btVector3 d = to - from;
    const btVector3 inv(d[0] == 0 ? BT_LARGE_FLOAT : 1 / d[0], d[1] == 0 ? BT_LARGE_FLOAT : 1 / d[1],
                        d[2] == 0 ? BT_LARGE_FLOAT : 1 / d[2]);
    const unsigned signs[3] = {inv[0] < 0, inv[1] < 0, inv[2] < 0};
    btVector3 lo = from, hi = from;
    lo.setMin(to);
    hi.setMax(to);
    // The ray's own box first, then its way through the box of the volume: what the walk over a tree
    // tests of each leaf it reaches.
    auto crosses = [&](const btDbvtVolume& v) {
        if (!TestAabbAgainstAabb2(lo, hi, v.Mins(), v.Maxs())) return false;
        const btVector3 bounds[2] = {v.Mins(), v.Maxs()};
        btScalar enter = 0;
        return btRayAabb2(from, inv, signs, bounds, enter, 0, 1);
    };
    if (near) {
        const btVector3 near_lo = to_bt(near->low_), near_hi = to_bt(near->high_);
        const bool covers = near->version_ != 0 && near->version_ == obstacles_version &&
                            near_lo.x() <= lo.x() && near_lo.y() <= lo.y() && near_lo.z() <= lo.z() &&
                            hi.x() <= near_hi.x() && hi.y() <= near_hi.y() && hi.z() <= near_hi.z();
        if (!covers) {
            // Wide enough that a car going on along its lane keeps it for a good many steps, narrow
            // enough that few props beside the road fall in it.
            const btVector3 margin(kSurroundingsMargin, kSurroundingsMargin, kSurroundingsMargin);
            btVector3 box_lo = lo - margin, box_hi = hi + margin;
            // The next rays start further on the same way: the box reaches on ahead of this one.
            const btVector3 ahead = d.normalized() * kSurroundingsAhead;
            box_lo.setMin(box_lo + ahead);
            box_hi.setMax(box_hi + ahead);
            const btDbvtVolume box = btDbvtVolume::FromMM(box_lo, box_hi);
            near->low_ = from_bt(box.Mins());
            near->high_ = from_bt(box.Maxs());
            near->version_ = obstacles_version;
            near->props_.clear();
            ++near->refills_;
            // Each one's box is kept beside it: while the props stand as they were, the tree holds the
            // same boxes, and the casts read them side by side.
            struct Inside : btDbvt::ICollide {
                std::vector<RaySurroundings::Prop>& out;
                explicit Inside(std::vector<RaySurroundings::Prop>& o) : out(o) {}
                void Process(const btDbvtNode* leaf) override {
                    out.push_back({from_bt(leaf->volume.Mins()), from_bt(leaf->volume.Maxs()),
                                   static_cast<const ShapeImpl*>(leaf->data)->object.get()});
                }
            } inside(near->props_);
            if (obstacles.m_root) obstacles.collideTV(obstacles.m_root, box, inside);
        }
        for (const RaySurroundings::Prop& e : near->props_)
            if (crosses(btDbvtVolume::FromMM(to_bt(e.low), to_bt(e.high))))
                offer(const_cast<btCollisionObject*>(static_cast<const btCollisionObject*>(e.object)));
    } else {
        struct Leaves : btDbvt::ICollide {
            decltype(offer)& to_offer;
            explicit Leaves(decltype(offer)& f) : to_offer(f) {}
            void Process(const btDbvtNode* leaf) override {
                to_offer(static_cast<ShapeImpl*>(leaf->data)->object.get());
            }
        } leaves(offer);
        if (obstacles.m_root) btDbvt::rayTest(obstacles.m_root, from, to, leaves);
    }
    // The bodies are few: each one's own bounds as the broadphase proxy holds them (inside the grown box
    // of its leaf, which a walk over the tree would test: a ray that misses them misses the body). Most
    // are nowhere near the ray's own box: no need to trace it through theirs. They are listed side by
    // side while the bodies in the world stay the same, so a cast reads one proxy a body.
    if (body_proxies_version != bodies_version) {
        body_proxies.clear();
        for (const BodyImpl* b : body_order)
            if (b->body && b->in_world && b->body->getBroadphaseHandle())
                body_proxies.push_back({b->body->getBroadphaseHandle(), b->body.get()});
        body_proxies_version = bodies_version;
    }
    for (const auto& [proxy, body] : body_proxies)
        if (crosses(btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax))) offer(body);
}

bool PhysicsWorld::raycast(const RaycastQuery& q, RaycastHit& hit) {
    auto& I = *impl_;
    I.flush();
    Vec3 dir = q.direction.normalized();
    if (dir.length_sq() == 0 || !(q.max_distance > 0)) return false;
    btVector3 from = to_bt(q.origin), to = to_bt(q.origin + dir * q.max_distance);
    FilteredRay cb(I, q);
    if (!q.hit_meshes && !q.hit_triggers)
        I.cast_among_obstacles(from, to, cb, q.surroundings);
    else
        I.world.rayTest(from, to, cb);
    if (!cb.best) return false;
    hit.collider = cb.best;
    hit.object = &cb.best->object();
    hit.rigidbody = cb.best->attached_rigidbody();
    hit.distance = cb.m_closestHitFraction * q.max_distance;
    hit.point = q.origin + dir * hit.distance;
    hit.normal = from_bt(cb.normal).normalized();
    return true;
}

bool raycast(const RaycastQuery& q, RaycastHit& hit) {
    PhysicsWorld* p = physics_world();
    return p && p->raycast(q, hit);
}

bool raycast(Vec3 origin, Vec3 direction, float max_distance, RaycastHit& hit, std::uint32_t mask) {
    RaycastQuery q;
    q.origin = origin;
    q.direction = direction;
    q.max_distance = max_distance;
    q.layer_mask = mask;
    return raycast(q, hit);
}
} // namespace eng
