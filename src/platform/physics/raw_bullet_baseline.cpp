/*
 * Builds a driving scene directly on Bullet and advances it step by step, for comparison with the
 * game's own physics layer. The constructor turns a plain scene description into collision
 * objects; each step then sets the car's forces, moves the traffic, runs Bullet once and reads the
 * resulting pairs out of the dispatcher. Traffic cars are moved by code and reach Bullet through
 * their motion states, while the player's car is moved by the solver. Bullet holds raw pointers to
 * the shapes, meshes and bodies kept in Impl, so the destructor detaches everything before those
 * members go. A separate function at the end builds a throwaway world from trigger boxes only and
 * measures how deep its tree gets.
 */
#include "platform/physics/raw_bullet_baseline.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>

#include "platform/physics/physics_internal.h"
#include "platform/traffic/look_ahead.h"

namespace eng {

namespace {

// The same collision groups, touch distances and damping scale as the game's layer, so both worlds
// ask Bullet for the same work.
constexpr int kDynamicGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
constexpr int kKinematicGroup = btBroadphaseProxy::KinematicFilter;
constexpr int kTriggerGroup = btBroadphaseProxy::SensorTrigger;
constexpr int kAll = btBroadphaseProxy::AllFilter;
constexpr float kTouchDistance = 0.01f;  // m
constexpr float kOverlapDistance = 0.0f; // m
constexpr float kCapBand = 2.0f / 3.6f;  // m/s below top speed over which the drive fades out
constexpr float kTurnRate = 6.0f;        // 1/s, how fast a traffic car turns onto its new heading
// Share of cruise speed below which a traffic car counts as blocked. With the default 14 m
// look-ahead and 4 m stop distance, that is a gap under 4.5 m.
constexpr float kStandFraction = 0.05f;

btTransform make_tf(Vec3 p, Quat q) {
    return btTransform(to_bt(q), to_bt(p));
}

// Solid colliders only, never the ray's own body: what the wheels and the traffic rays look for. A
// traffic ray also passes through the triangle meshes (the road): what stands in a lane is a body or a
// prop, as the game's traffic sees it.
struct SolidRay : btCollisionWorld::ClosestRayResultCallback {
    const btCollisionObject* self;
    bool through_meshes;
    SolidRay(const btVector3& a, const btVector3& b, const btCollisionObject* s, bool meshes_too = true)
        : ClosestRayResultCallback(a, b), self(s), through_meshes(!meshes_too) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // Concave shapes are the triangle meshes here, so a traffic ray that dips into the road
        // does not report the road as an obstacle.
        if (through_meshes && o->getCollisionShape()->isConcave()) return false;
        // Triggers accept the default group that rays carry, so the group and mask test alone
        // would let them through; the contact response test is what drops them. Excluding self
        // matters because the rays are cast from on or within the caster's own body.
        return o != self && o->hasContactResponse() && ClosestRayResultCallback::needsCollision(proxy);
    }
};

// Answers the ray-cast vehicle's wheel queries. A null return tells the vehicle that the wheel has
// no ground under it; otherwise the hit point, normal and fraction give it the suspension length
// and contact frame.
struct WheelRays : btVehicleRaycaster {
    btDynamicsWorld* world;
    const btCollisionObject* self;
    WheelRays(btDynamicsWorld* w, const btCollisionObject* s) : world(w), self(s) {}
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        SolidRay cb(from, to, self);
        world->rayTest(from, to, cb);
        if (!cb.hasHit()) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        result.m_distFraction = cb.m_closestHitFraction;
        return const_cast<btCollisionObject*>(cb.m_collisionObject);
    }
};

// One traffic car: its description, its driving state and its Bullet objects. Position and
// rotation here are the master copy, and Bullet only receives them through the motion state. The
// members from box to body are in dependency order, so destruction runs from the body back to the
// shapes it points to.
struct LaneBody {
    RawLaneCar desc;
    Vec3 position{};
    Quat rotation{};
    float speed = 0;
    // looked is set once the first ray has been cast, seen tells whether the latest ray hit
    // something, and blocked makes the next step look again regardless of the countdown.
    bool looked = false, seen = false, blocked = false;
    float seen_gap = 0; // m ahead of the bumper, less what the car drove since the look
    int countdown = 0;  // steps to the next look
    std::unique_ptr<btBoxShape> box;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btDefaultMotionState> motion;
    std::unique_ptr<btRigidBody> body;
};

} // namespace

