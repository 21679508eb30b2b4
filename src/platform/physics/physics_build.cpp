// Bullet shapes for colliders and the compound bodies made of them, built when they changed.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/base/log.h"
#include "platform/physics/baked_mesh.h"
#include "platform/physics/physics_parts.h"

namespace eng {

using namespace physics_parts;

// Turns registered bodies and colliders into Bullet objects. Flush drains the two pending lists,
// bodies first so that colliders can find them, and gives each active collider a new ShapeImpl. A
// solid box, sphere or capsule under a registered body becomes a child of that body's compound,
// while triggers, meshes, planes and colliders without a body get a collision object of their own.
// The dirty bodies are rebuilt last, once their child lists are complete, and rebuild_body calls
// build_shape for each child. Resting solids other than meshes and planes also enter the obstacle
// tree, whose version changes with every edit.
void PhysicsWorld::Impl::build_shape(ShapeImpl& s) {
    Collider& c = *s.owner;
    Vec3 sc = world_scale(c.object());
    // Dependents go first: the shape points into mesh_data, which in turn points into the vertex
    // and index vectors or the baked mesh.
    s.shape.reset();
    s.mesh_data.reset();
    s.baked.reset();
    switch (c.kind()) {
    case Collider::Kind::Box: {
        auto& b = static_cast<BoxCollider&>(c);
        // Bullet takes half extents: size (2, 1, 4) at scale (1, 2, 1) gives (1, 1, 2). An extent
        // that comes out zero or negative is raised to 1e-3.
        Vec3 half = scale(b.size, sc) * 0.5f;
        s.shape = std::make_unique<btBoxShape>(
            btVector3(std::max(half.x, 1e-3f), std::max(half.y, 1e-3f), std::max(half.z, 1e-3f)));
        break;
    }
    case Collider::Kind::Sphere: {
        auto& sp = static_cast<SphereCollider&>(c);
        // A Bullet sphere has a single radius, so the largest axis scale decides: radius 0.5 at
        // scale (1, 3, 2) gives 1.5.
        s.shape = std::make_unique<btSphereShape>(std::max(1e-3f, sp.radius * std::max({sc.x, sc.y, sc.z})));
        break;
    }
    case Collider::Kind::Capsule: {
        auto& cp = static_cast<CapsuleCollider&>(c);
        float r = std::max(1e-3f, cp.radius * std::max({sc.x, sc.y, sc.z}));
        // Any direction other than 0 or 2 counts as Y, here and in the choice of shape below.
        float axis_scale = cp.direction == 0 ? sc.x : cp.direction == 2 ? sc.z : sc.y;
        // Bullet wants the distance between the cap centres, not tip to tip: height 2 with radius
        // 0.5 leaves 1. A height below the diameter, such as 0.8, gives 0, and the capsule becomes
        // a sphere of that radius.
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
        // The comparison is exact, since the tree's boxes fit the unscaled vertices alone. Any
        // other scale, or a baked mesh without a tree, takes the copying path below.
        if (m.baked && m.baked->tree && sc.x == 1 && sc.y == 1 && sc.z == 1) {
            build_baked_shape(s, m.baked);
            break;
        }
        if (m.baked) {
            // Scaled: the tree was made for the mesh as it is, so the triangles are built anew.
            const BakedMesh& b = *m.baked;
            for (int i = 0; i < b.vertex_count; ++i)
                s.mesh_vertices.push_back(
                    to_bt(scale({b.vertices[3 * i], b.vertices[3 * i + 1], b.vertices[3 * i + 2]}, sc)));
            // Indices are stored 16 or 32 bits wide; both widen to the int that the indexed mesh
            // below declares.
            for (int i = 0; i < 3 * b.triangle_count; ++i)
                s.mesh_indices.push_back(b.index_bytes == 2 ? static_cast<const std::uint16_t*>(b.indices)[i]
                                                            : static_cast<const std::int32_t*>(b.indices)[i]);
        } else if (m.vertices.empty()) {
            // The scenes' "plane" mesh: 10 × 10 m in X and Z before scale.
            for (Vec3 v : {Vec3{-5, 0, -5}, Vec3{5, 0, -5}, Vec3{5, 0, 5}, Vec3{-5, 0, 5}})
                s.mesh_vertices.push_back(to_bt(scale(v, sc)));
            // Wound so that both normals point up: for 0, 2, 1 the edges (10, 0, 10) and (10, 0,
            // 0) have the cross product (0, 100, 0).
            s.mesh_indices = {0, 2, 1, 0, 3, 2};
        } else {
            for (Vec3 v : m.vertices)
                s.mesh_vertices.push_back(to_bt(scale(v, sc)));
            int n = int(m.vertices.size());
            // One or two indices left over at the end are ignored: 8 indices give 2 triangles.
            for (std::size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
                int a = m.triangles[i], b = m.triangles[i + 1], d = m.triangles[i + 2];
                // Bullet reads vertices by index without checking, so a bad index would read
                // outside the vertex array. With 4 vertices, 0 to 3 pass.
                if (a < 0 || b < 0 || d < 0 || a >= n || b >= n || d >= n) {
                    log_line("physics: mesh collider on '" + c.object().name() +
                             "' has a triangle index out of range; triangle skipped");
                    continue;
                }
                s.mesh_indices.insert(s.mesh_indices.end(), {a, b, d});
            }
        }
        // Reached with an empty list or when every triangle was skipped. There is nothing to build
        // a tree over, but callers still need a non-null shape for setCollisionShape and getAabb.
        if (s.mesh_indices.empty()) {
            log_line("physics: mesh collider on '" + c.object().name() +
                     "' has no triangles; it collides with nothing");
            s.shape = std::make_unique<btEmptyShape>();
            break;
        }
        // Bullet keeps these pointers rather than copying, so mesh_vertices and mesh_indices must
        // not be resized or freed while the shape lives.
        btIndexedMesh im;
        im.m_numTriangles = int(s.mesh_indices.size() / 3);
        im.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(s.mesh_indices.data());
        im.m_triangleIndexStride = 3 * sizeof(int);
        im.m_numVertices = int(s.mesh_vertices.size());
        im.m_vertexBase = reinterpret_cast<const unsigned char*>(s.mesh_vertices.data());
        // The stride steps over btVector3's fourth component; Bullet reads the first three floats
        // of each.
        im.m_vertexStride = sizeof(btVector3);
        im.m_indexType = PHY_INTEGER;
        im.m_vertexType = PHY_FLOAT;
        s.mesh_data = std::make_unique<btTriangleIndexVertexArray>();
        s.mesh_data->addIndexedMesh(im, PHY_INTEGER);
        s.shape = std::make_unique<btBvhTriangleMeshShape>(s.mesh_data.get(), true);
        break;
    }
    case Collider::Kind::Plane:
        // The plane passes through the local origin facing +Y; the collision object's pose moves
        // and tilts it. The object's scale has no effect.
        s.shape = std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0);
        break;
    }
}

