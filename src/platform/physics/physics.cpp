#include <algorithm>

#include "platform/core/log.h"
#include "platform/physics/physics_internal.h"

namespace eng {

namespace {

// Solid contacts count as touching up to this separation (Bullet keeps points a little apart), m.
constexpr float kTouchDistance = 0.01f;
// Trigger overlaps need real penetration, so a car resting beside a zone is not "inside" it, m.
constexpr float kOverlapDistance = 0.0f;

constexpr int kDynamicGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
constexpr int kKinematicGroup = btBroadphaseProxy::KinematicFilter;
constexpr int kTriggerGroup = btBroadphaseProxy::SensorTrigger;
constexpr int kAll = btBroadphaseProxy::AllFilter;

Vec3 world_scale(const Object& o) {
    Vec3 s = o.local_scale();
    for (const Object* p = o.parent(); p; p = p->parent()) s = scale(s, p->local_scale());
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

btTransform make_tf(Vec3 p, Quat q) { return btTransform(to_bt(q), to_bt(p)); }

// The collider's own frame in the world: its object's pose moved by the scaled centre.
btTransform collider_pose(const Collider& c) {
    const Object& o = c.object();
    Quat r = o.rotation();
    return make_tf(o.position() + r * scale(c.center, world_scale(o)), r);
}

btTransform body_pose(const RigidBody& b) {
    const Object& o = b.object();
    Quat r = o.rotation();
    return make_tf(o.position() + r * b.center_of_mass, r);
}

World* current_world() { return World::current(); }

template <class F> void for_receivers(Collider& self, F&& fn) {
    Object& own = self.object();
    fn(own);
    if (RigidBody* rb = self.attached_rigidbody(); rb && &rb->object() != &own) fn(rb->object());
}

enum class Report { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter, CollisionExit };

// Calls the report on every active, enabled component of `target`. The list is copied first: a report
// may add components or destroy things.
void send_to(Object& target, Object& other, Report r, Vec3 relative) {
    if (target.destroy_pending() || !target.active_in_hierarchy()) return;
    std::vector<Handle<Component>> list;
    list.reserve(target.components().size());
    for (auto& c : target.components()) list.push_back(c->handle<Component>());
    Handle<Object> other_h = other.handle();
    for (auto& h : list) {
        Component* c = h.get();
        if (!c || !c->is_active_and_enabled() || !other_h) continue;
        switch (r) {
        case Report::TriggerEnter: c->on_trigger_enter(other); break;
        case Report::TriggerStay: c->on_trigger_stay(other); break;
        case Report::TriggerExit: c->on_trigger_exit(other); break;
        case Report::CollisionEnter: c->on_collision_enter(Collision{&other, relative}); break;
        case Report::CollisionExit: c->on_collision_exit(Collision{&other, relative}); break;
        }
    }
}

Vec3 velocity_of(const Collider& c, bool pre_step) {
    RigidBody* rb = c.attached_rigidbody();
    if (!rb || !rb->impl() || !rb->impl()->body) return {};
    return pre_step && !rb->is_kinematic ? rb->impl()->pre_step_velocity
                                         : from_bt(rb->impl()->body->getLinearVelocity());
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Helpers shared with the vehicle

btTransform pose_of(const Object& o) { return make_tf(o.position(), o.rotation()); }

PhysicsWorld* physics_world() {
    World* w = current_world();
    return w ? dynamic_cast<PhysicsWorld*>(w->physics()) : nullptr;
}

std::unique_ptr<PhysicsWorld> make_physics_world() { return std::make_unique<PhysicsWorld>(); }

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
        for (auto n : names) m |= 1u << w->layer_index(n);
    return m;
}

// ---------------------------------------------------------------------------------------------------
// PhysicsWorld

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {
    impl_->world.setGravity(btVector3(0, -9.81f, 0));
    // Reports are ours: keep Bullet from tracking contact-added callbacks or interpolated motion states.
    impl_->world.setLatencyMotionStateInterpolation(false);
}

PhysicsWorld::~PhysicsWorld() {
    // Components that outlive the world (a world torn down without disabling them) must not point here.
    for (auto* s : impl_->shape_order) {
        if (s->object && s->in_world) impl_->world.removeCollisionObject(s->object.get());
        s->owner->impl_ = nullptr;
    }
    for (auto* b : impl_->body_order) {
        for (auto& [id, fn] : b->on_remove) fn();
        if (b->body && b->in_world) impl_->world.removeRigidBody(b->body.get());
        b->owner->impl_ = nullptr;
    }
}

void PhysicsWorld::set_gravity(Vec3 g) { impl_->world.setGravity(to_bt(g)); }
Vec3 PhysicsWorld::gravity() const { return from_bt(impl_->world.getGravity()); }
std::size_t PhysicsWorld::collider_count() const { return impl_->shapes.size(); }
std::size_t PhysicsWorld::step_count() const { return impl_->steps; }
PhysicsWorld::Stats PhysicsWorld::last_stats() const { return impl_->stats; }

void PhysicsWorld::add_body(RigidBody& b) {
    impl_->pending_bodies.push_back(&b);
    // Colliders below it may live as static objects now; they move into the body's compound.
    std::vector<Collider*> below;
    b.object().get_components_in_children<Collider>(below);
    for (Collider* c : below)
        if (c->is_active_and_enabled()) impl_->pending.push_back(c);
}

void PhysicsWorld::remove_body(RigidBody& b) {
    auto& I = *impl_;
    std::erase(I.pending_bodies, &b);
    auto it = I.bodies.find(&b);
    if (it == I.bodies.end()) return;
    BodyImpl* bi = it->second.get();
    for (auto& [id, fn] : bi->on_remove) fn();
    bi->on_remove.clear();
    // Its colliders end their contacts; those still enabled come back as static colliders.
    auto children = bi->children;
    for (Collider* c : children) {
        I.drop_collider(*c, true);
        if (c->is_active_and_enabled()) I.pending.push_back(c);
    }
    if (bi->body && bi->in_world) I.world.removeRigidBody(bi->body.get());
    std::erase(I.body_order, bi);
    b.impl_ = nullptr;
    I.bodies.erase(it);
}

void PhysicsWorld::add_collider(Collider& c) { impl_->pending.push_back(&c); }

void PhysicsWorld::remove_collider(Collider& c) {
    std::erase(impl_->pending, &c);
    impl_->drop_collider(c, true);
}

void PhysicsWorld::rebuild_collider(Collider& c) {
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

void PhysicsWorld::Impl::build_shape(ShapeImpl& s) {
    Collider& c = *s.owner;
    Vec3 sc = world_scale(c.object());
    s.shape.reset();
    s.mesh_data.reset();
    switch (c.kind()) {
    case Collider::Kind::Box: {
        auto& b = static_cast<BoxCollider&>(c);
        Vec3 half = scale(b.size, sc) * 0.5f;
        s.shape = std::make_unique<btBoxShape>(btVector3(std::max(half.x, 1e-3f), std::max(half.y, 1e-3f),
                                                         std::max(half.z, 1e-3f)));
        break;
    }
    case Collider::Kind::Sphere: {
        auto& sp = static_cast<SphereCollider&>(c);
        s.shape = std::make_unique<btSphereShape>(std::max(1e-3f, sp.radius * std::max({sc.x, sc.y, sc.z})));
        break;
    }
    case Collider::Kind::Capsule: {
        auto& cp = static_cast<CapsuleCollider&>(c);
        float r = std::max(1e-3f, cp.radius * std::max({sc.x, sc.y, sc.z}));
        float axis_scale = cp.direction == 0 ? sc.x : cp.direction == 2 ? sc.z : sc.y;
        float mid = std::max(0.0f, cp.height * axis_scale - 2 * r);
        if (cp.direction == 0) s.shape = std::make_unique<btCapsuleShapeX>(r, mid);
        else if (cp.direction == 2) s.shape = std::make_unique<btCapsuleShapeZ>(r, mid);
        else s.shape = std::make_unique<btCapsuleShape>(r, mid);
        break;
    }
    case Collider::Kind::Mesh: {
        auto& m = static_cast<MeshCollider&>(c);
        s.mesh_vertices.clear();
        s.mesh_indices.clear();
        if (m.vertices.empty()) {
            // The scenes' "plane" mesh: 10 × 10 m in X and Z before scale.
            for (Vec3 v : {Vec3{-5, 0, -5}, Vec3{5, 0, -5}, Vec3{5, 0, 5}, Vec3{-5, 0, 5}})
                s.mesh_vertices.push_back(to_bt(scale(v, sc)));
            s.mesh_indices = {0, 2, 1, 0, 3, 2};
        } else {
            for (Vec3 v : m.vertices) s.mesh_vertices.push_back(to_bt(scale(v, sc)));
            int n = int(m.vertices.size());
            for (std::size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
                int a = m.triangles[i], b = m.triangles[i + 1], d = m.triangles[i + 2];
                if (a < 0 || b < 0 || d < 0 || a >= n || b >= n || d >= n) {
                    log_line("physics: mesh collider on '" + c.object().name() + "' has a triangle index out of range; triangle skipped");
                    continue;
                }
                s.mesh_indices.insert(s.mesh_indices.end(), {a, b, d});
            }
        }
        if (s.mesh_indices.empty()) {
            log_line("physics: mesh collider on '" + c.object().name() + "' has no triangles; it collides with nothing");
            s.shape = std::make_unique<btEmptyShape>();
            break;
        }
        btIndexedMesh im;
        im.m_numTriangles = int(s.mesh_indices.size() / 3);
        im.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(s.mesh_indices.data());
        im.m_triangleIndexStride = 3 * sizeof(int);
        im.m_numVertices = int(s.mesh_vertices.size());
        im.m_vertexBase = reinterpret_cast<const unsigned char*>(s.mesh_vertices.data());
        im.m_vertexStride = sizeof(btVector3);
        im.m_indexType = PHY_INTEGER;
        im.m_vertexType = PHY_FLOAT;
        s.mesh_data = std::make_unique<btTriangleIndexVertexArray>();
        s.mesh_data->addIndexedMesh(im, PHY_INTEGER);
        s.shape = std::make_unique<btBvhTriangleMeshShape>(s.mesh_data.get(), true);
        break;
    }
    case Collider::Kind::Plane:
        s.shape = std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0);
        break;
    }
}

void PhysicsWorld::Impl::place_static(ShapeImpl& s) {
    btTransform tf = collider_pose(*s.owner);
    if (s.in_world && tf == s.written) return;
    s.written = tf;
    s.object->setWorldTransform(tf);
    s.object->setInterpolationWorldTransform(tf);
    if (s.in_world) world.updateSingleAabb(s.object.get());
}

void PhysicsWorld::Impl::rebuild_body(BodyImpl& b) {
    RigidBody& rb = *b.owner;
    if (b.body && b.in_world) world.removeRigidBody(b.body.get()), b.in_world = false;
    b.dirty = false;
    if (b.children.empty()) return; // a body without colliders waits for one

    btTransform bp = body_pose(rb);
    btTransform inv = bp.inverse();
    auto compound = std::make_unique<btCompoundShape>(true, int(b.children.size()));
    for (Collider* c : b.children) {
        ShapeImpl& s = *shapes.at(c);
        build_shape(s);
        compound->addChildShape(inv * collider_pose(*c), s.shape.get());
    }
    float mass = rb.is_kinematic ? 0.0f : std::max(rb.mass, 1e-4f);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) compound->calculateLocalInertia(mass, inertia);
    if (!b.body) {
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, compound.get(), inertia);
        b.body = std::make_unique<btRigidBody>(info);
        b.body->setUserPointer(&b.tag);
        b.body->setWorldTransform(bp);
        b.body->setInterpolationWorldTransform(bp);
        b.body->setLinearVelocity(to_bt(rb.pending_velocity_));
        b.body->setAngularVelocity(to_bt(rb.pending_angular_));
    } else {
        b.body->setCollisionShape(compound.get());
        b.body->setMassProps(mass, inertia);
        b.body->updateInertiaTensor();
    }
    b.compound = std::move(compound);
    int flags = b.body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT);
    if (rb.is_kinematic) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        if (!b.motion) b.motion = std::make_unique<btDefaultMotionState>(bp);
        b.motion->setWorldTransform(bp);
        b.body->setMotionState(b.motion.get());
    } else {
        b.body->setMotionState(nullptr);
    }
    b.body->setCollisionFlags(flags);
    // Sleeping bodies would drop out of trigger pairs and end their stays; the game has few bodies.
    b.body->setActivationState(DISABLE_DEACTIVATION);
    b.body->setDamping(bullet_damping(rb.drag), bullet_damping(rb.angular_drag));
    b.body->setFriction(b.children.front()->friction);
    b.body->setRestitution(b.children.front()->restitution);
    int k = rb.constraints;
    b.body->setLinearFactor(btVector3(k & FreezePositionX ? 0 : 1, k & FreezePositionY ? 0 : 1, k & FreezePositionZ ? 0 : 1));
    b.body->setAngularFactor(btVector3(k & FreezeRotationX ? 0 : 1, k & FreezeRotationY ? 0 : 1, k & FreezeRotationZ ? 0 : 1));
    if (rb.is_kinematic) world.addRigidBody(b.body.get(), kKinematicGroup, kAll ^ (kStaticGroup | kKinematicGroup));
    else world.addRigidBody(b.body.get(), kDynamicGroup, kAll);
    if (!rb.use_gravity) {
        b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.body->setGravity(btVector3(0, 0, 0));
    } else {
        b.body->setFlags(b.body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        b.body->setGravity(world.getGravity());
    }
    b.in_world = true;
    b.written_valid = false;
}