struct RawBulletWorld::Impl {
    btDefaultCollisionConfiguration config;
    // Trigger pairs by overlap alone, as the game's layer answers them: a game on Bullet that only
    // needs to know what is inside its zones would not have Bullet clip contacts for them either.
    TriggerDispatcher dispatcher{&config};
    // Its tree of resting objects rebuilt once they are all in, as the game's layer does.
    StaticTreeBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Declared after the dispatcher, broadphase, solver and configuration it uses, so it is
    // destroyed before them. The bodies and shapes below are destroyed before the world, which is
    // why they must be removed from it first.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    // The mesh interface keeps pointers into these two vectors instead of copying them, so they
    // must not be resized once the road is built.
    std::vector<btVector3> road_vertices;
    std::vector<int> road_indices;
    std::unique_ptr<btTriangleIndexVertexArray> road_mesh;
    std::unique_ptr<btBvhTriangleMeshShape> road_shape;
    btCollisionObject road;

    RawVehicle car_desc;
    std::vector<std::unique_ptr<btBoxShape>> car_boxes;
    std::unique_ptr<btCompoundShape> car_shape;
    std::unique_ptr<btRigidBody> car;
    std::unique_ptr<WheelRays> wheel_rays;
    btRaycastVehicle::btVehicleTuning tuning;
    std::unique_ptr<btRaycastVehicle> vehicle;

    std::vector<std::unique_ptr<LaneBody>> traffic;

    std::vector<std::unique_ptr<btBoxShape>> trigger_shapes;
    std::vector<std::unique_ptr<btCollisionObject>> triggers;

    using ObjectPair = std::pair<const btCollisionObject*, const btCollisionObject*>;
    std::vector<ObjectPair> trigger_pairs, contact_pairs;

    void build(const RawScene& s);
    void drive_car();
    void drive_lane_car(LaneBody& c, float dt);
    void read_pairs();
};

