// Bullet-side state of the physics world, shared by the physics and vehicle sources of the platform.
// Not for game code: it includes Bullet.
#pragma once
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/physics/physics.h"
#include "platform/physics/static_tree.h"
#include "platform/physics/trigger_overlap.h"

namespace eng {

inline btVector3 to_bt(Vec3 v) {
    return {v.x, v.y, v.z};
}
inline Vec3 from_bt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion to_bt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quat from_bt(const btQuaternion& q) {
    return Quat{q.w(), q.x(), q.y(), q.z()};
}
// Bullet's damping (fraction of velocity lost per second, 0..1) for a body's drag in 1/s.
inline btScalar bullet_damping(float drag) {
    return std::clamp(drag * 0.02f, 0.0f, 1.0f);
}

struct BodyImpl;
struct ShapeImpl;

// Where a kinematic body is to be: written by the game before each step, read back by Bullet in it.
// Bullet's default motion state multiplies by a centre-of-mass offset each way, which ours never has.
struct KinematicPose : btMotionState {
    btTransform pose;
    explicit KinematicPose(const btTransform& at) : pose(at) {}
    void getWorldTransform(btTransform& out) const override { out = pose; }
    void setWorldTransform(const btTransform& at) override { pose = at; }
};
// What a Bullet collision object stands for (its user pointer).
struct ObjectTag {
    BodyImpl* body = nullptr;
    ShapeImpl* shape = nullptr;
};

// A rigid body: one Bullet body with a compound of its solid colliders.
// What the step's walk over the bodies reads comes first, within one cache line of a body that starts
// on one: the walk runs after Bullet's step has pushed the bodies out of the caches.
struct alignas(64) BodyImpl {
    std::unique_ptr<btRigidBody> body;
    RigidBody* owner = nullptr;
    // The owner's object, kept here so a step reads it beside the owner rather than through it.
    Object* object = nullptr;
    std::unique_ptr<KinematicPose> motion;
    bool in_world = false;
    bool written_valid = false;
    // The object's pose (and, for a kinematic body, its centre of mass) as last handed to Bullet.
    Vec3 written_pos{};
    Quat written_rot{};
    Vec3 written_com{};
    Vec3 written_offset{};    // a kinematic body's centre of mass as last rotated into the world
    Vec3 pre_step_velocity{}; // m/s, for impact speeds of this step's new contacts
    ObjectTag tag;
    std::vector<std::pair<int, std::function<void()>>> on_remove; // platform parts holding the body
    std::unique_ptr<btCompoundShape> compound;
    std::vector<Collider*> children; // child index in the compound -> collider
    bool dirty = true;               // compound needs a rebuild
};

// A collider's own Bullet object (static colliders and triggers), or a child of a body's compound.
struct ShapeImpl {
    ObjectTag tag;
    Collider* owner = nullptr;
    std::uint64_t serial = 0; // creation order: stable order of reports
    // Collider::attached_rigidbody() as last found, with the objects the search walked (own object
    // first, up to the body's object or the root). It holds while those objects are still each other's
    // parents and no body or collider came, went or was switched since (the world's generation).
    // Kept next to the fields above: the pair collection and the reports read them together.
    static constexpr int kChain = 6;
    RigidBody* attached = nullptr;
    std::uint64_t attached_generation = 0;
    int attached_depth = 0;
    const Object* attached_chain[kChain] = {};
    bool in_world = false;
    std::shared_ptr<const BakedMesh> baked; // outlives the shape and mesh below, which point into it
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleIndexVertexArray> mesh_data;
    std::vector<btVector3> mesh_vertices;
    std::vector<int> mesh_indices;
    std::unique_ptr<btCollisionObject> object; // null when it lives in a body's compound
    BodyImpl* body = nullptr;                  // the compound it is part of
    btTransform written;
    bool follows_body = false;      // a trigger under a moving body: moved to its object every step
    bool surface = false;           // a mesh or plane collider: rays that pass through meshes skip it
    btDbvtNode* obstacle = nullptr; // its leaf in the world's tree of resting solid obstacles
    bool resting = false;           // in the broadphase only, not in Bullet's list of objects (add_resting)
    // The local poses (own object, then each ancestor) and centre its world pose was last computed
    // from: while they hold, the pose is the same and the step need not compute it again.
    struct LocalPose {
        Vec3 position;
        Quat rotation;
        Vec3 scale;
    };
    struct Link {
        const Object* object;
        LocalPose pose;
    };
    std::vector<Link> placed_from;
    Vec3 placed_center{};
};

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    TriggerDispatcher dispatcher{&config}; // trigger pairs of boxes and spheres by overlap alone
    StaticTreeBroadphase broadphase;       // its resting tree rebuilt once after statics arrive
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // Actions (the cars' suspension and drive) that run before each step rather than after it as Bullet
    // runs its own: their impulses are then integrated in the same step, so a car at rest on its wheels
    // reads zero velocity instead of the one step of gravity the suspension is about to cancel.
    std::vector<btActionInterface*> pre_step_actions;

