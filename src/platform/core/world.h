// The world runs the game: it owns the objects of the loaded scene and the kept ones, runs the frame
// loop in a fixed order, keeps the clock, the planned calls and the routines, and loads scenes.
//
// One frame:
//   input hook
//   components that became active run start (also before each physics step and the per-frame step)
//   up to 8 physics steps of 0.02 s scaled time: per-physics-step of components, physics step, reports
//   per-frame step of components
//   main-thread queue; due planned calls and timed routines
//   render hook (windowed) or nothing (headless)
//   end of frame: end-of-frame waits resume; destroyed objects go; preference writes are committed;
//   a pending scene load happens
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/base/time.h"
#include "platform/core/describe.h"
#include "platform/core/object.h"
#include "platform/core/scheduler.h"
#include "platform/core/services.h"

namespace eng {

class PrefStore;
class AudioOut;
class AdsNetwork;
class Analytics;
class ReviewService;
class KeyBindings;

// The physics engine as the frame loop sees it. step() advances one fixed step and delivers the
// trigger and collision reports of that step before returning.
class PhysicsHook {
public:
    virtual ~PhysicsHook() = default;
    virtual void step(float dt) = 0;
};

struct WorldConfig {
    std::string content_dir; // holds scenes/, prefabs/, sounds/, sprites/, materials.json
    std::string data_dir;    // the player's data: preference store, analytics, caches
    bool headless = true;
    std::uint64_t seed = 12345;
    // The object the follow camera and the overlays follow when none is named: the game says which
    // tag that is; empty: no such lookup.
    std::string player_tag;
    // The scene a run opens on when the build list's first scene has no file yet.
    std::string fallback_scene;
    // Settings files the player may edit (key bindings, ads and analytics): read here first, then from
    // data_dir, then from the content defaults; changed bindings are written here.
    std::string config_dir;
    std::string log_dir; // the device log file and its rotated copies
};

// A background scene load; done becomes true on the frame it was applied.
struct SceneLoadOp {
    bool done = false;
    bool failed = false;
    float progress = 0;
};

class Scheduler;
class SceneLoader;

// Scene entries may name a level template ("level": "city/05"); the game resolves the template into the
// object's components and children (a document with "components" and "children") or lists its problems,
// each naming the template file and the place in it. The document is shared and never changed, so an
// expander may hand the same one to every load of the scene (null when the template is refused).
using LevelExpander = std::function<std::shared_ptr<const Json>(
    const std::string& name, const std::string& content_dir, std::vector<std::string>& problems)>;
void set_level_expander(LevelExpander expander);

class World {
public:
    explicit World(WorldConfig config);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The one world of the process (set by the constructor, cleared by the destructor).
    static World* current();

    const WorldConfig& config() const { return config_; }

    // ---- objects ----
    // A new active root object (or child of `parent`); components added to it wake at once.
    Object* create_object(std::string name, Object* parent = nullptr);
    // Destroyed at the end of the frame, with its children.
    void destroy(Object* object);
    void destroy(Component* component);
    Object* find_with_tag(std::string_view tag) const;                  // first active, in creation order
    std::vector<Object*> find_all_with_tag(std::string_view tag) const; // every active one
    Object* find_by_name(std::string_view name) const;                  // first active
    // Components by type: each active object's first component that is a T, in the order the objects
    // were created. The world keeps its components listed by type, so a lookup costs in proportion to
    // the components of the types that match, not to the size of the world.
    template <class T> T* find_component() const;               // first active+enabled
    template <class T> std::vector<T*> find_components() const; // every active one
    const std::vector<Object*>& roots() const { return roots_; }
    std::size_t object_count() const { return objects_.size(); }
    // Grows whenever an object goes (destroyed, refused with its scene file, or gone with its world):
    // code that keeps handles to objects and checks them every frame may skip the check while the count
    // is the one it saw, for no handle to an object can have died meanwhile.
    std::uint64_t objects_gone() const { return objects_gone_; }
    void note_object_gone() { ++objects_gone_; } // called by Object
    // Grows whenever a component goes on its own, its object staying: with objects_gone, no handle to
    // a component can have died while both are the ones last seen.
    std::uint64_t components_gone() const { return components_gone_; }
    // Grows whenever an object or a component is added: a lookup that found nothing on an object (a
    // component of a type) finds nothing again while the count is the one it saw.
    std::uint64_t additions() const { return next_order_; }

    // ---- the frame ----
    void frame(float real_dt);
    // Headless runs: frames of `dt` seconds until `seconds` of real time passed.
    void run_for(float seconds, float dt = 1.0f / 60.0f);
    void run_frames(int frames, float dt = 1.0f / 60.0f);
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    std::function<void()> on_input; // front end: feed input at the start of the frame
    // Keys that went down this frame, by their readable name ("G", "Escape"), compared without case.
    // The front end notes them in its input step; they are forgotten at the end of the frame.
    void note_key_pressed(std::string key_name);
    bool key_pressed(std::string_view key_name) const;
    // Wakes `c` from its rest (Component::rest_update) when a key is next noted: a component that only
    // waits for keys need not be called every frame to look.
    void wake_on_key(Component* c);
    std::function<void()> on_render; // front end: draw after the game logic
    bool quit_requested = false;

