// Rigid bodies, colliders and ray casts of the game world, simulated by Bullet behind this header.
//
// A RigidBody on an object makes it move under physics; colliders on the same object or on its children
// give it a shape (a car body with separate wheel, rear and front colliders). A collider without a rigid
// body above it is static; one under a kinematic body follows its object. After every fixed step the
// physics world collects the touching and overlapping collider pairs, compares them with the step before
// and reports enter, stay and exit (triggers) and collision enter and exit to the components of both
// colliders' objects and of the objects that carry their rigid bodies, outside Bullet's callbacks.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/world.h"

namespace eng {

class PhysicsWorld;
struct BodyImpl;
struct ShapeImpl;
struct BakedMesh;

// Bits of RigidBody::constraints.
enum RigidbodyConstraints : int {
    FreezeNone = 0,
    FreezePositionX = 1 << 1,
    FreezePositionY = 1 << 2,
    FreezePositionZ = 1 << 3,
    FreezeRotationX = 1 << 4,
    FreezeRotationY = 1 << 5,
    FreezeRotationZ = 1 << 6,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
};

enum class ForceMode { Force = 0, Impulse = 1, Acceleration = 2, VelocityChange = 3 };

struct RigidBody : Component {
    float mass = 1;             // kg
    float drag = 0;             // 1/s, linear damping
    float angular_drag = 0.05f; // 1/s, angular damping
    bool use_gravity = true;
    bool is_kinematic = false;    // moved by its object's transform, pushes dynamic bodies
    Vec3 center_of_mass{};        // m, in the object's local frame
    int constraints = FreezeNone; // RigidbodyConstraints bits

    // World-space velocities (m/s and rad/s). Setting them wakes the body.
    Vec3 velocity() const;
    void set_velocity(Vec3 v);
    Vec3 angular_velocity() const;
    void set_angular_velocity(Vec3 w);
    Vec3 point_velocity(Vec3 world_point) const;
    void add_force(Vec3 force, ForceMode mode = ForceMode::Force);
    void add_force_at_position(Vec3 force, Vec3 world_point, ForceMode mode = ForceMode::Force);
    void add_torque(Vec3 torque, ForceMode mode = ForceMode::Force);

    void set_constraints(int bits);
    void freeze_rotation(bool on);                             // all three rotation axes
    void remove_constraints() { set_constraints(FreezeNone); } // rotation and position free
    void set_kinematic(bool on);
    void set_mass(float kg);
    // Teleports the body to its object's current pose (after code moved the object).
    void sync_from_object();
    bool sleeping() const;
    void wake_up();

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
    static void describe(Describe<RigidBody>& d);

    BodyImpl* impl() const { return impl_; } // physics internals only
private:
    friend class PhysicsWorld;
    BodyImpl* impl_ = nullptr;
    Vec3 pending_velocity_{}, pending_angular_{};
};

// Base of every collider. `enabled` is the component's own flag: switching it off (or the object off, or
// destroying it) ends its contacts with the due exit reports.
struct Collider : Component {
    bool is_trigger = false;
    float friction = 0.6f;
    float restitution = 0.0f;

    // m, offset in the object's local frame. Set through set_center so that the physics world, which
    // otherwise does not look at resting colliders, sees the change.
    Vec3 center() const { return center_; }
    void set_center(Vec3 c);
    // Moves on whenever any collider's centre is set.
    static std::uint64_t centre_changes() { return centre_changes_; }

    // The rigid body that moves this collider (on this object or an ancestor), or none for static ones.
    RigidBody* attached_rigidbody() const;
    // World-space axis-aligned bounds as of the last physics step.
    void bounds(Vec3& min, Vec3& max) const;

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
    static void describe(Describe<Collider>& d);