void PhysicsWorld::Impl::flush() {
    if (pending_bodies.empty() && pending.empty()) return;
    auto new_bodies = std::move(pending_bodies);
    pending_bodies.clear();
    for (RigidBody* rb : new_bodies) {
        if (bodies.count(rb) || !rb->is_active_and_enabled()) continue;
        auto bi = std::make_unique<BodyImpl>();
        bi->owner = rb;
        bi->tag.body = bi.get();
        rb->impl_ = bi.get();
        body_order.push_back(bi.get());
        bodies.emplace(rb, std::move(bi));
    }
    auto list = std::move(pending);
    pending.clear();
    std::vector<BodyImpl*> dirty;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Collider* c = list[i];
        if (std::find(list.begin(), list.begin() + i, c) != list.begin() + i) continue; // listed twice
        if (!c->is_active_and_enabled()) continue;
        // Take it out of where it lives now without ending its contacts: a rebuilt collider that still
        // touches keeps its pairs.
        drop_collider(*c, false);
        auto si = std::make_unique<ShapeImpl>();
        si->owner = c;
        si->tag.shape = si.get();
        si->serial = next_serial++;
        ShapeImpl& s = *si;
        c->impl_ = si.get();
        shape_order.push_back(si.get());
        shapes.emplace(c, std::move(si));

        RigidBody* rb = c->attached_rigidbody();
        BodyImpl* bi = rb ? rb->impl_ : nullptr;
        bool solid_child = bi && !c->is_trigger && c->kind() != Collider::Kind::Mesh && c->kind() != Collider::Kind::Plane;
        if (solid_child) {
            s.body = bi;
            s.tag.shape = nullptr; // reports resolve through the body's child index
            bi->children.push_back(c);
            if (std::find(dirty.begin(), dirty.end(), bi) == dirty.end()) dirty.push_back(bi);
            continue;
        }
        build_shape(s);
        s.object = std::make_unique<btCollisionObject>();
        s.object->setCollisionShape(s.shape.get());
        s.object->setUserPointer(&s.tag);
        s.object->setFriction(c->friction);
        s.object->setRestitution(c->restitution);
        s.follows_body = bi != nullptr;
        int flags = 0, group = kStaticGroup, mask = kAll ^ (kStaticGroup | kTriggerGroup | kKinematicGroup);
        if (c->is_trigger) {
            flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
            group = kTriggerGroup;
            mask = kDynamicGroup | kKinematicGroup;
        }
        if (s.follows_body) {
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            s.object->setActivationState(DISABLE_DEACTIVATION);
            if (!c->is_trigger) group = kKinematicGroup, mask = kAll ^ (kStaticGroup | kKinematicGroup);
        } else {
            flags |= btCollisionObject::CF_STATIC_OBJECT;
        }
        s.object->setCollisionFlags(flags);
        place_static(s);
        world.addCollisionObject(s.object.get(), group, mask);
        s.in_world = true;
    }
    for (BodyImpl* b : body_order)
        if (b->dirty && std::find(dirty.begin(), dirty.end(), b) == dirty.end()) dirty.push_back(b);
    for (BodyImpl* b : dirty) rebuild_body(*b);
}