void RawBulletWorld::Impl::build(const RawScene& s) {
    world.setGravity(btVector3(0, -9.81f, 0));
    world.setLatencyMotionStateInterpolation(false);
    // As the game's layer: resting static objects sleep and skip the per-step bounds update.
    world.setForceUpdateAllAabbs(false);

    float hw = s.road_half_width, hl = s.road_half_length;
    for (Vec3 v : {Vec3{-hw, 0, -hl}, Vec3{hw, 0, -hl}, Vec3{hw, 0, hl}, Vec3{-hw, 0, hl}})
        road_vertices.push_back(to_bt(v));
    // Wound so that both normals point up: for the default road, edge 0-2 (14, 0, 900) crossed
    // with edge 0-1 (14, 0, 0) gives (0, 12600, 0).
    road_indices = {0, 2, 1, 0, 3, 2};
    btIndexedMesh im;
    im.m_numTriangles = 2;
    im.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(road_indices.data());
    im.m_triangleIndexStride = 3 * sizeof(int);
    im.m_numVertices = int(road_vertices.size());
    im.m_vertexBase = reinterpret_cast<const unsigned char*>(road_vertices.data());
    // A btVector3 carries a fourth, padding component, so the stride is its full size and not
    // three floats.
    im.m_vertexStride = sizeof(btVector3);
    im.m_indexType = PHY_INTEGER;
    im.m_vertexType = PHY_FLOAT;
    road_mesh = std::make_unique<btTriangleIndexVertexArray>();
    road_mesh->addIndexedMesh(im, PHY_INTEGER);
    road_shape = std::make_unique<btBvhTriangleMeshShape>(road_mesh.get(), true);
    road.setCollisionShape(road_shape.get());
    road.setWorldTransform(make_tf(s.road_center, Quat{}));
    road.setFriction(s.road_friction);
    road.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    road.setActivationState(ISLAND_SLEEPING);
    // Resting statics in the broadphase only, as the game's layer keeps them (see add_resting).
    add_resting(world, road, kStaticGroup, kAll ^ (kStaticGroup | kTriggerGroup | kKinematicGroup));

    // The car: a compound of its boxes about its centre of mass.
    const RawVehicle& v = car_desc = s.car;
    // v refers to the stored copy in car_desc, not to the caller's scene, so later steps can read
    // the same values after the scene is gone.
    car_shape = std::make_unique<btCompoundShape>(true, int(v.boxes.size()));
    for (const RawBox& b : v.boxes) {
        car_boxes.push_back(std::make_unique<btBoxShape>(to_bt(b.half_extents)));
        // Bullet takes a rigid body's origin as its centre of mass, so parts are shifted by it: a
        // box centred at height 0.8 with the centre of mass at 0.5 becomes a child at 0.3. The
        // wheels get the same shift below.
        car_shape->addChildShape(make_tf(b.center - v.center_of_mass, b.rotation), car_boxes.back().get());
    }
    btVector3 inertia(0, 0, 0);
    car_shape->calculateLocalInertia(v.mass, inertia);
    // No motion state is given, so the pose is set on the body directly and read back from its
    // world transform.
    btRigidBody::btRigidBodyConstructionInfo info(v.mass, nullptr, car_shape.get(), inertia);
    car = std::make_unique<btRigidBody>(info);
    btTransform pose = make_tf(v.position + v.rotation * v.center_of_mass, v.rotation);
    car->setWorldTransform(pose);
    car->setInterpolationWorldTransform(pose);
    // Forces applied to a sleeping body do not wake it, so the car is kept from ever falling
    // asleep.
    car->setActivationState(DISABLE_DEACTIVATION);
    car->setDamping(bullet_damping(v.drag), bullet_damping(v.angular_drag));
    car->setFriction(v.friction);
    world.addRigidBody(car.get(), kDynamicGroup, kAll);

    tuning.m_suspensionStiffness = v.suspension_stiffness;
    tuning.m_suspensionDamping = v.suspension_damping;
    tuning.m_suspensionCompression = v.suspension_compression;
    tuning.m_frictionSlip = v.wheel_friction;
    // Bullet wants this one in centimetres: a rest length of 0.3 m allows 30 cm of travel.
    tuning.m_maxSuspensionTravelCm = v.suspension_rest * 100.0f;
    wheel_rays = std::make_unique<WheelRays>(&world, car.get());
    vehicle = std::make_unique<btRaycastVehicle>(tuning, car.get(), wheel_rays.get());
    // Axis indices for right, up and forward: X, Y and Z.
    vehicle->setCoordinateSystem(0, 1, 2);
    for (std::size_t i = 0; i < v.wheels.size(); ++i) {
        btWheelInfo& w =
            vehicle->addWheel(to_bt(v.wheels[i] - v.center_of_mass), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                              v.suspension_rest, v.wheel_radius, tuning, i < 2);
        // The tuning struct has no roll influence, so it is set on the wheel that addWheel
        // returns.
        w.m_rollInfluence = v.roll_influence;
    }
    // Registers the vehicle as an action, so each world step also runs its wheel rays, suspension
    // and tyre forces.
    world.addVehicle(vehicle.get());

    for (const RawLaneCar& d : s.traffic) {
        auto c = std::make_unique<LaneBody>();
        c->desc = d;
        c->position = d.position;
        c->rotation = d.rotation;
        c->box = std::make_unique<btBoxShape>(to_bt(d.box.half_extents));
        c->compound = std::make_unique<btCompoundShape>(true, 1);
        c->compound->addChildShape(make_tf(d.box.center, d.box.rotation), c->box.get());
        btTransform tf = make_tf(d.position, d.rotation);
        c->motion = std::make_unique<btDefaultMotionState>(tf);
        // Zero mass, because a kinematic body is not moved by forces; Bullet reads its pose from
        // the motion state at each step.
        btRigidBody::btRigidBodyConstructionInfo ci(0, c->motion.get(), c->compound.get());
        c->body = std::make_unique<btRigidBody>(ci);
        c->body->setCollisionFlags(c->body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // Bullet skips sleeping kinematic bodies when it reads motion states, so a car allowed to
        // sleep would stop following its lane.
        c->body->setActivationState(DISABLE_DEACTIVATION);
        // kAll has every bit set, so the XOR clears the static and kinematic groups: traffic pairs
        // with the player's car and the triggers, but not with the road or other traffic.
        world.addRigidBody(c->body.get(), kKinematicGroup, kAll ^ (kStaticGroup | kKinematicGroup));
        traffic.push_back(std::move(c));
    }

    for (const RawBox& b : s.triggers) {
        trigger_shapes.push_back(std::make_unique<btBoxShape>(to_bt(b.half_extents)));
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(trigger_shapes.back().get());
        o->setWorldTransform(make_tf(b.center, b.rotation));
        o->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_STATIC_OBJECT);
        o->setActivationState(ISLAND_SLEEPING);
        add_resting(world, *o, kTriggerGroup, kDynamicGroup | kKinematicGroup);
        triggers.push_back(std::move(o));
    }
    // Only starts the countdown, so it must follow the last resting object. The rebuild itself
    // happens in the collision pass of a later step.
    broadphase.statics_added();
}