    ShapeImpl* impl() const { return impl_; } // physics internals only
    // The shape's local-space description, read by the physics world when it builds the shape.
    enum class Kind { Box, Sphere, Capsule, Mesh, Plane };
    virtual Kind kind() const = 0;

private:
    friend class PhysicsWorld;
    ShapeImpl* impl_ = nullptr;
    Vec3 center_{};
    static inline std::uint64_t centre_changes_ = 0;
};

struct BoxCollider : Collider {
    Vec3 size{1, 1, 1}; // m, full extents before the object's scale
    Kind kind() const override { return Kind::Box; }
    static void describe(Describe<BoxCollider>& d);
};

struct SphereCollider : Collider {
    float radius = 0.5f; // m
    Kind kind() const override { return Kind::Sphere; }
    static void describe(Describe<SphereCollider>& d);
};

struct CapsuleCollider : Collider {
    float radius = 0.5f; // m
    float height = 2.0f; // m, tip to tip
    int direction = 1;   // axis of the capsule: 0 X, 1 Y, 2 Z
    Kind kind() const override { return Kind::Capsule; }
    static void describe(Describe<CapsuleCollider>& d);
};

// Static triangle mesh (roads, kerbs, ramps). With no vertices it takes the 10 × 10 m "plane" of
// the object's scale, which is what the scenes' ground objects use.
struct MeshCollider : Collider {
    std::vector<Vec3> vertices; // m, local
    std::vector<int> triangles; // three vertex indices per triangle
    // A mesh with its tree made ahead (platform/physics/baked_mesh.h), taken instead of the two above
    // while the object's scale is one; at any other scale the collider is built from its triangles.
    std::shared_ptr<const BakedMesh> baked;
    Kind kind() const override { return Kind::Mesh; }
    static void describe(Describe<MeshCollider>& d);
};

// An endless flat ground through the object's position, facing its up direction.
struct PlaneCollider : Collider {
    Kind kind() const override { return Kind::Plane; }
    static void describe(Describe<PlaneCollider>& d);
};

constexpr std::uint32_t kAllLayers = 0xffffffffu;
// A mask of the named physics layers of the current world ("My_Car").
std::uint32_t layer_mask(std::initializer_list<std::string_view> names);

struct RaycastHit {
    Collider* collider = nullptr;
    Object* object = nullptr;       // the collider's object
    RigidBody* rigidbody = nullptr; // the body that carries the collider, if any
    Vec3 point{};                   // m, world
    Vec3 normal{};
    float distance = 0; // m from the origin
};

// Kept by a caller that casts a ray that passes through meshes from about the same place step after step
// (a traffic car's look ahead) and handed to each of its casts: the solid props round where it last cast.
// A ray inside that neighbourhood is tested against those props alone instead of the tree of them all;
// the physics world fills it again when the ray leaves it or any prop came, moved or went. The answers are
// those of the same ray cast without it.
struct RaySurroundings {
    std::size_t refills() const { return refills_; } // how often it was filled

private:
    friend class PhysicsWorld;
    Vec3 low_{}, high_{};       // m, world: the box it covers
    std::uint64_t version_ = 0; // the props as they were when filled (0: never)
    struct Prop {
        Vec3 low, high;     // m, world: its box, as the tree holds it
        const void* object; // the physics world's own object for it
    };
    std::vector<Prop> props_;
    std::size_t refills_ = 0;
};

struct RaycastQuery {
    Vec3 origin{};
    Vec3 direction{0, 0, 1};   // need not be unit length
    float max_distance = 1000; // m
    std::uint32_t layer_mask = kAllLayers;
    bool hit_triggers = false;
    // False: mesh and plane colliders (the ground, the roads and kerbs, the places' built meshes) are
    // passed through. Such a ray is cast against the bodies and the other solid colliders alone, so the
    // places' meshes cost it nothing: what a car looks for in its lane.
    bool hit_meshes = true;
    const Object* ignore = nullptr;          // colliders on this object or below it are passed through
    RaySurroundings* surroundings = nullptr; // for rays with hit_meshes and hit_triggers false
};

// Nearest hit along the ray; false when nothing within max_distance (or no physics installed).
bool raycast(const RaycastQuery& query, RaycastHit& hit);
bool raycast(Vec3 origin, Vec3 direction, float max_distance, RaycastHit& hit,
             std::uint32_t mask = kAllLayers);

// The Bullet world behind the components. Installed once per World (make_world does it).
class PhysicsWorld : public PhysicsHook {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    void step(float dt) override;

    void set_gravity(Vec3 g); // m/s², default (0, -9.81, 0)
    Vec3 gravity() const;
    bool raycast(const RaycastQuery& query, RaycastHit& hit);
    std::size_t collider_count() const;
    std::size_t step_count() const;

    // Reports of the last step, counted for tests and benchmarks.
    struct Stats {
        std::size_t trigger_pairs = 0, contact_pairs = 0, reports = 0;
    };
    Stats last_stats() const;
    // The broadphase tree of resting colliders: rebuilt once after statics arrive (tests, benchmarks).
    std::size_t static_tree_rebuilds() const;
    int static_tree_depth() const;
    // Whether the Bullet objects of two colliders (a body's whole compound for a body's collider) are
    // inside each other as they stand, answered by the trigger pairs' overlap test and by Bullet's own
    // contact generation (points at distance 0 or less), for tests. `overlap_known` is false for shapes
    // the overlap test leaves to Bullet.
    struct OverlapCheck {
        bool overlap_known = false, overlap = false, contact = false;
    };
    OverlapCheck check_overlap(Collider& a, Collider& b);
    // Contact manifolds Bullet keeps (tests: trigger pairs answered by overlap keep none).
    std::size_t manifold_count() const;

    // Components register themselves; not for game code.
    void add_body(RigidBody& b);
    void remove_body(RigidBody& b);
    void add_collider(Collider& c);
    void remove_collider(Collider& c);
    void rebuild_collider(Collider& c);

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// The physics world of the current World, or null when none is installed.
PhysicsWorld* physics_world();
std::unique_ptr<PhysicsWorld> make_physics_world();

} // namespace eng