void PhysicsWorld::Impl::drop_collider(Collider& c, bool send_exits) {
    if (send_exits) end_pairs_of(c);
    auto it = shapes.find(&c);
    if (it == shapes.end()) return;
    ShapeImpl* s = it->second.get();
    if (s->object && s->in_world) world.removeCollisionObject(s->object.get());
    if (BodyImpl* b = s->body) {
        std::erase(b->children, &c);
        // The compound still points at the shape: rebuild it now, before the shape goes.
        rebuild_body(*b);
    }
    std::erase(shape_order, s);
    c.impl_ = nullptr;
    shapes.erase(it);
}

void PhysicsWorld::Impl::end_pairs_of(Collider& c) {
    std::vector<Pair> ended;
    std::erase_if(current, [&](const Pair& p) {
        if (p.a != &c && p.b != &c) return false;
        ended.push_back(p);
        return true;
    });
    for (auto& p : ended) {
        Object* oa = p.ha.get();
        Object* ob = p.hb.get();
        if (!oa || !ob) continue;
        Vec3 rel = velocity_of(*p.a, false) - velocity_of(*p.b, false);
        Report r = p.trigger ? Report::TriggerExit : Report::CollisionExit;
        for_receivers(*p.a, [&](Object& t) { send_to(t, *ob, r, rel); });
        for_receivers(*p.b, [&](Object& t) { send_to(t, *oa, r, -rel); });
    }
}