    Scheduler& scheduler() { return *scheduler_; }

    // ---- scenes ----
    void set_build_list(std::vector<std::string> scene_names);
    const std::vector<std::string>& build_list() const { return build_list_; }
    // Loads at the end of this frame. False (with a log line) for an unknown name or position.
    bool load_scene(const std::string& name);
    bool load_scene(int build_index);
    std::shared_ptr<SceneLoadOp> load_scene_async(const std::string& name);
    const std::string& active_scene() const { return active_scene_; }
    int active_scene_index() const;
    int scene_generation() const { return scene_generation_; }
    // Loads a scene file now, replacing the current scene; returns the problems (empty = loaded).
    std::vector<std::string> load_scene_now(const std::string& name);
    // Applies a scene document (no replacement): used by tests and by load_scene_now.
    std::vector<std::string> instantiate(const Json& doc, const std::string& file_label);
    std::string scene_path(const std::string& name) const;

    // ---- services ----
    PrefStore& prefs() { return *prefs_; }
    void set_prefs(std::unique_ptr<PrefStore> p);
    AudioOut& audio() { return *audio_; }
    void set_audio(std::unique_ptr<AudioOut> a);
    float listener_volume() const { return listener_volume_; }
    void set_listener_volume(float v);
    PhysicsHook* physics() const { return physics_.get(); }
    void set_physics(std::unique_ptr<PhysicsHook> p) { physics_ = std::move(p); }
    Random& random() { return random_; }
    // A generator of its own, seeded from the run's seed and the stream's name, for draws made when
    // another thread's work comes in (a download finishing): how soon it comes in depends on the
    // machine, so drawing those from random() would shift every later draw of play, and a seeded run
    // would not replay. Made on first use.
    Random& random_stream(std::string_view name);
    RenderSettings& render_settings() { return render_settings_; }
    Quality& quality() { return quality_; }
    // Outside services the game drives; make_world installs the working ones, tests their doubles.
    std::shared_ptr<AdsNetwork> ads_network;
    std::shared_ptr<Analytics> analytics;
    std::shared_ptr<ReviewService> review;
    // The player's key and gamepad bindings: the front end drives by them, the settings change them.
    std::shared_ptr<KeyBindings> key_bindings;
    // Engine parts that need the real frame time every frame (the ads network's clock, the watchdog);
    // they run before the main-thread queue is drained.
    void add_frame_hook(std::function<void(float real_dt)> hook) { frame_hooks_.push_back(std::move(hook)); }
    std::string app_identifier = "com.drivingschool.game";
    int screen_sleep_timeout = 0; // seconds; negative = never sleep
    // Clips by name from content/sounds/<name>.wav (cached); tests may add clips directly.
    ClipRef clip(const std::string& name);
    // The decoder's reason, with the file, when clip(name) found a file it could not read; empty otherwise.
    std::string clip_error(const std::string& name) const;
    void add_clip(std::shared_ptr<AudioClip> clip);
    bool sprite_exists(const std::string& name) const;
    bool material_exists(const std::string& name) const;

    // Physics layers by name; "Default" is 0. Unknown names get the next free index.
    int layer_index(std::string_view name);
    std::string layer_name(int index) const;

