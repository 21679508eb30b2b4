#include <algorithm>
#include <cstring>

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
    for (const Object* p = o.parent(); p; p = p->parent())
        s = scale(s, p->local_scale());
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

btTransform make_tf(Vec3 p, Quat q) {
    return btTransform(to_bt(q), to_bt(p));
}

// The collider's own frame in the world: its object's pose moved by the scaled centre.
btTransform collider_pose(const Collider& c) {
    const Object& o = c.object();
    Quat r = o.rotation();
    return make_tf(o.position() + r * scale(c.center(), world_scale(o)), r);
}

btTransform body_pose(const RigidBody& b) {
    const Object& o = b.object();
    Quat r = o.rotation();
    return make_tf(o.position() + r * b.center_of_mass, r);
}

World* current_world() {
    return World::current();
}

// Calls fn(object, its handle) for the collider's object and for the object of its rigid body when that
// is another one. `body_h` is the pair's handle for the body's object: taken the first time, reused
// while it names that object, so lasting pairs take no new handle.
template <class F>
void for_receivers(PhysicsWorld::Impl& I, Collider& self, const Handle<Object>& own_h, Handle<Object>& body_h,
                   F&& fn) {
    Object& own = self.object();
    fn(own, own_h);
    if (RigidBody* rb = I.body_of(self); rb && &rb->object() != &own) {
        Object& body = rb->object();
        // Only an unset handle is written: one already set may be held by a report further out.
        if (!body_h.is_set()) body_h = body.handle();
        if (body_h.raw() == &body && body_h) {
            fn(body, body_h);
        } else {
            Handle<Object> h = body.handle();
            fn(body, h);
        }
    }
}

enum class Report { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter, CollisionExit };

// Calls the report on every active, enabled component of `target`. `target_h` and `other_h` are live
// handles of the two objects; they tell when a report destroyed one.
void send_to(Object& target, const Handle<Object>& target_h, Object& other, const Handle<Object>& other_h,
             Report r, Vec3 relative) {
    if (target.destroy_pending() || !target.active_in_hierarchy()) return;
    // The receivers are the components the object has now: a report may add some (they wait for the
    // next report) or, replacing the scene at once, take some away (they are not called). Components
    // leave an object's list only while the object lives on or together with it, so a pointer from the
    // list taken here is safe to call while it is still in the list and the object's handle is live.
    constexpr std::size_t kInline = 16;
    Component* inline_list[kInline];
    std::vector<Component*> long_list;
    const std::size_t count = target.components().size();
    Component** list = inline_list;
    if (count > kInline) long_list.resize(count), list = long_list.data();
    for (std::size_t i = 0; i < count; ++i)
        list[i] = target.components()[i].get();
    for (std::size_t i = 0; i < count; ++i) {
        if (!target_h || !other_h) return;
        Component* c = list[i];
        static constexpr std::uint8_t kBits[] = {kTriggerEnter, kTriggerStay, kTriggerExit, kCollisionEnter,
                                                 kCollisionExit};
        if (!(c->type().reports & kBits[int(r)])) continue; // a listener only for what it overrides
        const auto& now = target.components();
        if (i >= now.size() || now[i].get() != c)
            if (std::none_of(now.begin(), now.end(), [c](const auto& p) { return p.get() == c; })) continue;
        if (!c->is_active_and_enabled()) continue;
        switch (r) {
        case Report::TriggerEnter:
            c->on_trigger_enter(other);
            break;
        case Report::TriggerStay:
            c->on_trigger_stay(other);
            break;
        case Report::TriggerExit:
            c->on_trigger_exit(other);
            break;
        case Report::CollisionEnter:
            c->on_collision_enter(Collision{&other, relative});
            break;
        case Report::CollisionExit:
            c->on_collision_exit(Collision{&other, relative});
            break;
        }
    }
}

Vec3 velocity_of(PhysicsWorld::Impl& I, Collider& c, bool pre_step) {
    RigidBody* rb = I.body_of(c);
    if (!rb || !rb->impl() || !rb->impl()->body) return {};
    return pre_step && !rb->is_kinematic ? rb->impl()->pre_step_velocity
                                         : from_bt(rb->impl()->body->getLinearVelocity());
}

} // namespace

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
}