// A place's chunk: Bullet points at the baked triangles where they lie and takes the tree made ahead
// with the bounds it had, so nothing is copied or built and the shape answers as one built here would.
void PhysicsWorld::Impl::build_baked_shape(ShapeImpl& s, const std::shared_ptr<const BakedMesh>& baked) {
    const BakedMesh& b = *baked;
    btIndexedMesh im;
    im.m_numTriangles = b.triangle_count;
    const PHY_ScalarType index_type = b.index_bytes == 2 ? PHY_SHORT : PHY_INTEGER;
    im.m_triangleIndexBase = static_cast<const unsigned char*>(b.indices);
    // Bytes per triangle: 6 with 16-bit indices, 12 with 32-bit ones.
    im.m_triangleIndexStride = 3 * b.index_bytes;
    im.m_numVertices = b.vertex_count;
    im.m_vertexBase = reinterpret_cast<const unsigned char*>(b.vertices);
    im.m_vertexStride = 3 * sizeof(float);
    im.m_indexType = index_type;
    im.m_vertexType = PHY_FLOAT;
    s.mesh_data = std::make_unique<btTriangleIndexVertexArray>();
    s.mesh_data->addIndexedMesh(im, index_type);
    // Must come before the shape is constructed: its constructor asks the mesh for its bounds and
    // would walk all the triangles if none were set.
    s.mesh_data->setPremadeAabb(btVector3(b.bounds_min[0], b.bounds_min[1], b.bounds_min[2]),
                                btVector3(b.bounds_max[0], b.bounds_max[1], b.bounds_max[2]));
    // The last argument tells Bullet not to build a tree; the shape cannot answer queries until
    // setOptimizedBvh hands it one.
    auto shape = std::make_unique<btBvhTriangleMeshShape>(s.mesh_data.get(), true, false);
    shape->setOptimizedBvh(b.tree);
    s.shape = std::move(shape);
    // The shape owns neither the tree nor the triangles, so this shared pointer keeps them alive
    // as long as the shape may use them.
    s.baked = baked;
}