    // Called by Object and Component; not for game code.
    void on_component_active(Component* c);
    void on_component_inactive(Component* c);
    void on_update_resting(Component* c) { refresh_runs(c); }
    void wake(Object* o);
    void adopt(std::unique_ptr<Object> o);
    void set_root(Object* o, bool is_root);
    // Watched objects whose transform or parent changed since the last take (see
    // Object::watch_transform), each once, in the order they first changed.
    void take_moved(std::vector<Object*>& out);
    void note_moved(Object* o) { moved_.push_back(o); }
    void forget_moved(Object* o) { std::erase(moved_, o); }
    void index_component(Component* c);
    void unindex_component(Component* c);
    void retag(Object* o); // lists o under its tag
    void untag(Object* o);
    void rename(Object* o); // lists o under its name
    void unname(Object* o);

private:
    // The index by type: one list per concrete component type, each in object then component order
    // (kept lazily: a list is put in order and rid of removed entries when next looked up). A lookup
    // of T remembers which lists hold a T, deciding each list once, by a cast of one of its members.
    struct TypeBucket {
        std::vector<Component*> items; // nullptr: removed
        std::size_t dead = 0;
        bool sorted = true;
        std::uint64_t last_object = 0, last_component = 0; // the order of the latest entry
    };
    struct TypeQuery {
        std::vector<int> matching;  // lists of types that are a T
        std::vector<int> undecided; // lists that were empty when looked at
        std::size_t seen = 0;       // lists looked at so far
    };
    using IsType = bool (*)(const Component*);
    static int new_query_id();
    template <class T> static int query_id() {
        static const int id = new_query_id();
        return id;
    }
    template <class T> static bool is_type(const Component* c) {
        return dynamic_cast<const T*>(c) != nullptr;
    }
    template <class T> static T* as_type(Component* c) {
        if constexpr (std::is_base_of_v<Component, T>)
            return static_cast<T*>(c);
        else
            return dynamic_cast<T*>(c);
    }
    void collect(int query, IsType is_t, std::vector<Component*>& out) const;
    void tidy(TypeBucket& b) const;
    // Objects by tag and by name, kept the same lazy way, in the order the objects were made.
    struct ObjectList {
        std::vector<Object*> items; // nullptr: removed
        std::size_t dead = 0;
        bool sorted = true;
        std::uint64_t last = 0;
    };
    using ObjectLists = std::map<std::string, ObjectList, std::less<>>;
    static void list_object(ObjectLists& lists, const std::string& key, Object* o, int Object::*slot);
    void unlist_object(ObjectLists& lists, const std::string& key, Object* o, int Object::*slot);
    const ObjectList* object_list(ObjectLists& lists, std::string_view key,
                                  int Object::*slot) const; // in order
    void tidy(ObjectList& l, bool sort, int Object::*slot) const;

    // The per-frame and per-physics-step lists hold beside each component the step to call while it
    // runs (started, and for the frame list not resting), or none: the walk passes the others by
    // without touching them and calls the rest without looking in their tables. After the physics step
    // each component's first touch is a cache miss.
    struct Listed {
        Component* c = nullptr;            // nullptr: removed
        void (*run)(Component&) = nullptr; // nullptr: passed by
    };

    void run_starts();
    void end_frame();
    void apply_destroy();
    void replace_scene(const std::string& name, const Json* pre_parsed);
    void compact(std::vector<Listed>& list, bool fixed);
    void refresh_runs(Component* c);

    WorldConfig config_;
    Time time_;
    // Before objects_: their components leave it as they go.
    std::unordered_map<std::type_index, int> bucket_of_type_;
    mutable std::vector<TypeBucket> buckets_;
    mutable std::vector<TypeQuery> queries_;
    mutable ObjectLists tags_, names_;
    std::uint64_t next_order_ = 0;
    std::uint64_t objects_gone_ = 0;
    std::uint64_t components_gone_ = 0;
    std::vector<Object*> moved_; // before objects_: outlives them, which leave it as they go
    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<Object*> roots_;
    std::vector<Listed> update_list_, fixed_list_;
    std::vector<Component*> start_queue_;
    bool update_dirty_ = false, fixed_dirty_ = false;
    std::vector<Object*> destroy_queue_;
    std::vector<Component*> destroy_components_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<PrefStore> prefs_;
    std::unique_ptr<AudioOut> audio_;
    std::unique_ptr<PhysicsHook> physics_;
    float listener_volume_ = 1.0f;
    Random random_;
    std::map<std::string, Random, std::less<>> random_streams_;
    RenderSettings render_settings_;
    Quality quality_;
    std::vector<std::string> build_list_;
    std::string active_scene_;
    std::string pending_scene_;
    struct AsyncLoad;
    std::vector<std::unique_ptr<AsyncLoad>> async_loads_;
    int scene_generation_ = 0;
    std::vector<std::string> layers_{"Default"};
    std::map<std::string, ClipRef, std::less<>> clips_;
    std::map<std::string, std::string, std::less<>> clip_errors_;
    mutable std::map<std::string, bool, std::less<>> sprite_cache_;
    mutable std::vector<std::string> materials_;
    mutable bool materials_loaded_ = false;
    std::vector<std::string> last_load_errors_;
    std::vector<std::function<void(float)>> frame_hooks_;
    std::vector<std::string> keys_pressed_; // lower case
    std::vector<Handle<Component>> key_sleepers_;
};

// Shorthands for game code, which always runs inside the one world.
inline World& world() {
    return *World::current();
}

template <class T> T* World::find_component() const {
    std::vector<Component*> found;
    collect(query_id<T>(), &is_type<T>, found);
    for (Component* c : found)
        if (c->enabled()) return as_type<T>(c);
    return nullptr;
}
template <class T> std::vector<T*> World::find_components() const {
    std::vector<Component*> found;
    collect(query_id<T>(), &is_type<T>, found);
    std::vector<T*> out;
    out.reserve(found.size());
    for (Component* c : found)
        out.push_back(as_type<T>(c));
    return out;
}

} // namespace eng