void RawBulletWorld::Impl::drive_car() {
    const RawVehicle& v = car_desc;
    btVector3 vel = car->getLinearVelocity();
    float s = vel.length();
    // Full force up to 2 km/h below top speed, then a linear fade to zero. With a top speed of
    // 27.8 m/s, 27.5 m/s leaves 0.3 / 0.556, about 54 percent.
    float drive = v.drive_force * std::clamp((v.top_speed - s) / kCapBand, 0.0f, 1.0f);
    for (int i = 0; i < vehicle->getNumWheels(); ++i) {
        bool front = i < 2;
        vehicle->setSteeringValue(0, i);
        // Each wheel from the third on gets half the force, so two rear wheels together deliver
        // drive_force.
        vehicle->applyEngineForce(front ? 0.0f : drive * 0.5f, i);
        vehicle->setBrake(0, i);
    }
    // Keeps the division by s below away from zero.
    if (s > 1e-3f) {
        // The same resistances as the game's car: drag growing with speed, rolling resistance a share of
        // the weight that fades out just before rest.
        float roll = v.rolling_resistance * v.mass * 9.81f * std::clamp(s / 0.5f, 0.0f, 1.0f);
        // Multiplying by vel supplies one more factor of s, so the force is air_drag * s² + roll
        // against the motion. With the defaults at 20 m/s that is 160 N plus about 177 N.
        car->applyCentralForce(vel * -(v.air_drag * s + roll / s));
    }
    // A hard cap on the whole velocity vector, vertical part included, for speed that fading the
    // drive cannot prevent.
    if (s > v.top_speed) car->setLinearVelocity(vel * (v.top_speed / s));
}