void PhysicsWorld::Impl::collect(std::vector<Pair>& out) {
    out.clear();
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        int points = m->getNumContacts();
        if (points == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        bool trigger_pair = !o0->hasContactResponse() || !o1->hasContactResponse();
        float limit = trigger_pair ? kOverlapDistance : kTouchDistance;
        for (int k = 0; k < points; ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() > limit) continue;
            Collider* a = collider_of(o0, pt.m_index0);
            Collider* b = collider_of(o1, pt.m_index1);
            if (!a || !b || a == b) continue;
            if (a->attached_rigidbody() && a->attached_rigidbody() == b->attached_rigidbody()) continue;
            std::uint64_t sa = a->impl()->serial, sb = b->impl()->serial;
            if (sa > sb) std::swap(a, b), std::swap(sa, sb);
            out.push_back({a, b, sa, sb, a->is_trigger || b->is_trigger, {}, a->object().handle(), b->object().handle()});
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end(), [](const Pair& x, const Pair& y) { return x.sa == y.sa && x.sb == y.sb; }),
              out.end());
}

void PhysicsWorld::Impl::deliver(const std::vector<Pair>& now) {
    // Walk the previous and the new sorted pair lists together: new pairs enter, common ones stay,
    // vanished ones exit. `current` becomes the new list first, so reports that switch colliders off
    // find their pairs there.
    std::vector<Pair> prev = std::move(current);
    current = now;
    stats.trigger_pairs = stats.contact_pairs = stats.reports = 0;
    for (auto& p : now) (p.trigger ? stats.trigger_pairs : stats.contact_pairs)++;

    auto still_current = [&](const Pair& p) {
        return std::binary_search(current.begin(), current.end(), p);
    };
    auto report = [&](const Pair& p, Report r, Vec3 rel) {
        Object* oa = p.ha.get();
        Object* ob = p.hb.get();
        if (!oa || !ob) return;
        ++stats.reports;
        for_receivers(*p.a, [&](Object& t) { send_to(t, *ob, r, rel); });
        if (!p.hb.get() || !p.ha.get()) return;
        for_receivers(*p.b, [&](Object& t) { send_to(t, *oa, r, -rel); });
    };
    std::size_t i = 0, j = 0;
    while (i < prev.size() || j < now.size()) {
        bool take_prev = j >= now.size() || (i < prev.size() && prev[i] < now[j]);
        bool take_now = i >= prev.size() || (j < now.size() && now[j] < prev[i]);
        if (take_prev) {
            const Pair& p = prev[i++];
            // Colliders that went away already sent their exits when they went.
            if (!shapes.count(p.a) || !shapes.count(p.b)) continue;
            Vec3 rel = velocity_of(*p.a, false) - velocity_of(*p.b, false);
            report(p, p.trigger ? Report::TriggerExit : Report::CollisionExit, rel);
        } else if (take_now) {
            const Pair& p = now[j++];
            if (!still_current(p)) continue;
            Vec3 rel = velocity_of(*p.a, true) - velocity_of(*p.b, true);
            report(p, p.trigger ? Report::TriggerEnter : Report::CollisionEnter, rel);
        } else {
            const Pair& p = now[j++];
            ++i;
            if (p.trigger && still_current(p)) report(p, Report::TriggerStay, {});
        }
    }
}