    // The resting solid colliders that are neither meshes nor planes (parked cars, props), apart from
    // the broadphase, whose resting tree they share with the places' meshes: a ray that passes through
    // meshes walks this tree and the bodies, and so never the meshes' many leaves.
    btDbvt obstacles;
    // Moves on (unique in the process) whenever an obstacle comes, moves or goes: RaySurroundings filled
    // before that no longer hold.
    std::uint64_t obstacles_version = 0;
    void obstacles_changed();

    std::map<RigidBody*, std::unique_ptr<BodyImpl>> bodies;
    std::map<Collider*, std::unique_ptr<ShapeImpl>> shapes;
    std::uint64_t colliders_dropped = 0; // raised by every drop_collider, to tell when pairs may dangle
    std::vector<BodyImpl*> body_order;   // insertion order, for a deterministic walk
    // This step's dynamic bodies in the world, in that order, listed by the walk before the step: the
    // walk after it copies their poses back without touching the kinematic traffic again.
    std::vector<BodyImpl*> dynamic_now;
    // Raised whenever a body enters or leaves Bullet's world; the casts' list of the bodies' broadphase
    // proxies (in body order) is made again when it moved.
    std::uint64_t bodies_version = 0, body_proxies_version = ~std::uint64_t(0);
    std::vector<std::pair<const btBroadphaseProxy*, btRigidBody*>> body_proxies;
    std::vector<ShapeImpl*> shape_order;
    // What each step checks of every collider with its own Bullet object (shape order), kept side by
    // side so that looking over a few hundred resting zones stays cheap. Rebuilt after colliders come
    // or go. For a collider centred on an object without a parent, the pose is the object's local
    // position and rotation (`quick`); the others are checked by place_static.
    struct Placement {
        ShapeImpl* shape;
        const Object* object;
        const Collider* collider;
        Vec3 position;
        Quat rotation;
        bool quick;
    };
    std::vector<Placement> placements;
    World* placements_world = nullptr; // where the placements' objects live, null without any
    bool placements_dirty = true;
    // Between rebuilds a step looks only at the placements on objects whose transforms changed (the
    // world lists them once they are watched) and at those whose collider centre changed.
    std::unordered_map<const Object*, std::vector<std::uint32_t>> placed_on; // object -> placements
    std::vector<Vec3> placement_centers; // each placement's collider centre as last seen
    std::uint64_t seen_centre_changes = 0;
    std::vector<Object*> moved; // this step's moved objects, reused
    std::vector<Object*> walk;
    std::vector<std::uint32_t> due;
    std::vector<Collider*> pending; // colliders to (re)build before the next step or query
    std::vector<RigidBody*> pending_bodies;
    std::uint64_t next_serial = 1;
    std::uint64_t generation = 1; // moves on whenever a body or collider comes, goes or changes
    std::size_t steps = 0;
    Stats stats;