PhysicsWorld::~PhysicsWorld() {
    if (g_known_world == this) g_known_hook = nullptr, g_known_world = nullptr;
    // Components that outlive the world (a world torn down without disabling them) must not point here.
    for (auto* s : impl_->shape_order) {
        if (s->object && s->in_world) impl_->world.removeCollisionObject(s->object.get());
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

void PhysicsWorld::Impl::build_shape(ShapeImpl& s) {
    Collider& c = *s.owner;
    Vec3 sc = world_scale(c.object());
    s.shape.reset();
    s.mesh_data.reset();
    switch (c.kind()) {
    case Collider::Kind::Box: {
        auto& b = static_cast<BoxCollider&>(c);
        Vec3 half = scale(b.size, sc) * 0.5f;
        s.shape = std::make_unique<btBoxShape>(
            btVector3(std::max(half.x, 1e-3f), std::max(half.y, 1e-3f), std::max(half.z, 1e-3f)));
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
        if (cp.direction == 0)
            s.shape = std::make_unique<btCapsuleShapeX>(r, mid);
        else if (cp.direction == 2)
            s.shape = std::make_unique<btCapsuleShapeZ>(r, mid);
        else
            s.shape = std::make_unique<btCapsuleShape>(r, mid);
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
            for (Vec3 v : m.vertices)
                s.mesh_vertices.push_back(to_bt(scale(v, sc)));
            int n = int(m.vertices.size());
            for (std::size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
                int a = m.triangles[i], b = m.triangles[i + 1], d = m.triangles[i + 2];
                if (a < 0 || b < 0 || d < 0 || a >= n || b >= n || d >= n) {
                    log_line("physics: mesh collider on '" + c.object().name() +
                             "' has a triangle index out of range; triangle skipped");
                    continue;
                }
                s.mesh_indices.insert(s.mesh_indices.end(), {a, b, d});
            }
        }
        if (s.mesh_indices.empty()) {
            log_line("physics: mesh collider on '" + c.object().name() +
                     "' has no triangles; it collides with nothing");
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

namespace {
ShapeImpl::LocalPose local_pose_of(const Object& o) {
    return {o.local_position(), o.local_rotation(), o.local_scale()};
}

// True while the collider's object, its ancestors and its centre are as they were when its pose was
// last computed, so that pose still holds. Only live parent links are followed. Values are compared bit
// for bit: equal bits give the same pose, and any other difference has the pose computed and compared
// as before.
bool placed_pose_holds(const ShapeImpl& s) {
    Vec3 center = s.owner->center();
    if (s.placed_from.empty() || std::memcmp(&center, &s.placed_center, sizeof center) != 0) return false;
    const Object* o = &s.owner->object();
    for (const ShapeImpl::Link& l : s.placed_from) {
        if (o != l.object) return false;
        ShapeImpl::LocalPose now = local_pose_of(*o);
        if (std::memcmp(&now, &l.pose, sizeof now) != 0) return false;
        o = o->parent();
    }
    return o == nullptr;
}

void remember_placement(ShapeImpl& s) {
    s.placed_from.clear();
    for (const Object* o = &s.owner->object(); o; o = o->parent())
        s.placed_from.push_back({o, local_pose_of(*o)});
    s.placed_center = s.owner->center();
}
} // namespace

void PhysicsWorld::Impl::place_static(ShapeImpl& s) {
    // Most static colliders (zones, kerbs, the road) never move: skip the world pose of those.
    if (s.in_world && placed_pose_holds(s)) return;
    btTransform tf = collider_pose(*s.owner);
    remember_placement(s);
    if (s.in_world && tf == s.written) return;
    s.written = tf;
    s.object->setWorldTransform(tf);
    s.object->setInterpolationWorldTransform(tf);
    if (s.in_world) world.updateSingleAabb(s.object.get());
}

namespace {
bool zero_bits(const Vec3& v) {
    constexpr Vec3 zero{};
    return std::memcmp(&v, &zero, sizeof v) == 0;
}

// Copies what place_static last computed from into the side-by-side entry.
void mirror(PhysicsWorld::Impl::Placement& p) {
    const ShapeImpl& s = *p.shape;
    p.quick = s.placed_from.size() == 1 && zero_bits(s.placed_center);
    if (p.quick)
        p.position = s.placed_from.front().pose.position, p.rotation = s.placed_from.front().pose.rotation;
}
} // namespace

void PhysicsWorld::Impl::place_statics() {
    if (placements_dirty) {
        placements.clear();
        placed_on.clear();
        placement_centers.clear();
        for (ShapeImpl* s : shape_order)
            if (s->object && s->in_world) {
                Object& o = s->owner->object();
                o.watch_transform();
                placed_on[&o].push_back(std::uint32_t(placements.size()));
                placements.push_back({s, &o, s->owner, {}, {}, false});
                placement_centers.push_back(s->owner->center());
                mirror(placements.back());
            }
        placements_dirty = false;
        seen_centre_changes = Collider::centre_changes();
        if (!placements.empty()) placements.front().object->world().take_moved(moved);
        // Changes before the objects were watched went unlisted: look at every placement once.
        for (Placement& p : placements) {
            // place_static's own test, on the side-by-side copy: with no parent and no centre offset
            // the collider's pose is its object's local position and rotation (the scale moves
            // nothing).
            if (p.quick && !p.object->parent() && zero_bits(p.collider->center())) {
                Vec3 at = p.object->local_position();
                Quat turn = p.object->local_rotation();
                if (std::memcmp(&at, &p.position, sizeof at) == 0 &&
                    std::memcmp(&turn, &p.rotation, sizeof turn) == 0)
                    continue;
            }
            place_static(*p.shape);
            mirror(p);
        }
        return;
    }
    // The moved objects are listed by their own world (the placements' objects all live in one).
    moved.clear();
    if (placements.empty()) return;
    placements.front().object->world().take_moved(moved);
    due.clear();
    // A moved object moves every placement in its subtree; only watched children hold any.
    for (Object* m : moved) {
        walk.assign(1, m);
        while (!walk.empty()) {
            Object* o = walk.back();
            walk.pop_back();
            if (auto it = placed_on.find(o); it != placed_on.end())
                due.insert(due.end(), it->second.begin(), it->second.end());
            for (Object* c : o->children())
                if (c->transform_watched()) walk.push_back(c);
        }
    }
    if (Collider::centre_changes() != seen_centre_changes) {
        seen_centre_changes = Collider::centre_changes();
        for (std::uint32_t i = 0; i < placements.size(); ++i) {
            Vec3 now = placements[i].collider->center();
            if (std::memcmp(&now, &placement_centers[i], sizeof now) != 0)
                placement_centers[i] = now, due.push_back(i);
        }
    }
    // In placement order, as a walk over all of them would have placed them.
    std::sort(due.begin(), due.end());
    due.erase(std::unique(due.begin(), due.end()), due.end());
    for (std::uint32_t i : due) {
        place_static(*placements[i].shape);
        mirror(placements[i]);
    }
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
    b.body->setLinearFactor(
        btVector3(k & FreezePositionX ? 0 : 1, k & FreezePositionY ? 0 : 1, k & FreezePositionZ ? 0 : 1));
    b.body->setAngularFactor(
        btVector3(k & FreezeRotationX ? 0 : 1, k & FreezeRotationY ? 0 : 1, k & FreezeRotationZ ? 0 : 1));
    if (rb.is_kinematic)
        world.addRigidBody(b.body.get(), kKinematicGroup, kAll ^ (kStaticGroup | kKinematicGroup));
    else
        world.addRigidBody(b.body.get(), kDynamicGroup, kAll);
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
    ++generation;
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
        bool solid_child =
            bi && !c->is_trigger && c->kind() != Collider::Kind::Mesh && c->kind() != Collider::Kind::Plane;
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
        placements_dirty = true;
    }
    for (BodyImpl* b : body_order)
        if (b->dirty && std::find(dirty.begin(), dirty.end(), b) == dirty.end()) dirty.push_back(b);
    for (BodyImpl* b : dirty)
        rebuild_body(*b);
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
    placements_dirty = true;
    c.impl_ = nullptr;
    shapes.erase(it);
}

void PhysicsWorld::Impl::end_pairs_of(Collider& c) {
    auto send_exits = [this](Pair& p) {
        Object* oa = p.ha.get();
        Object* ob = p.hb.get();
        if (!oa || !ob) return;
        Vec3 rel = velocity_of(*this, *p.a, false) - velocity_of(*this, *p.b, false);
        Report r = p.trigger ? Report::TriggerExit : Report::CollisionExit;
        for_receivers(*this, *p.a, p.ha, p.body_a,
                      [&](Object& t, const Handle<Object>& th) { send_to(t, th, *ob, p.hb, r, rel); });
        for_receivers(*this, *p.b, p.hb, p.body_b,
                      [&](Object& t, const Handle<Object>& th) { send_to(t, th, *oa, p.ha, r, -rel); });
    };
    if (delivering) {
        // The walk over this step's reports holds the list: the pairs are marked ended (all of them
        // before the first exit goes out) and leave the list when the walk is done.
        std::vector<std::size_t> ended;
        for (std::size_t k = 0; k < current.size(); ++k)
            if (!current[k].ended && (current[k].a == &c || current[k].b == &c))
                current[k].ended = true, ended.push_back(k);
        for (std::size_t k : ended)
            send_exits(current[k]);
        return;
    }
    std::vector<Pair> ended;
    std::erase_if(current, [&](const Pair& p) {
        if (p.a != &c && p.b != &c) return false;
        ended.push_back(p);
        return true;
    });
    for (auto& p : ended)
        send_exits(p);
}

void PhysicsWorld::Impl::collect(std::vector<PairKey>& out) {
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
        bool any = false;
        int last0 = 0, last1 = 0;
        for (int k = 0; k < points; ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() > limit) continue;
            // The points of one manifold nearly always name the same pair of colliders.
            if (any && pt.m_index0 == last0 && pt.m_index1 == last1) continue;
            any = true, last0 = pt.m_index0, last1 = pt.m_index1;
            Collider* a = collider_of(o0, pt.m_index0);
            Collider* b = collider_of(o1, pt.m_index1);
            if (!a || !b || a == b) continue;
            if (RigidBody* ra = body_of(*a); ra && ra == body_of(*b)) continue;
            std::uint64_t sa = a->impl()->serial, sb = b->impl()->serial;
            if (sa > sb) std::swap(a, b), std::swap(sa, sb);
            out.push_back({a, b, sa, sb, a->is_trigger || b->is_trigger});
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end(),
                          [](const PairKey& x, const PairKey& y) { return x.sa == y.sa && x.sb == y.sb; }),
              out.end());
}

void PhysicsWorld::Impl::deliver(const std::vector<PairKey>& now) {
    // The new list is made first, so reports that switch colliders off find their pairs there; lasting
    // pairs carry their handles over. Then the previous and the new sorted lists are walked together:
    // new pairs enter, common ones stay, vanished ones exit. While the walk runs, pairs that end are only
    // marked (the list must not move under it) and leave the list when the walk is done.
    std::swap(previous, current);
    current.clear();
    stats.trigger_pairs = stats.contact_pairs = stats.reports = 0;
    for (std::size_t i = 0; const PairKey& k : now) {
        (k.trigger ? stats.trigger_pairs : stats.contact_pairs)++;
        while (i < previous.size() && previous[i] < k)
            ++i;
        Pair& p = current.emplace_back();
        static_cast<PairKey&>(p) = k;
        if (i < previous.size() && !(k < previous[i])) {
            Pair& was = previous[i];
            p.ha = std::move(was.ha), p.hb = std::move(was.hb);
            p.body_a = std::move(was.body_a), p.body_b = std::move(was.body_b);
        } else {
            p.ha = k.a->object().handle(), p.hb = k.b->object().handle();
        }
    }

    auto report = [&](Pair& p, Report r, Vec3 rel) {
        Object* oa = p.ha.get();
        Object* ob = p.hb.get();
        if (!oa || !ob) return;
        ++stats.reports;
        for_receivers(*this, *p.a, p.ha, p.body_a,
                      [&](Object& t, const Handle<Object>& th) { send_to(t, th, *ob, p.hb, r, rel); });
        if (!p.hb.get() || !p.ha.get()) return;
        for_receivers(*this, *p.b, p.hb, p.body_b,
                      [&](Object& t, const Handle<Object>& th) { send_to(t, th, *oa, p.ha, r, -rel); });
    };
    // However the walk ends, the marked pairs leave the list and removals act at once again.
    struct WalkEnd {
        Impl& I;
        ~WalkEnd() {
            I.delivering = false;
            std::erase_if(I.current, [](const Pair& p) { return p.ended; });
            I.previous.clear();
        }
    } walk_end{*this};
    delivering = true;
    std::size_t i = 0, j = 0;
    while (i < previous.size() || j < current.size()) {
        bool take_prev = j >= current.size() || (i < previous.size() && previous[i] < current[j]);
        bool take_now = i >= previous.size() || (j < current.size() && current[j] < previous[i]);
        if (take_prev) {
            Pair& p = previous[i++];
            // Colliders that went away already sent their exits when they went.
            if (!shapes.count(p.a) || !shapes.count(p.b)) continue;
            Vec3 rel = velocity_of(*this, *p.a, false) - velocity_of(*this, *p.b, false);
            report(p, p.trigger ? Report::TriggerExit : Report::CollisionExit, rel);
        } else if (take_now) {
            Pair& p = current[j++];
            if (p.ended) continue;
            Vec3 rel = velocity_of(*this, *p.a, true) - velocity_of(*this, *p.b, true);
            report(p, p.trigger ? Report::TriggerEnter : Report::CollisionEnter, rel);
        } else {
            Pair& p = current[j++];
            ++i;
            if (p.trigger && !p.ended) report(p, Report::TriggerStay, {});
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
        if (!b->written_valid || !(o.local_position() == b->written_pos) ||
            !(o.local_rotation() == b->written_rot)) {
            btTransform tf = body_pose(rb);
            b->body->setWorldTransform(tf);
            b->body->setInterpolationWorldTransform(tf);
            I.world.updateSingleAabb(b->body.get());
        }
        b->pre_step_velocity = from_bt(b->body->getLinearVelocity());
    }
    I.place_statics();

    for (btActionInterface* a : I.pre_step_actions)
        a->updateAction(&I.world, dt);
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
    I.collect(I.found);
    I.deliver(I.found);
}

namespace {
struct FilteredRay : btCollisionWorld::RayResultCallback {
    const PhysicsWorld::Impl& impl;
    const RaycastQuery& q;
    Collider* best = nullptr;
    btVector3 normal;
    FilteredRay(const PhysicsWorld::Impl& i, const RaycastQuery& query) : impl(i), q(query) {}
    // Turns away, before Bullet's narrow phase, whatever addSingleResult would drop anyway: a ray along a
    // road of trigger zones would otherwise cast against every zone it crosses.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* tag = o ? static_cast<const ObjectTag*>(o->getUserPointer()) : nullptr;
        if (!tag) return false;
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
    case ForceMode::Force:
        b.applyCentralForce(to_bt(f));
        break;
    case ForceMode::Impulse:
        b.applyCentralImpulse(to_bt(f));
        break;
    case ForceMode::Acceleration:
        b.applyCentralForce(to_bt(f * m));
        break;
    case ForceMode::VelocityChange:
        b.applyCentralImpulse(to_bt(f * m));
        break;
    }
}

void RigidBody::add_force_at_position(Vec3 f, Vec3 p, ForceMode mode) {
    if (!impl_ || !impl_->body || is_kinematic) return;
    btRigidBody& b = *impl_->body;
    btVector3 rel = to_bt(p) - b.getCenterOfMassPosition();
    if (mode == ForceMode::Impulse || mode == ForceMode::VelocityChange)
        b.applyImpulse(to_bt(f), rel);
    else
        b.applyForce(to_bt(f), rel);
}

void RigidBody::add_torque(Vec3 t, ForceMode mode) {
    if (!impl_ || !impl_->body || is_kinematic) return;
    if (mode == ForceMode::Impulse || mode == ForceMode::VelocityChange)
        impl_->body->applyTorqueImpulse(to_bt(t));
    else
        impl_->body->applyTorque(to_bt(t));
}

void RigidBody::set_constraints(int bits) {
    constraints = bits;
    if (!impl_ || !impl_->body) return;
    btRigidBody& b = *impl_->body;
    int k = bits;
    b.setLinearFactor(
        btVector3(k & FreezePositionX ? 0 : 1, k & FreezePositionY ? 0 : 1, k & FreezePositionZ ? 0 : 1));
    b.setAngularFactor(
        btVector3(k & FreezeRotationX ? 0 : 1, k & FreezeRotationY ? 0 : 1, k & FreezeRotationZ ? 0 : 1));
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

bool RigidBody::sleeping() const {
    return impl_ && impl_->body && !impl_->body->isActive();
}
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
    d.field("mass", &RigidBody::mass)
        .field("drag", &RigidBody::drag)
        .field("angular_drag", &RigidBody::angular_drag);
    d.field("use_gravity", &RigidBody::use_gravity).field("is_kinematic", &RigidBody::is_kinematic);
    d.field("center_of_mass", &RigidBody::center_of_mass).field("constraints", &RigidBody::constraints);
}

// ---------------------------------------------------------------------------------------------------
// Colliders

RigidBody* Collider::attached_rigidbody() const {
    for (const Object* o = &object(); o; o = o->parent())
        if (auto* rb = find_component<RigidBody>(*o); rb && rb->is_active_and_enabled()) return rb;
    return nullptr;
}

void Collider::bounds(Vec3& mn, Vec3& mx) const {
    mn = mx = object().position();
    if (!impl_) return;
    btVector3 a, b;
    if (impl_->object)
        impl_->object->getCollisionShape()->getAabb(impl_->object->getWorldTransform(), a, b);
    else if (impl_->shape)
        impl_->shape->getAabb(collider_pose(*this), a, b);
    else
        return;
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

void Collider::set_center(Vec3 c) {
    center_ = c;
    ++centre_changes_;
}

void Collider::describe(Describe<Collider>& d) {
    d.field("is_trigger", &Collider::is_trigger).field("center", &Collider::center_);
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
void PlaneCollider::describe(Describe<PlaneCollider>& d) {
    d.base<Collider>();
}

} // namespace eng