void PhysicsWorld::step(float dt) {
    auto& I = *impl_;
    I.flush();
    // Object poses into Bullet: kinematic bodies follow their objects, dynamic ones are teleported when
    // code moved their object since the last step, static colliders when their object moved.
    for (BodyImpl* b : I.body_order) {
        if (!b->body || !b->in_world) continue;
        RigidBody& rb = *b->owner;
        if (rb.is_kinematic) {
            b->motion->setWorldTransform(body_pose(rb));
            continue;
        }
        const Object& o = rb.object();
        if (!b->written_valid || !(o.local_position() == b->written_pos) || !(o.local_rotation() == b->written_rot)) {
            btTransform tf = body_pose(rb);
            b->body->setWorldTransform(tf);
            b->body->setInterpolationWorldTransform(tf);
            I.world.updateSingleAabb(b->body.get());
        }
        b->pre_step_velocity = from_bt(b->body->getLinearVelocity());
    }
    for (ShapeImpl* s : I.shape_order)
        if (s->object) I.place_static(*s);

    I.world.stepSimulation(dt, 0);
    ++I.steps;

    for (BodyImpl* b : I.body_order) {
        if (!b->body || !b->in_world || b->owner->is_kinematic) continue;
        Object& o = b->owner->object();
        const btTransform& tf = b->body->getWorldTransform();
        Quat r = from_bt(tf.getRotation()).normalized();
        o.set_rotation(r);
        o.set_position(from_bt(tf.getOrigin()) - r * b->owner->center_of_mass);
        b->written_pos = o.local_position();
        b->written_rot = o.local_rotation();
        b->written_valid = true;
    }
    std::vector<Impl::Pair> now;
    I.collect(now);
    I.deliver(now);
}