    // A touching or overlapping pair of colliders, `a` the one created first.
    struct PairKey {
        Collider* a;
        Collider* b;
        std::uint64_t sa, sb;
        bool trigger;
        friend bool operator<(const PairKey& x, const PairKey& y) {
            return x.sa != y.sa ? x.sa < y.sa : x.sb < y.sb;
        }
    };
    // A pair as reported. Its handles (the colliders' objects, the objects of their bodies) are taken
    // when it begins and kept while it lasts, so a lasting pair costs no handle per step.
    struct Pair : PairKey {
        Pair() = default;
        explicit Pair(const PairKey& k) : PairKey(k) {}
        Handle<Object> ha, hb;
        Handle<Object> body_a, body_b;
        bool ended = false;   // it ended while a step's reports were being delivered
        bool entered = false; // its enter went out: only then is an exit due
    };
    std::vector<Pair> current;  // sorted by serials
    std::vector<Pair> previous; // the step before, while a step's reports are delivered
    std::vector<PairKey> found; // this step's pairs as collected
    bool delivering = false;
    // Exits due because a collider was switched off, its object deactivated or destroyed, or its body
    // removed. They wait for the next report pass (or, for an object going away, the end of the frame
    // when it goes), so no report runs inside the call that switched the collider off. The receivers
    // and the relative velocity are taken when the pair ends: the collider may be gone by then.
    struct QueuedExit {
        Handle<Object> ha, hb;                  // the two colliders' objects
        std::vector<Handle<Object>> to_a, to_b; // receivers on each side (own object, then its body's)
        bool trigger = false;
        Vec3 relative{};
    };
    std::vector<QueuedExit> queued_exits;

    // Bullet actions added by platform parts (the vehicles), stepped inside the world.
    void flush();
    void remove_from_bullet(ShapeImpl& s);
    void build_shape(ShapeImpl& s);
    void build_baked_shape(ShapeImpl& s, const std::shared_ptr<const BakedMesh>& baked);
    void rebuild_body(BodyImpl& b);
    void place_static(ShapeImpl& s);
    void place_statics();
    void forget_placement(ShapeImpl& s); // a collider going: its placement is left out from now on
    void drop_collider(Collider& c, bool send_exits);
    void end_pairs_of(Collider& c);
    void queue_exits(const Pair& p);
    void deliver_queued_exits();
    void collect(std::vector<PairKey>& out);
    void deliver(const std::vector<PairKey>& now);
    Collider* collider_of(const btCollisionObject* o, int child_index) const;
    // Keeps a resting collider's leaf among the obstacles in step with its bounds.
    void place_obstacle(ShapeImpl& s);
    // The ray from..to against the obstacles and the bodies only, each offered to `cb` as the
    // broadphase would offer it; with `near`, the obstacles kept in it (filled first when it does not
    // cover the ray) instead of the whole tree.
    void cast_among_obstacles(const btVector3& from, const btVector3& to,
                              btCollisionWorld::RayResultCallback& cb, RaySurroundings* near);
    RigidBody* body_of(Collider& c);
};

// Object::get_component<T>() with the same answer, asking
// dynamic_cast once per registered component type (a registered type is one exact class) instead of for
// every component on every call; components of unregistered types are still cast one by one.
template <class T> T* component_as(Component* c) {
    const TypeInfo& t = c->type();
    if (t.type == typeid(void)) return dynamic_cast<T*>(c);
    static std::vector<std::pair<const TypeInfo*, bool>> known; // per T, main thread only
    for (const auto& [type, is_t] : known)
        if (type == &t) return is_t ? static_cast<T*>(c) : nullptr;
    T* as = dynamic_cast<T*>(c);
    known.emplace_back(&t, as != nullptr);
    return as;
}
template <class T> T* find_component(const Object& o) {
    for (const auto& c : o.components())
        if (T* t = component_as<T>(c.get())) return t;
    return nullptr;
}

// Bullet pose of an object's world transform (scale is baked into the shapes).
btTransform pose_of(const Object& o);
BodyImpl* body_impl(RigidBody& b);
btDiscreteDynamicsWorld* bullet_world();

} // namespace eng