// Moves one traffic car by one step: decide whether a new ray is needed, derive the wanted speed
// from the last known gap, approach that speed, then walk along the lane and hand the pose to
// Bullet.
void RawBulletWorld::Impl::drive_lane_car(LaneBody& c, float dt) {
    const RawLaneCar& d = c.desc;
    // A lane needs two points to have a direction; with fewer, the car keeps its starting pose.
    if (d.lane.size() < 2) return;
    Vec3 fwd = c.rotation * Vec3::forward();
    const int round = traffic_look::steps_per_look(d.look_every, dt);
    const float until_next = float(round) * dt;
    // The tests run from cheap to costly, and the later ones only apply while no look is due yet.
    bool due = !c.looked || c.blocked;
    if (!c.looked)
        c.countdown = traffic_look::first_countdown(d.look_phase, round);
    else if (--c.countdown <= 0)
        due = true, c.countdown = round;
    // Something already seen may come near before the next scheduled look, so its carried-forward
    // gap is checked each step.
    if (!due && c.seen)
        due = c.seen_gap <= traffic_look::near_gap(c.speed, d.deceleration, d.stop_distance, until_next);
    if (!due) {
        // The player's car within reach ahead or beside.
        const Vec3 to_car = from_bt(car->getWorldTransform().getOrigin()) - c.position;
        const float reach = d.look_ahead + d.front_offset + 5;
        // With the defaults the reach is 14 + 2.4 + 5 = 21.4 m. The dot product drops the player's
        // car once it is 5 m or more behind.
        due = to_car.length_sq() <= reach * reach && dot(to_car, fwd) > -5;
    }
    if (due) {
        const float range = traffic_look::ray_length(d.look_ahead, c.speed, d.acceleration, until_next);
        Vec3 from = c.position + Vec3::up() * d.ray_height + fwd * d.front_offset;
        SolidRay ray(to_bt(from), to_bt(from + fwd * range), c.body.get(), false);
        world.rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
        c.seen = ray.hasHit();
        // Measured from the ray's start at front_offset, so it is the gap ahead of the bumper and
        // not from the car's origin.
        c.seen_gap = c.seen ? ray.m_closestHitFraction * range : 0;
        c.looked = true;
    }
    float want = d.cruise_speed;
    c.blocked = false;
    // The ray can be longer than look_ahead to cover the time until the next look; a hit beyond
    // look_ahead is remembered but does not slow the car yet.
    if (c.seen && c.seen_gap <= d.look_ahead) {
        float room = d.look_ahead - d.stop_distance;
        // Falls linearly from 1 at look_ahead to 0 at stop_distance. With the defaults, a gap of 9
        // m gives (9 - 4) / 10 = 0.5, so 4 of 8 m/s. Without room between the two distances the
        // car stops.
        float f = room > 0 ? std::clamp((c.seen_gap - d.stop_distance) / room, 0.0f, 1.0f) : 0.0f;
        want = d.cruise_speed * f;
        c.blocked = f < kStandFraction;
    }
    c.speed = want < c.speed ? std::max(want, c.speed - d.deceleration * dt)
                             : std::min(want, c.speed + d.acceleration * dt);
    // A blocked car stops at once, whatever the deceleration limit above left over.
    if (c.blocked) c.speed = 0;
    // Assumes that what was seen stands still; its own movement only shows at the next look.
    if (c.seen) c.seen_gap -= c.speed * dt;

    float budget = c.speed * dt;
    Vec3 heading = fwd;
    int& target = c.desc.target;
    // One step may pass several lane points. Coincident points use up none of the budget, so the
    // guard ends the walk after the number of points plus one.
    for (int guard = 0; budget > 0 && guard < int(d.lane.size()) + 1; ++guard) {
        if (target < 0 || target >= int(d.lane.size())) target = 0;
        Vec3 delta = d.lane[target] - c.position;
        float len = delta.length();
        // When the car already sits on the point, the previous heading is kept, which avoids
        // dividing by almost zero.
        if (len > 1e-5f) heading = delta / len;
        if (len > budget) {
            c.position = c.position + delta * (budget / len);
            break;
        }
        c.position = d.lane[target];
        // The rest of the distance goes towards the next point: with 0.13 m to drive and a point
        // 0.05 m away, 0.08 m remain.
        budget -= len;
        target = (target + 1) % int(d.lane.size());
    }
    if (heading.length_sq() > 0)
        c.rotation = slerp(c.rotation, Quat::look_rotation(heading), std::min(1.0f, kTurnRate * dt));
    // Only the motion state is written, so this has to run before the world steps.
    c.motion->setWorldTransform(make_tf(c.position, c.rotation));
}

