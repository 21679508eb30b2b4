/*
 * Turns a place's generated files into scene objects and keeps them fitted to the camera, the sun
 * and the speed unit. Reads go through process-wide stores keyed by path, so read_place_ahead can
 * start them on workers and RoadWorld::load() later picks up the same results. load() needs the
 * road network first, then the world file, whose checksum decides whether the ready-made colliders
 * may be used, and only then creates objects. Once it has succeeded, update() looks at the scene
 * every few frames. The starting states of the objects must agree with the flags near, night_ and
 * mph_shown_, because detail, glow and signs are switched only when a flag changes.
 */
#include "platform/roads/road_world.h"
#include "build_paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/log.h"
#include "platform/core/render.h"
#include "platform/core/world.h"
#include "platform/pathmove/path_mover.h"
#include "platform/physics/physics.h"
#include "platform/render/mesh.h"
#include "platform/roads/collider_file.h"

namespace eng {

namespace {

constexpr int kLookEveryFrames = 15; // frames between looks for the camera, the sun and the nearest lamps
constexpr float kLampRange = 16;     // m lit round each night lamp
constexpr float kLampIntensity = 1.6f;
constexpr float kCrossingClearance = 6.0f; // m from a road user's path kept free of parked cars

// A file of a place read once per process, on the thread that first asks for it or ahead of time on a
// worker (read_place_ahead); whoever asks while a read ahead is under way waits for it. Failures are
// not kept, so a file mended on the disk is read again.
template <class T> class ReadOnce {
public:
    struct Result {
        T value{};
        std::string error; // empty when read
    };
    using Read = Result (*)(const std::string& path);

    // Starts reading `path` on a worker unless it is read or being read.
    void ahead(const std::string& path, Read read) {
        std::lock_guard lock(mutex_);
        // An entry counts whether its read is finished, running or still deferred, so a second
        // call for the same path starts nothing.
        if (reads_.count(path)) return;
        reads_.emplace(path, Entry{std::async(std::launch::async, read, path).share(), ++serial_});
    }

    // The value read from `path`, nullptr with the reason in `error`.
    const T* get(const std::string& path, Read read, std::string& error) {
        // A copy of the entry, not a reference into the map: its shared future keeps the result
        // alive even if another thread erases the entry after a failure.
        Entry e;
        {
            std::lock_guard lock(mutex_);
            auto it = reads_.find(path);
            if (it == reads_.end())
                it = reads_
                         .emplace(path,
                                  Entry{std::async(std::launch::deferred, read, path).share(), ++serial_})
                         .first;
            e = it->second;
        }
        // Outside the lock: a deferred read runs here, on the asking thread, and a read ahead is waited for
        // without holding up another place's.
        const Result& r = e.read.get();
        // The value lives in the shared state that the map's entry also holds. Entries are erased
        // only after a failure, so this pointer stays good for as long as the store does.
        if (r.error.empty()) return &r.value;
        error = r.error;
        std::lock_guard lock(mutex_);
        // Several threads may have waited on the same failed read. The first erases it and a new
        // read may already stand under the path; the serial tells the two apart, so a late waiter
        // does not throw the new one away.
        if (auto it = reads_.find(path); it != reads_.end() && it->second.serial == e.serial)
            reads_.erase(it);
        return nullptr;
    }

private:
    struct Entry {
        std::shared_future<Result> read;
        std::uint64_t serial = 0; // which read of the path this is
    };
    // Guards reads_ and serial_; it is not held while a file is being read.
    std::mutex mutex_;
    std::map<std::string, Entry> reads_;
    std::uint64_t serial_ = 0;
};

// The function-local static gives one store per process, made on the first call; C++ makes that
// safe when two threads come first together.
ReadOnce<std::vector<NamedMesh>>& mesh_files() {
    static ReadOnce<std::vector<NamedMesh>> files;
    return files;
}

ReadOnce<Json>& world_files() {
    static ReadOnce<Json> files;
    return files;
}

using SharedColliders = std::shared_ptr<const ColliderFile>;

ReadOnce<SharedColliders>& collider_files() {
    static ReadOnce<SharedColliders> files;
    return files;
}

ReadOnce<SharedColliders>::Result read_colliders(const std::string& path) {
    // The reason for a failure goes straight into r.error, which is what ReadOnce goes by: a
    // non-empty error means the value is not handed out and the read is not kept.
    ReadOnce<SharedColliders>::Result r;
    r.value = ColliderFile::read(path, r.error);
    return r;
}

ReadOnce<std::vector<NamedMesh>>::Result read_meshes(const std::string& path) {
    ReadOnce<std::vector<NamedMesh>>::Result r;
    if (auto meshes = read_glb(path, r.error)) r.value = std::move(*meshes);
    return r;
}

ReadOnce<Json>::Result read_world_file(const std::string& path) {
    ReadOnce<Json>::Result r;
    std::ifstream in(path);
    // With exceptions off, a syntax error gives a discarded value instead of a throw, so
    // is_discarded() is asked before the contents. Requiring "chunks" here lets baked_colliders()
    // and load() index it without asking again.
    r.value = Json::parse(in, nullptr, false);
    if (!in || r.value.is_discarded() || !r.value.contains("chunks")) r.error = path + ": not a world file";
    return r;
}

std::string missing_meshes(const std::string& place) {
    return "no generated meshes for '" + place + "' (" + place + ".glb is made by the build from worlds/" +
           place + ".xodr)";
}

} // namespace

std::string generated_world_file(const std::string& content_dir, const std::string& file) {
    // The error_code overload of exists() does not throw; a path that cannot be examined counts as
    // not there. The content folder wins over the build's folder when both have the file.
    std::error_code ec;
    std::string beside = content_dir + "/worlds/" + file;
    if (std::filesystem::exists(beside, ec)) return beside;
#ifdef DS_GENERATED_DIR
    std::string built = std::string(DS_GENERATED_DIR) + "/worlds/" + file;
    if (std::filesystem::exists(built, ec)) return built;
#endif
    return {};
}

const std::vector<NamedMesh>* world_meshes(const std::string& content_dir, const std::string& place,
                                           std::string& error) {
    std::string path = generated_world_file(content_dir, place + ".glb");
    if (path.empty()) {
        error = missing_meshes(place);
        return nullptr;
    }
    return mesh_files().get(path, read_meshes, error);
}

void read_place_ahead(const std::string& content_dir, const std::string& place, bool meshes) {
    // The paths are made just as world_meshes(), place_file() and baked_colliders() make them.
    // They are the keys of the stores, so a different spelling here would have the file read
    // twice.
    if (std::string path = generated_world_file(content_dir, place + ".glb"); meshes && !path.empty())
        mesh_files().ahead(path, read_meshes);
    if (std::string path = generated_world_file(content_dir, place + ".world.json"); !path.empty())
        world_files().ahead(path, read_world_file);
    if (std::string path = generated_world_file(content_dir, place + ".colliders"); !path.empty())
        collider_files().ahead(path, read_colliders);
}

static const Json* place_file(const std::string& content_dir, const std::string& place, std::string& error) {
    std::string path = generated_world_file(content_dir, place + ".world.json");
    if (path.empty()) {
        error = "no generated world file for '" + place + "'";
        return nullptr;
    }
    return world_files().get(path, read_world_file, error);
}

// The place's colliders made ahead, when its collider file is there, reads well and was made with the
// world file: every chunk's collision mesh in it. Null with the reason in `error` otherwise.
static SharedColliders baked_colliders(const std::string& content_dir, const std::string& place,
                                       const Json& doc, std::string& error) {
    std::string path = generated_world_file(content_dir, place + ".colliders");
    if (path.empty()) {
        error = "no collider file " + place + ".colliders";
        return nullptr;
    }
    // The world file names the checksum of the collider file it was built with. Without a readable
    // one the two cannot be matched, and load() falls back to building from the meshes.
    std::uint64_t want = 0;
    auto sum = doc.find("colliders_checksum");
    if (sum == doc.end() || !sum->is_string() || !parse_checksum(sum->get<std::string>(), want)) {
        error = path + ": the place's world file names no checksum for it";
        return nullptr;
    }
    const SharedColliders* file = collider_files().get(path, read_colliders, error);
    if (!file) return nullptr;
    if ((*file)->checksum() != want) {
        error = path + ": stale: made for another build of the place (checksum " +
                checksum_text((*file)->checksum()) + ", the world file names " + checksum_text(want) + ")";
        return nullptr;
    }
    // Checked both ways: each "collide" layer must have its collider, and the totals must agree so
    // that the file holds no extras. With 4 such layers, a file of 5 colliders is refused even
    // though all 4 are found.
    std::size_t chunks = 0;
    for (const Json& c : doc["chunks"])
        for (const Json& layer : c["layers"])
            if (layer == "collide") {
                ++chunks;
                if (!ColliderFile::find(*file, c.value("id", "") + "/collide")) {
                    error = path + ": stale: it lacks the collider of chunk " + c.value("id", "");
                    return nullptr;
                }
            }
    if (chunks != (*file)->size()) {
        error = path + ": stale: " + std::to_string((*file)->size()) + " colliders for the world file's " +
                std::to_string(chunks);
        return nullptr;
    }
    return *file;
}

int RoadWorld::chunks_in_detail() const {
    int n = 0;
    // Counts by the near flag alone, so a near chunk without a detail layer is counted too, and
    // before the first look every chunk is, since near starts true.
    for (const Chunk& c : chunks_)
        n += c.near;
    return n;
}

RoadWorld::~RoadWorld() {
    ++changes_;
}

void RoadWorld::awake() {
    // Loading comes before the count grows, so whoever sees the new number finds the load already
    // tried. The count grows even if the load failed; loaded() tells which it was.
    load();
    ++changes_;
}

void RoadWorld::on_enable() {
    ++changes_;
}

// All the returns for failed reads come before the first object is created, so such a failure
// leaves no half-built place. loaded_ then stays false and update() does nothing, though network()
// may already be set.
void RoadWorld::load() {
    World& w = world();
    std::string error;
    network_ = roads::shipped_network(w.config().content_dir, place, error);
    if (!network_) {
        log_line("world: " + object().name() + ": " + error);
        return;
    }
    const Json* doc = place_file(w.config().content_dir, place, error);
    if (!doc) {
        log_line("world: " + object().name() + ": " + error);
        return;
    }
    // The colliders come made from the collider file; only without it are the meshes read (here the
    // collision layer, the renderer reads the rest when it draws) and the colliders built from them.
    SharedColliders baked = baked_colliders(w.config().content_dir, place, *doc, error);
    // Points into the meshes kept by mesh_files(), which outlive this call. It stays empty when
    // the ready-made colliders are used.
    std::map<std::string, const MeshData*, std::less<>> by_name;
    if (!baked) {
        log_line("world: " + object().name() + ": " + error + "; the colliders are built from the meshes");
        error.clear();
        const std::vector<NamedMesh>* meshes = world_meshes(w.config().content_dir, place, error);
        if (!meshes) {
            log_line("world: " + object().name() + ": " + error);
            return;
        }
        for (const auto& [name, data] : *meshes)
            by_name[name] = &data;
    }
    place_lod_ = doc->value("lod_distance", 90.0f);

    for (const Json& c : (*doc)["chunks"]) {
        std::string id = c.value("id", "");
        Chunk ch;
        Vec3 lo{c["min"][0].get<float>(), c["min"][1].get<float>(), c["min"][2].get<float>()};
        Vec3 hi{c["max"][0].get<float>(), c["max"][1].get<float>(), c["max"][2].get<float>()};
        // The sphere round the chunk's box: a box from (0, 0, 0) to (40, 0, 30) has a diagonal of
        // 50, so its centre is (20, 0, 15) and its radius 25.
        ch.centre = (lo + hi) * 0.5f;
        ch.radius = distance(lo, hi) * 0.5f;
        Object* root = w.create_object("chunk " + id, &object());
        for (const Json& layer : c["layers"]) {
            std::string ln = layer.get<std::string>();
            std::string mesh_name = id + "/" + ln;
            if (ln == "collide" && baked) {
                // Cannot miss: baked_colliders() has already looked up this same name for each
                // "collide" layer.
                root->add_component<MeshCollider>()->baked = ColliderFile::find(baked, mesh_name);
                continue;
            }
            if (ln == "collide") {
                auto it = by_name.find(mesh_name);
                if (it == by_name.end()) continue;
                auto* mc = root->add_component<MeshCollider>();
                mc->vertices.reserve(it->second->vertices.size());
                for (const MeshVertex& v : it->second->vertices)
                    mc->vertices.push_back({v.px, v.py, v.pz});
                mc->triangles.assign(it->second->indices.begin(), it->second->indices.end());
                continue;
            }
            Object* part = w.create_object(ln, root);
            auto* mr = part->add_component<MeshRenderer>();
            mr->mesh = "world:" + place + "/" + mesh_name;
            // Glow and mph parts start switched off to match night_ and mph_shown_, which start
            // false, while detail stays on to match near. If a starting state and its flag
            // differed, update() would see no change and leave the part wrong.
            if (ln == "glow") {
                mr->material.name = "world_glow";
                mr->cast_shadows = false;
                ch.glow = part;
                part->set_active(false);
            } else if (ln == "detail") {
                ch.detail = part;
            } else if (ln == "kmh") {
                ch.kmh = part;
                mr->cast_shadows = false;
            } else if (ln == "mph") {
                ch.mph = part;
                mr->cast_shadows = false;
                part->set_active(false);
            }
        }
        chunks_.push_back(ch);
    }
    // Tagged solids (parked cars) are objects of their own, so the rules can tell what was hit.
    int n = 0;
    for (const Json& b : (*doc)["boxes"]) {
        // A box is eight values: position (0 to 2), size (3 to 5), turn about the vertical (6) and
        // tag (7). Shorter entries are skipped and use up no number in the names.
        if (!b.is_array() || b.size() < 8) continue;
        Object* o = w.create_object("solid " + std::to_string(n++), &object());
        o->set_position({b[0].get<float>(), b[1].get<float>(), b[2].get<float>()});
        o->set_local_rotation(Quat::euler(0, b[6].get<float>(), 0));
        o->set_tag(b[7].get<std::string>());
        o->add_component<BoxCollider>()->size = {b[3].get<float>(), b[4].get<float>(), b[5].get<float>()};
    }
    // Parked cars: a body the rules watch ("standing_cars") and one tinted model each.
    if (doc->contains("parked"))
        for (const Json& p : (*doc)["parked"]) {
            if (!p.is_array() || p.size() < 5) continue;
            Object* car = w.create_object("parked car " + std::to_string(parked_.size()), &object());
            car->set_position({p[0].get<float>(), p[1].get<float>(), p[2].get<float>()});
            car->set_local_rotation(Quat::euler(0, p[3].get<float>(), 0));
            car->set_tag("standing_cars");
            auto* box = car->add_component<BoxCollider>();
            box->size = {1.8f, 1.5f, 4.3f};
            // Raised by half the 1.5 m height, so the box stands on the car's origin instead of
            // sinking halfway below it.
            box->set_center({0, 0.75f, 0});
            auto* mr = car->add_component<MeshRenderer>();
            mr->mesh = "parked_car";
            parse_color(p[4], mr->color);
            // Kept as a handle, and clear_crossings() checks it for null before use, since the car
            // may be gone by then.
            parked_.push_back(car->handle());
        }
    for (const Json& p : (*doc)["lamps"])
        lamps_.push_back({p[0].get<float>(), p[1].get<float>(), p[2].get<float>()});
    for (const Json& s : (*doc)["minimap"]) {
        Shape sh;
        sh.width = s.value("width", 0.0f);
        const Json& pts = s["points"];
        // Points lie flat as x, z, x, z; the i + 1 test drops an unpaired last number, so five
        // numbers give two points.
        for (std::size_t i = 0; i + 1 < pts.size(); i += 2)
            sh.points.push_back({pts[i].get<float>(), pts[i + 1].get<float>()});
        shapes_.push_back(std::move(sh));
    }
    // The pool of real lights is fixed here: changing night_lights after the load has no effect,
    // and a place without lamps gets none. They start off, and place_lights() moves and switches
    // them.
    for (int i = 0; i < night_lights && !lamps_.empty(); ++i) {
        Object* o = w.create_object("night lamp " + std::to_string(i), &object());
        auto* l = o->add_component<Light>();
        l->kind = Light::Point;
        l->color = {1.0f, 0.9f, 0.7f, 1};
        l->intensity = kLampIntensity;
        l->range = kLampRange;
        l->shadows = false;
        o->set_active(false);
        lights_.push_back(l);
    }
    loaded_ = true;
}

// Runs at each look, so a PathMover that appears or changes its path later is dealt with too. Cars
// are only ever switched off here; nothing in this class brings them back when the path moves
// away.
void RoadWorld::clear_crossings() {
    // A scripted road user halts at any contact, so the parked cars in its way make room for it.
    for (PathMover* m : world().find_components<PathMover>()) {
        std::vector<Vec3> pts;
        if (Object* root = m->path_root.get())
            for (Object* c : root->children())
                pts.push_back(c->position());
        // These points follow the root's children in one list, so when a mover has both, the
        // stretch from the last child to the first point is kept clear as well.
        for (auto& h : m->points)
            if (h) pts.push_back(h->position());
        for (std::size_t i = 1; i < pts.size(); ++i)
            for (auto& h : parked_) {
                Object* car = h.get();
                if (!car || !car->active_self()) continue;
                Vec3 a = pts[i - 1], b = pts[i], p = car->position();
                Vec3 ab = b - a;
                // How far along the segment the nearest point lies, held to its ends. From a = (0,
                // 0, 0) to b = (10, 0, 0) with a car at (4, 0, 3), u = 40 / 100 = 0.4 and q = (4,
                // 0, 0): 3 m away, so the car goes. The lower bound on the length avoids dividing
                // by zero when two points coincide.
                float u = std::clamp(dot(p - a, ab) / std::max(1e-6f, ab.length_sq()), 0.0f, 1.0f);
                Vec3 q = a + ab * u;
                if (std::hypot(p.x - q.x, p.z - q.z) < kCrossingClearance) car->set_active(false);
            }
    }
}

void RoadWorld::update() {
    if (!loaded_) return;
    // The count starts once the place is loaded, and looks fall on counts 0, 15, 30 and so on. A
    // change of camera, sun or speed unit therefore shows at the next look, not at once.
    if (frame_++ % kLookEveryFrames != 0 && !first_) return;
    first_ = false;
    World& w = world();
    clear_crossings();
    // The eye: the enabled camera drawn last.
    Camera* cam = nullptr;
    // At equal depth the camera found first stays. With no enabled camera the place's own position
    // serves as the eye.
    for (Camera* c : w.find_components<Camera>())
        if (c->enabled() && (!cam || c->depth > cam->depth)) cam = c;
    Vec3 eye = cam ? cam->object().position() : object().position();
    look_at_chunks(eye, lod_distance > 0 ? lod_distance : place_lod_);
    // Night: no sun shining.
    bool sun = false;
    for (Light* l : w.find_components<Light>())
        sun |= l->kind == Light::Directional && l->enabled() && l->intensity > 0.05f;
    bool night = !sun;
    if (night != night_) {
        night_ = night;
        for (Chunk& c : chunks_)
            if (c.glow) c.glow->set_active(night);
        // Only the way into day is handled here; on the way into night, place_lights() below
        // switches on the lights it needs in the same look.
        if (!night)
            for (Light* l : lights_)
                l->object().set_active(false);
    }
    // Repeated at each look of the night, not just at nightfall, because the nearest lamps change
    // as the eye moves.
    if (night_) place_lights(eye);
    if (speed_in_mph != mph_shown_) {
        mph_shown_ = speed_in_mph;
        for (Chunk& c : chunks_) {
            if (c.kmh) c.kmh->set_active(!speed_in_mph);
            if (c.mph) c.mph->set_active(speed_in_mph);
        }
    }
}

// Rests on the triangle inequality: the distance to a chunk cannot change by more than the eye has
// travelled. With a detail distance of 90, a chunk of radius 25 whose centre is 155 m away has its
// edge at 130, 40 m beyond the limit, so it need not be measured again for 39.95 m of travel.
void RoadWorld::look_at_chunks(Vec3 eye, float lod) {
    // Rounding in a distance across a place is well under a millimetre; measured again this much early.
    constexpr double kSlack = 0.05;      // m
    constexpr std::size_t kChunkRun = 8; // one cache line of turns
    const bool all = lod != looked_lod_ || recheck_at_.size() != chunks_.size();
    if (all) {
        // Zero turns against zero travel make every chunk due at once, so a new detail distance
        // takes effect in this same look.
        recheck_at_.assign(chunks_.size(), 0);
        // Rounded up so that a last, shorter run has its entry: 20 chunks give (20 + 7) / 8 = 3
        // runs of 8, 8 and 4.
        run_recheck_at_.assign((chunks_.size() + kChunkRun - 1) / kChunkRun, 0);
        travelled_ = 0;
        looked_lod_ = lod;
    } else {
        travelled_ += double(distance(eye, looked_from_));
    }
    looked_from_ = eye;
    for (std::size_t r = 0; r < run_recheck_at_.size(); ++r) {
        // The run's value is the soonest turn of its chunks, so if that lies ahead, none of them
        // can be due.
        if (run_recheck_at_[r] > travelled_) continue;
        double soonest = std::numeric_limits<double>::infinity();
        for (std::size_t i = r * kChunkRun, end = std::min(i + kChunkRun, chunks_.size()); i < end; ++i) {
            if (recheck_at_[i] <= travelled_) {
                Chunk& c = chunks_[i];
                // Negative while the eye is inside the chunk's sphere, which counts as near for
                // any positive detail distance.
                const float edge = distance(c.centre, eye) - c.radius;
                const bool near = edge < lod;
                // A chunk within the slack of the limit gets the present travel as its turn and is
                // measured at every look until the eye has moved away from the limit.
                recheck_at_[i] = travelled_ + std::max(0.0, double(std::fabs(edge - lod)) - kSlack);
                if (near != c.near && c.detail) c.detail->set_active(near);
                c.near = near;
            }
            // Includes the chunks not measured this time; leaving them out could put the run's
            // turn later than one of theirs, and that chunk would change sides unnoticed.
            soonest = std::min(soonest, recheck_at_[i]);
        }
        run_recheck_at_[r] = soonest;
    }
}

void RoadWorld::place_lights(Vec3 eye) {
    // The nearest lamps get the real lights; the rest only glow.
    std::vector<std::pair<float, int>> near;
    for (int i = 0; i < int(lamps_.size()); ++i) {
        float d = distance(lamps_[i], eye);
        // Lamps 120 m away or farther get no real light, even if some of the pool stays unused.
        if (d < 120) near.push_back({d, i});
    }
    std::size_t n = std::min(near.size(), lights_.size());
    // Only the first n need to be in order. The pairs sort by distance and then by lamp index, so
    // ties fall the same way each time. With 9 lamps in reach and 6 lights the nearest 6 are lit;
    // with 2 in reach, the other 4 lights go off below.
    std::partial_sort(near.begin(), near.begin() + long(n), near.end());
    for (std::size_t i = 0; i < lights_.size(); ++i) {
        Object& o = lights_[i]->object();
        if (i < n) {
            o.set_position(lamps_[near[i].second]);
            if (!o.active_self()) o.set_active(true);
        } else if (o.active_self()) {
            o.set_active(false);
        }
    }
}

void RoadWorld::describe(Describe<RoadWorld>& d) {
    // Gives out the public settings by name; the rest of the state is made by load() and update().
    d.field("place", &RoadWorld::place)
        .field("lod_distance", &RoadWorld::lod_distance)
        .field("speed_in_mph", &RoadWorld::speed_in_mph)
        .field("night_lights", &RoadWorld::night_lights);
}

} // namespace eng