// Rebuilds a body's compound from all its children and applies the component's settings again. The
// btRigidBody itself is kept once made, so pose and velocity survive a rebuild.
void PhysicsWorld::Impl::rebuild_body(BodyImpl& b) {
    RigidBody& rb = *b.owner;
    ++bodies_version;
    // Taken out before anything changes, so that Bullet drops the pairs and contacts of the old
    // shape and accepts a new group and mask when the body is added again.
    if (b.body && b.in_world) world.removeRigidBody(b.body.get()), b.in_world = false;
    b.dirty = false;
    if (b.children.empty()) return; // a body without colliders waits for one

    btTransform bp = body_pose(rb);
    // Children are stored relative to the body: with an unturned body at (10, 0, 0), a collider at
    // (10, 0, 2) is added at (0, 0, 2).
    btTransform inv = bp.inverse();
    auto compound = std::make_unique<btCompoundShape>(true, int(b.children.size()));
    for (Collider* c : b.children) {
        ShapeImpl& s = *shapes.at(c);
        build_shape(s);
        compound->addChildShape(inv * collider_pose(*c), s.shape.get());
    }
    // To Bullet mass 0 means immovable, which suits a kinematic body; a dynamic one is held at
    // 1e-4 or more so that it still moves.
    float mass = rb.is_kinematic ? 0.0f : std::max(rb.mass, 1e-4f);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) compound->calculateLocalInertia(mass, inertia);
    if (!b.body) {
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, compound.get(), inertia);
        b.body = std::make_unique<btRigidBody>(info);
        b.body->setUserPointer(&b.tag);
        b.body->setWorldTransform(bp);
        b.body->setInterpolationWorldTransform(bp);
        // The velocities stored by the setters matter here alone, at first creation; a later
        // rebuild leaves the simulated ones as they are.
        b.body->setLinearVelocity(to_bt(rb.pending_velocity_));
        b.body->setAngularVelocity(to_bt(rb.pending_angular_));
    } else {
        // The body must point at the new compound before the old one is freed by the assignment to
        // b.compound below.
        b.body->setCollisionShape(compound.get());
        b.body->setMassProps(mass, inertia);
        b.body->updateInertiaTensor();
    }
    b.compound = std::move(compound);
    int flags = b.body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT);
    if (rb.is_kinematic) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        if (!b.motion) b.motion = std::make_unique<KinematicPose>(bp);
        // The pose goes in first because setMotionState reads the transform back from the motion
        // state at once.
        b.motion->setWorldTransform(bp);
        b.body->setMotionState(b.motion.get());
    } else {
        b.body->setMotionState(nullptr);
    }
    b.body->setCollisionFlags(flags);
    // Sleeping bodies would drop out of trigger pairs and end their stays; the game has few bodies.
    b.body->setActivationState(DISABLE_DEACTIVATION);
    b.body->setDamping(bullet_damping(rb.drag), bullet_damping(rb.angular_drag));
    // A compound has one friction and one restitution for the whole body, so the first child's
    // values stand for all of them.
    b.body->setFriction(b.children.front()->friction);
    b.body->setRestitution(b.children.front()->restitution);
    int k = rb.constraints;
    // Factor 0 locks an axis and 1 leaves it free: constraints 80 (16 + 64, rotation X and Z) give
    // the angular factor (0, 1, 0).
    b.body->setLinearFactor(
        btVector3(k & FreezePositionX ? 0 : 1, k & FreezePositionY ? 0 : 1, k & FreezePositionZ ? 0 : 1));
    b.body->setAngularFactor(
        btVector3(k & FreezeRotationX ? 0 : 1, k & FreezeRotationY ? 0 : 1, k & FreezeRotationZ ? 0 : 1));
    if (rb.is_kinematic)
        world.addRigidBody(b.body.get(), kKinematicGroup, kAll ^ (kStaticGroup | kKinematicGroup));
    else
        world.addRigidBody(b.body.get(), kDynamicGroup, kAll);
    // Gravity is set after addRigidBody, which gives the world's gravity to dynamic bodies that
    // lack the flag. The flag also keeps a later change of world gravity from reaching this body.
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

// Inserts the collider's world box into the obstacle tree, or updates its leaf if it has one. The
// object's shape and transform must already be set.
void PhysicsWorld::Impl::place_obstacle(ShapeImpl& s) {
    btVector3 lo, hi;
    s.object->getCollisionShape()->getAabb(s.object->getWorldTransform(), lo, hi);
    btDbvtVolume v = btDbvtVolume::FromMM(lo, hi);
    if (s.obstacle)
        obstacles.update(s.obstacle, v);
    else
        s.obstacle = obstacles.insert(v, &s);
    obstacles_changed();
}

// The counter is shared by all worlds, so two worlds never hold the same version, and it starts at
// 1 because 0 means never filled in RaySurroundings.
void PhysicsWorld::Impl::obstacles_changed() {
    static std::uint64_t versions = 0; // main thread only, like the worlds
    obstacles_version = ++versions;
}

void PhysicsWorld::Impl::remove_from_bullet(ShapeImpl& s) {
    if (s.obstacle) obstacles.remove(s.obstacle), s.obstacle = nullptr, obstacles_changed();
    if (!s.object || !s.in_world) return;
    // Removal mirrors entry: what add_resting put in must leave through remove_resting, the rest
    // through Bullet's own call.
    if (s.resting)
        remove_resting(world, *s.object);
    else
        world.removeCollisionObject(s.object.get());
    s.in_world = s.resting = false;
}