namespace {
struct FilteredRay : btCollisionWorld::RayResultCallback {
    const PhysicsWorld::Impl& impl;
    const RaycastQuery& q;
    Collider* best = nullptr;
    btVector3 normal;
    FilteredRay(const PhysicsWorld::Impl& i, const RaycastQuery& query) : impl(i), q(query) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o && o->getUserPointer() != nullptr;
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

bool PhysicsWorld::raycast(const RaycastQuery& q, RaycastHit& hit) {
    auto& I = *impl_;
    I.flush();
    Vec3 dir = q.direction.normalized();
    if (dir.length_sq() == 0 || !(q.max_distance > 0)) return false;
    btVector3 from = to_bt(q.origin), to = to_bt(q.origin + dir * q.max_distance);
    FilteredRay cb(I, q);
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

// ---------------------------------------------------------------------------------------------------
// RigidBody

Vec3 RigidBody::velocity() const {
    return impl_ && impl_->body ? from_bt(impl_->body->getLinearVelocity()) : pending_velocity_;
}
void RigidBody::set_velocity(Vec3 v) {
    pending_velocity_ = v;
    if (impl_ && impl_->body) impl_->body->setLinearVelocity(to_bt(v) * impl_->body->getLinearFactor());
}
Vec3 RigidBody::angular_velocity() const {
    return impl_ && impl_->body ? from_bt(impl_->body->getAngularVelocity()) : pending_angular_;
}
void RigidBody::set_angular_velocity(Vec3 w) {
    pending_angular_ = w;
    // Bullet integrates the velocity as given; frozen axes must not turn even when code spins the body.
    if (impl_ && impl_->body) impl_->body->setAngularVelocity(to_bt(w) * impl_->body->getAngularFactor());
}
Vec3 RigidBody::point_velocity(Vec3 p) const {
    if (!impl_ || !impl_->body) return pending_velocity_;
    return from_bt(impl_->body->getVelocityInLocalPoint(to_bt(p) - impl_->body->getCenterOfMassPosition()));
}

void RigidBody::add_force(Vec3 f, ForceMode mode) {
    if (!impl_ || !impl_->body || is_kinematic) return;
    btRigidBody& b = *impl_->body;
    float m = b.getInvMass() > 0 ? 1.0f / b.getInvMass() : 0.0f;
    switch (mode) {
    case ForceMode::Force: b.applyCentralForce(to_bt(f)); break;
    case ForceMode::Impulse: b.applyCentralImpulse(to_bt(f)); break;
    case ForceMode::Acceleration: b.applyCentralForce(to_bt(f * m)); break;
    case ForceMode::VelocityChange: b.applyCentralImpulse(to_bt(f * m)); break;
    }
}

void RigidBody::add_force_at_position(Vec3 f, Vec3 p, ForceMode mode) {
    if (!impl_ || !impl_->body || is_kinematic) return;
    btRigidBody& b = *impl_->body;
    btVector3 rel = to_bt(p) - b.getCenterOfMassPosition();
    if (mode == ForceMode::Impulse || mode == ForceMode::VelocityChange) b.applyImpulse(to_bt(f), rel);
    else b.applyForce(to_bt(f), rel);
}

void RigidBody::add_torque(Vec3 t, ForceMode mode) {
    if (!impl_ || !impl_->body || is_kinematic) return;
    if (mode == ForceMode::Impulse || mode == ForceMode::VelocityChange) impl_->body->applyTorqueImpulse(to_bt(t));
    else impl_->body->applyTorque(to_bt(t));
}

void RigidBody::set_constraints(int bits) {
    constraints = bits;
    if (!impl_ || !impl_->body) return;
    btRigidBody& b = *impl_->body;
    int k = bits;
    b.setLinearFactor(btVector3(k & FreezePositionX ? 0 : 1, k & FreezePositionY ? 0 : 1, k & FreezePositionZ ? 0 : 1));
    b.setAngularFactor(btVector3(k & FreezeRotationX ? 0 : 1, k & FreezeRotationY ? 0 : 1, k & FreezeRotationZ ? 0 : 1));
    // A frozen axis also stops what is already moving about it.
    btVector3 w = b.getAngularVelocity() * b.getAngularFactor();
    btVector3 v = b.getLinearVelocity() * b.getLinearFactor();
    b.setAngularVelocity(w);
    b.setLinearVelocity(v);
}

void RigidBody::freeze_rotation(bool on) {
    set_constraints(on ? (constraints | FreezeRotation) : (constraints & ~FreezeRotation));
}

void RigidBody::set_kinematic(bool on) {
    is_kinematic = on;
    if (impl_) {
        impl_->dirty = true;
        if (auto* p = physics_world()) p->impl().flush(), p->impl().rebuild_body(*impl_);
    }
}

void RigidBody::set_mass(float kg) {
    mass = kg;
    if (impl_) {
        impl_->dirty = true;
        if (auto* p = physics_world()) p->impl().rebuild_body(*impl_);
    }
}

void RigidBody::sync_from_object() {
    if (impl_) impl_->written_valid = false;
}

bool RigidBody::sleeping() const { return impl_ && impl_->body && !impl_->body->isActive(); }
void RigidBody::wake_up() {
    if (impl_ && impl_->body) impl_->body->activate(true);
}

void RigidBody::on_enable() {
    if (auto* p = physics_world()) p->add_body(*this);
}
void RigidBody::on_disable() {
    if (auto* p = physics_world()) p->remove_body(*this);
}
void RigidBody::on_destroy() {
    if (auto* p = physics_world()) p->remove_body(*this);
}

void RigidBody::describe(Describe<RigidBody>& d) {
    d.field("mass", &RigidBody::mass).field("drag", &RigidBody::drag).field("angular_drag", &RigidBody::angular_drag);
    d.field("use_gravity", &RigidBody::use_gravity).field("is_kinematic", &RigidBody::is_kinematic);
    d.field("center_of_mass", &RigidBody::center_of_mass).field("constraints", &RigidBody::constraints);
}

// ---------------------------------------------------------------------------------------------------
// Colliders

RigidBody* Collider::attached_rigidbody() const {
    for (const Object* o = &object(); o; o = o->parent())
        if (auto* rb = o->get_component<RigidBody>(); rb && rb->is_active_and_enabled()) return rb;
    return nullptr;
}

void Collider::bounds(Vec3& mn, Vec3& mx) const {
    mn = mx = object().position();
    if (!impl_) return;
    btVector3 a, b;
    if (impl_->object) impl_->object->getCollisionShape()->getAabb(impl_->object->getWorldTransform(), a, b);
    else if (impl_->shape) impl_->shape->getAabb(collider_pose(*this), a, b);
    else return;
    mn = from_bt(a), mx = from_bt(b);
}

void Collider::on_enable() {
    if (auto* p = physics_world()) p->add_collider(*this);
}
void Collider::on_disable() {
    if (auto* p = physics_world()) p->remove_collider(*this);
}
void Collider::on_destroy() {
    if (auto* p = physics_world()) p->remove_collider(*this);
}

void Collider::describe(Describe<Collider>& d) {
    d.field("is_trigger", &Collider::is_trigger).field("center", &Collider::center);
    d.field("friction", &Collider::friction).field("restitution", &Collider::restitution);
}
void BoxCollider::describe(Describe<BoxCollider>& d) {
    d.base<Collider>();
    d.field("size", &BoxCollider::size);
}
void SphereCollider::describe(Describe<SphereCollider>& d) {
    d.base<Collider>();
    d.field("radius", &SphereCollider::radius);
}
void CapsuleCollider::describe(Describe<CapsuleCollider>& d) {
    d.base<Collider>();
    d.field("radius", &CapsuleCollider::radius).field("height", &CapsuleCollider::height);
    d.field("direction", &CapsuleCollider::direction);
}
void MeshCollider::describe(Describe<MeshCollider>& d) {
    d.base<Collider>();
    d.field("vertices", &MeshCollider::vertices).field("triangles", &MeshCollider::triangles);
}
void PlaneCollider::describe(Describe<PlaneCollider>& d) { d.base<Collider>(); }

} // namespace eng