// Refills both pair lists from the dispatcher. A manifold can hold points that are still apart, so
// one counts only if some point lies within the limit, and the first such point settles it.
// Trigger pairs also come from the dispatcher's overlap list.
void RawBulletWorld::Impl::read_pairs() {
    trigger_pairs.clear();
    contact_pairs.clear();
    for (int i = 0, n = dispatcher.getNumManifolds(); i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* a = m->getBody0();
        const btCollisionObject* b = m->getBody1();
        bool trigger = !a->hasContactResponse() || !b->hasContactResponse();
        float limit = trigger ? kOverlapDistance : kTouchDistance;
        for (int k = 0, points = m->getNumContacts(); k < points; ++k)
            if (m->getContactPoint(k).getDistance() <= limit) {
                (trigger ? trigger_pairs : contact_pairs).emplace_back(a, b);
                break;
            }
    }
    // The parts of one pair are listed together.
    for (const TriggerOverlap& o : dispatcher.overlaps())
        if (trigger_pairs.empty() || trigger_pairs.back() != ObjectPair(o.a, o.b)) trigger_pairs.emplace_back(o.a, o.b);
}

RawBulletWorld::RawBulletWorld(const RawScene& scene) : impl_(std::make_unique<Impl>()) {
    impl_->build(scene);
}

// Everything leaves the world while it is all still alive, the vehicle first because it refers to
// the car's body. Objects added by add_resting are not in the world's object list and need
// remove_resting.
RawBulletWorld::~RawBulletWorld() {
    auto& I = *impl_;
    I.world.removeVehicle(I.vehicle.get());
    for (auto& t : I.triggers)
        remove_resting(I.world, *t);
    for (auto& c : I.traffic)
        I.world.removeRigidBody(c->body.get());
    I.world.removeRigidBody(I.car.get());
    remove_resting(I.world, I.road);
}

void RawBulletWorld::step(float dt) {
    auto& I = *impl_;
    I.drive_car();
    for (auto& c : I.traffic)
        I.drive_lane_car(*c, dt);
    // Zero substeps makes Bullet advance once by exactly dt, with no time accumulated between
    // calls. Forces are cleared at the end of it, so drive_car has to apply them again before each
    // step.
    I.world.stepSimulation(dt, 0);
    // Where the wheel models go, as a renderer of the car needs each frame.
    for (int i = 0; i < I.vehicle->getNumWheels(); ++i)
        I.vehicle->updateWheelTransform(i, true);
    I.read_pairs();
}

std::size_t RawBulletWorld::trigger_pairs() const {
    return impl_->trigger_pairs.size();
}
std::size_t RawBulletWorld::contact_pairs() const {
    return impl_->contact_pairs.size();
}

Vec3 RawBulletWorld::car_position() const {
    const btTransform& tf = impl_->car->getWorldTransform();
    Quat r = from_bt(tf.getRotation());
    // Undoes the centre of mass shift made in build, since the body's origin is not the car's
    // origin.
    return from_bt(tf.getOrigin()) - r * impl_->car_desc.center_of_mass;
}

namespace {
// Counts nodes, not edges: 0 for an empty tree, 1 for a single leaf, 2 for a root with two leaves.
int depth_of(const btDbvtNode* n) {
    if (!n) return 0;
    return n->isleaf() ? 1 : 1 + std::max(depth_of(n->childs[0]), depth_of(n->childs[1]));
}
} // namespace

int raw_bullet_build(const std::vector<RawBox>& triggers) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    shapes.reserve(triggers.size());
    objects.reserve(triggers.size());
    for (const RawBox& b : triggers) {
        shapes.push_back(std::make_unique<btBoxShape>(to_bt(b.half_extents)));
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shapes.back().get());
        o->setWorldTransform(make_tf(b.center, b.rotation));
        o->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_STATIC_OBJECT);
        world.addCollisionObject(o.get(), kTriggerGroup, kDynamicGroup | kKinematicGroup);
        objects.push_back(std::move(o));
    }
    world.performDiscreteCollisionDetection();
    // Bullet splits its objects between a moving and a resting tree, so the deeper of the two is
    // taken.
    int depth = std::max(depth_of(broadphase.m_sets[0].m_root), depth_of(broadphase.m_sets[1].m_root));
    // The objects are destroyed before the world, which would otherwise still list them in its own
    // destructor.
    for (auto& o : objects)
        world.removeCollisionObject(o.get());
    return depth;
}

} // namespace eng