// Returns at once when nothing is pending, even if a body is dirty, which is why set_kinematic and
// set_mass call rebuild_body themselves.
void PhysicsWorld::Impl::flush() {
    if (pending_bodies.empty() && pending.empty()) return;
    ++generation;
    auto new_bodies = std::move(pending_bodies);
    pending_bodies.clear();
    for (RigidBody* rb : new_bodies) {
        if (bodies.count(rb) || !rb->is_active_and_enabled()) continue;
        auto bi = std::make_unique<BodyImpl>();
        bi->owner = rb;
        bi->object = &rb->object();
        bi->tag.body = bi.get();
        rb->impl_ = bi.get();
        body_order.push_back(bi.get());
        bodies.emplace(rb, std::move(bi));
    }
    auto list = std::move(pending);
    pending.clear();
    std::vector<BodyImpl*> dirty;
    // Objects that do not follow a body enter the broadphase together after the walk (see below).
    struct Entry {
        ShapeImpl* shape;
        int group, mask;
    };
    std::vector<Entry> statics;
    std::unordered_set<Collider*> seen;
    seen.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        Collider* c = list[i];
        if (!seen.insert(c).second) continue; // listed twice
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
        // Only the owning pointer moves; the ShapeImpl stays at its address, so s, c->impl_ and
        // shape_order remain valid.
        shapes.emplace(c, std::move(si));

        RigidBody* rb = c->attached_rigidbody();
        BodyImpl* bi = rb ? rb->impl_ : nullptr;
        // Triggers need their own no-response flag, which a compound cannot set per child, and
        // meshes and planes are not fit for moving compounds.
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
        s.surface = c->kind() == Collider::Kind::Mesh || c->kind() == Collider::Kind::Plane;
        s.object = std::make_unique<btCollisionObject>();
        s.object->setCollisionShape(s.shape.get());
        s.object->setUserPointer(&s.tag);
        s.object->setFriction(c->friction);
        s.object->setRestitution(c->restitution);
        s.follows_body = bi != nullptr;
        // Bullet pairs two objects only if each one's mask admits the other's group. Static solids
        // thus meet dynamic bodies, while triggers meet dynamic and kinematic ones but neither
        // statics nor each other.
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
            // Asleep, a static object is skipped by Bullet's per-step bounds update (it still pairs
            // with the awake bodies); place_static re-bounds it when it moves.
            s.object->setActivationState(ISLAND_SLEEPING);
        }
        s.object->setCollisionFlags(flags);
        // Posed before it enters the world, because the broadphase files it under the bounds it
        // has at that moment.
        place_static(s);
        if (s.follows_body) {
            world.addCollisionObject(s.object.get(), group, mask);
            s.in_world = true;
        } else {
            statics.push_back({&s, group, mask});
        }
        placements_dirty = true;
    }
    // Bullet's dynamic tree puts each new leaf beside the nearest one already there, so colliders
    // arriving in road order (each next to the last) grow it into a chain and every insert walks the
    // whole chain: a scene build quadratic in its colliders. Entering them in bit-reversed order of
    // arrival (the middle one first, then the quarters, the eighths...) splits any such run evenly,
    // and leaves an order that was already scattered scattered.
    if (!statics.empty()) {
        std::size_t span = 1;
        int bits = 0;
        while (span < statics.size())
            span <<= 1, ++bits;
        // With 5 statics, span is 8 and bits is 3: r runs 0, 4, 2, 6, 1, 5, 3, 7, and skipping
        // those past the end enters 0, 4, 2, 1, 3. Each index comes up exactly once.
        for (std::size_t k = 0; k < span; ++k) {
            std::size_t r = 0;
            for (int b = 0; b < bits; ++b)
                r |= ((k >> b) & 1u) << (bits - 1 - b);
            if (r >= statics.size()) continue;
            const Entry& e = statics[r];
            add_resting(world, *e.shape->object, e.group, e.mask);
            e.shape->resting = true;
            e.shape->in_world = true;
            if (!e.shape->surface && !e.shape->owner->is_trigger) place_obstacle(*e.shape);
        }
        broadphase.statics_added();
    }
    // Bodies marked dirty elsewhere join those that gained a child here. The search keeps each to
    // one rebuild, so a car with four new wheel colliders is built once.
    for (BodyImpl* b : body_order)
        if (b->dirty && std::find(dirty.begin(), dirty.end(), b) == dirty.end()) dirty.push_back(b);
    for (BodyImpl* b : dirty)
        rebuild_body(*b);
}
} // namespace eng
