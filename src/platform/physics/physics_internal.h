// Bullet-side state of the physics world, shared by the physics and vehicle sources of the platform.
// Not for game code: it includes Bullet.
#pragma once
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/physics/physics.h"

namespace eng {

inline btVector3 to_bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 from_bt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion to_bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat from_bt(const btQuaternion& q) { return Quat{q.w(), q.x(), q.y(), q.z()}; }
// Bullet's damping (fraction of velocity lost per second, 0..1) for a body's drag in 1/s.
inline btScalar bullet_damping(float drag) { return std::clamp(drag * 0.02f, 0.0f, 1.0f); }

struct BodyImpl;
struct ShapeImpl;
// What a Bullet collision object stands for (its user pointer).
struct ObjectTag {
    BodyImpl* body = nullptr;
    ShapeImpl* shape = nullptr;
};

// A rigid body: one Bullet body with a compound of its solid colliders.
struct BodyImpl {
    ObjectTag tag;
    std::vector<std::pair<int, std::function<void()>>> on_remove; // platform parts holding the body
    Vec3 written_pos{};
    Quat written_rot{};
    bool written_valid = false;
    RigidBody* owner = nullptr;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btDefaultMotionState> motion;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<Collider*> children;  // child index in the compound -> collider
    Vec3 pre_step_velocity{};         // m/s, for impact speeds of this step's new contacts
    bool in_world = false;
    bool dirty = true;                // compound needs a rebuild
};

// A collider's own Bullet object (static colliders and triggers), or a child of a body's compound.
struct ShapeImpl {
    ObjectTag tag;
    Collider* owner = nullptr;
    bool in_world = false;
    std::uint64_t serial = 0;         // creation order: stable order of reports
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleIndexVertexArray> mesh_data;
    std::vector<btVector3> mesh_vertices;
    std::vector<int> mesh_indices;
    std::unique_ptr<btCollisionObject> object; // null when it lives in a body's compound
    BodyImpl* body = nullptr;         // the compound it is part of
    btTransform written;
    bool follows_body = false;        // a trigger under a moving body: moved to its object every step
};

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    std::map<RigidBody*, std::unique_ptr<BodyImpl>> bodies;
    std::map<Collider*, std::unique_ptr<ShapeImpl>> shapes;
    std::vector<BodyImpl*> body_order;   // insertion order, for a deterministic walk
    std::vector<ShapeImpl*> shape_order;
    std::vector<Collider*> pending;      // colliders to (re)build before the next step or query
    std::vector<RigidBody*> pending_bodies;
    std::uint64_t next_serial = 1;
    std::size_t steps = 0;
    Stats stats;

    struct Pair {
        Collider* a;
        Collider* b;
        std::uint64_t sa, sb;
        bool trigger;
        Vec3 relative_velocity;
        Handle<Object> ha, hb;
        friend bool operator<(const Pair& x, const Pair& y) {
            return x.sa != y.sa ? x.sa < y.sa : x.sb < y.sb;
        }
    };
    std::vector<Pair> current; // sorted by serials

    // Bullet actions added by platform parts (the vehicles), stepped inside the world.
    void flush();
    void build_shape(ShapeImpl& s);
    void rebuild_body(BodyImpl& b);
    void place_static(ShapeImpl& s);
    void drop_collider(Collider& c, bool send_exits);
    void end_pairs_of(Collider& c);
    void collect(std::vector<Pair>& out);
    void deliver(const std::vector<Pair>& now);
    Collider* collider_of(const btCollisionObject* o, int child_index) const;
};

// Bullet pose of an object's world transform (scale is baked into the shapes).
btTransform pose_of(const Object& o);
BodyImpl* body_impl(RigidBody& b);
btDiscreteDynamicsWorld* bullet_world();

} // namespace eng
