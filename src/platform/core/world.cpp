/*
 * Runs the game through one World: frame() moves the clock, then calls input, starts, fixed steps
 * with physics, updates, hooks, the main-thread queue, routines, render and end_frame in that
 * order. Objects enter through adopt, which numbers them and lists them by tag and name;
 * components are listed by type and, while active, in the two run lists. Removal from these lists
 * only blanks an entry, so positions held elsewhere stay right until the list is closed up.
 * Destroys and requested scene loads are queued and carried out in end_frame, where a scene change
 * goes through replace_scene.
 */
#include "platform/core/world.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <future>
#include <utility>

#include "platform/audio/audio_out.h"
#include "platform/audio/wav.h"
#include "platform/base/log.h"
#include "platform/base/main_thread.h"
#include "platform/core/scheduler.h"
#include "platform/prefs/prefs.h"

namespace eng {
namespace {
World* g_current = nullptr;
constexpr float kSmoothing = 0.2f; // weight of the newest frame in the smoothed frame time
} // namespace

// One background load, alive from load_scene_async until end_frame applies it or finds it failed.
// The op is shared with the caller, who may go on reading it after this entry is erased.
struct World::AsyncLoad {
    std::string name;
    std::shared_ptr<SceneLoadOp> op;
    // The bool is false when the file did not parse. get() may be called once only, so the entry
    // is erased right after it.
    std::future<std::pair<bool, Json>> parsed;
    int frames_waited = 0;
};

World* World::current() {
    return g_current;
}

// config_ is declared before random_, so the seed can be read from config_ although the parameter
// has already been moved from.
World::World(WorldConfig config) : config_(std::move(config)), random_(config_.seed) {
    g_current = this;
    scheduler_ = std::make_unique<Scheduler>(*this);
    prefs_ = PrefStore::in_memory();
    audio_ = std::make_unique<AudioRecorder>();
}

// The stream's seed is the run's seed XOR a hash of the name, so making a stream draws nothing
// from random_. The map never moves its nodes, so a returned reference stays good as other streams
// are added.
Random& World::random_stream(std::string_view name) {
    if (auto it = random_streams_.find(name); it != random_streams_.end()) return it->second;
    // FNV-1a of the name: the same stream every run and on every standard library.
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : name)
        h = (h ^ c) * 1099511628211ull;
    return random_streams_.emplace(std::string(name), Random(config_.seed ^ h)).first->second;
}

World::~World() {
    // Tear down in reverse: routines first (their frames may hold handles), then every object.
    scheduler_->clear();
    // Marked before any callback runs: lookups made from on_disable or on_destroy then find
    // nothing, and destroy() on an object returns at once.
    for (auto& o : objects_)
        o->destroy_pending_ = true;
    for (auto& o : objects_)
        for (auto& c : o->components_) {
            // Cleared before the call, so on_disable runs once per enabled component. The run
            // lists are not updated here, since both are emptied whole below.
            if (c->enabled_called_) {
                c->enabled_called_ = false;
                c->on_disable();
            }
        }
    // A second pass, so every on_disable has run before the first on_destroy, and no component has
    // been freed yet when either is called.
    for (auto& o : objects_)
        for (auto& c : o->components_)
            if (c->awoken_) c->on_destroy();
    update_list_.clear();
    fixed_list_.clear();
    start_queue_.clear();
    objects_.clear();
    physics_.reset();
    // Flushed after the on_destroy steps, so preferences written there are included.
    if (prefs_) prefs_->flush();
    // A World constructed later has taken the pointer over; it must not be cleared from under that
    // one.
    if (g_current == this) g_current = nullptr;
}

void World::set_prefs(std::unique_ptr<PrefStore> p) {
    prefs_ = std::move(p);
}
void World::set_audio(std::unique_ptr<AudioOut> a) {
    audio_ = std::move(a);
    // A new output knows nothing of the volume set earlier, so it is handed on here. The pointer
    // must not be null.
    audio_->set_listener_volume(listener_volume_);
}
void World::set_listener_volume(float v) {
    listener_volume_ = clamp01(v);
    audio_->set_listener_volume(listener_volume_);
}

// ---- objects ----

void World::adopt(std::unique_ptr<Object> o) {
    // Numbers start at 1, so 0 means "not adopted yet", which retag and rename test. The number
    // must be set before listing, because list_object compares it with those already listed.
    o->index_order_ = ++next_order_;
    list_object(tags_, o->tag_, o.get(), &Object::tag_slot_);
    list_object(names_, o->name_, o.get(), &Object::name_slot_);
    objects_.push_back(std::move(o));
}

// Does nothing before adoption, since adopt lists the object under whatever tag it has by then.
void World::retag(Object* o) {
    if (o->index_order_ != 0) list_object(tags_, o->tag_, o, &Object::tag_slot_);
}
// The list is found through o->tag_, so call this while the object still holds its old tag, and
// retag after the change. unname and rename pair up in the same way.
void World::untag(Object* o) {
    unlist_object(tags_, o->tag_, o, &Object::tag_slot_);
}
void World::rename(Object* o) {
    if (o->index_order_ != 0) list_object(names_, o->name_, o, &Object::name_slot_);
}
void World::unname(Object* o) {
    unlist_object(names_, o->name_, o, &Object::name_slot_);
}

// The slot argument picks the Object field that remembers the position, so the same code serves
// tags and names. With orders 3 and 7 listed, adding 5 sets sorted to false and leaves last at 7;
// the next lookup puts them right.
void World::list_object(ObjectLists& lists, const std::string& key, Object* o, int Object::*slot) {
    ObjectList& l = lists.try_emplace(key).first->second;
    if (!l.items.empty() && o->index_order_ < l.last) l.sorted = false;
    l.last = std::max(l.last, o->index_order_);
    o->*slot = int(l.items.size());
    l.items.push_back(o);
}

// Takes constant time in the list's length unless it compacts: the remembered slot leads straight
// to the entry. A slot of -1 means not listed, so a repeated call does nothing.
void World::unlist_object(ObjectLists& lists, const std::string& key, Object* o, int Object::*slot) {
    if (o->*slot < 0) return;
    auto it = lists.find(key);
    if (it == lists.end()) return;
    ObjectList& l = it->second;
    l.items[std::size_t(o->*slot)] = nullptr;
    o->*slot = -1;
    // Short lists keep their blanks until looked up. Compaction needs over 32 blanks that are also
    // more than half: 33 of 65 compacts (66 > 65), 33 of 66 does not. That spreads its cost over
    // many removals.
    if (++l.dead == l.items.size())
        lists.erase(it); // names made once ("traffic_car_17") would pile up over a session
    else if (l.dead > 32 && l.dead * 2 > l.items.size())
        tidy(l, false, slot);
}

// Without sort it only drops the blanks and leaves sorted as it was, so a removal never pays for
// sorting.
void World::tidy(ObjectList& l, bool sort, int Object::*slot) const {
    if (l.dead == 0 && (l.sorted || !sort)) return;
    if (l.dead) {
        std::erase(l.items, nullptr);
        l.dead = 0;
    }
    if (sort && !l.sorted) {
        std::sort(l.items.begin(), l.items.end(),
                  [](const Object* a, const Object* b) { return a->index_order_ < b->index_order_; });
        l.sorted = true;
    }
    // Erasing and sorting both move entries, so each object's slot is written anew; a stale one
    // would make unlist_object blank somebody else's entry.
    for (std::size_t i = 0; i < l.items.size(); ++i)
        l.items[i]->*slot = int(i);
}

// The list returned is in creation order and free of blanks, so the finders read its objects
// without a null check. Null means no object is listed under the key.
const World::ObjectList* World::object_list(ObjectLists& lists, std::string_view key,
                                            int Object::*slot) const {
    auto it = lists.find(key);
    if (it == lists.end()) return nullptr;
    tidy(it->second, true, slot);
    return &it->second;
}

// ---- the index by type ----

int World::new_query_id() {
    // Ids count up from 0 for the whole process, one per looked-up type, so each world can use
    // them directly as positions in queries_.
    static std::atomic<int> next{0};
    return next++;
}

// typeid(*c) gives the concrete type, so c must be fully constructed, and its object_ must be set
// for the order. Buckets are never removed, which keeps the bucket numbers held by components and
// queries good.
void World::index_component(Component* c) {
    auto [it, fresh] = bucket_of_type_.try_emplace(std::type_index(typeid(*c)), int(buckets_.size()));
    if (fresh) buckets_.emplace_back();
    TypeBucket& b = buckets_[std::size_t(it->second)];
    c->index_order_ = ++next_order_;
    const std::uint64_t object_order = c->object_->index_order_;
    // Components mostly arrive in order (new objects, or the newest object growing); one added to an
    // older object later puts the list out of order until the next lookup sorts it.
    if (!b.items.empty() && (object_order < b.last_object ||
                             (object_order == b.last_object && c->index_order_ < b.last_component)))
        b.sorted = false;
    b.last_object = object_order, b.last_component = c->index_order_;
    c->index_bucket_ = it->second;
    c->index_slot_ = int(b.items.size());
    b.items.push_back(c);
}

// The bucket stays even when it empties, and a query that already decided on it keeps that
// decision. A component with no bucket (-1) is passed over.
void World::unindex_component(Component* c) {
    if (c->index_bucket_ < 0) return;
    TypeBucket& b = buckets_[std::size_t(c->index_bucket_)];
    b.items[std::size_t(c->index_slot_)] = nullptr;
    c->index_bucket_ = c->index_slot_ = -1;
    // A scene going away empties whole lists; compacting now and then keeps that linear.
    if (++b.dead > 32 && b.dead * 2 > b.items.size()) tidy(b);
}

// Orders by object, then by component within the object, so an object's entries stand side by
// side. Slots are rewritten because erasing and sorting move the entries.
void World::tidy(TypeBucket& b) const {
    if (b.dead == 0 && b.sorted) return;
    if (b.dead) {
        std::erase(b.items, nullptr);
        b.dead = 0;
    }
    if (!b.sorted) {
        std::sort(b.items.begin(), b.items.end(), [](const Component* x, const Component* y) {
            return x->object_->index_order_ != y->object_->index_order_
                       ? x->object_->index_order_ < y->object_->index_order_
                       : x->index_order_ < y->index_order_;
        });
        b.sorted = true;
    }
    // The former last entry may have been erased or sorted elsewhere, and index_component compares
    // the next arrival with these two. An empty list needs no update, as that comparison is then
    // skipped.
    if (!b.items.empty())
        b.last_object = b.items.back()->object_->index_order_,
        b.last_component = b.items.back()->index_order_;
    for (std::size_t i = 0; i < b.items.size(); ++i)
        b.items[i]->index_slot_ = int(i);
}

// Appends to out the first matching component of each live object, in object order. The query
// remembers which buckets match, so is_t runs once per bucket and not once per component.
void World::collect(int query, IsType is_t, std::vector<Component*>& out) const {
    if (std::size_t(query) >= queries_.size()) queries_.resize(std::size_t(query) + 1);
    TypeQuery& q = queries_[std::size_t(query)];
    // Takes in only the buckets made since this query last ran: with seen at 3 and 5 buckets,
    // numbers 3 and 4 become undecided.
    for (; q.seen < buckets_.size(); ++q.seen)
        q.undecided.push_back(int(q.seen));
    // A list's type is decided by any one of its members; an empty list waits for one.
    std::erase_if(q.undecided, [&](int bi) {
        for (const Component* c : buckets_[std::size_t(bi)].items)
            if (c) {
                if (is_t(c)) q.matching.push_back(bi);
                // True takes the bucket off the undecided list whether or not it matched, so it is
                // not tested again.
                return true;
            }
        return false;
    });
    auto live = [](const Component* c) {
        return c->object_->active_in_hierarchy_ && !c->object_->destroy_pending_;
    };
    // out may already hold entries from the caller; only those from here on are sorted and
    // thinned.
    const std::size_t first = out.size();
    for (int bi : q.matching) {
        TypeBucket& b = buckets_[std::size_t(bi)];
        tidy(b);
        for (Component* c : b.items)
            if (live(c)) out.push_back(c);
    }
    // A single bucket is already in order after tidy. Several are in order only each for itself,
    // and the removal of repeats below needs an object's components next to each other.
    if (q.matching.size() > 1)
        std::sort(out.begin() + std::ptrdiff_t(first), out.end(), [](const Component* x, const Component* y) {
            return x->object_->index_order_ != y->object_->index_order_
                       ? x->object_->index_order_ < y->object_->index_order_
                       : x->index_order_ < y->index_order_;
        });
    // Only an object's first T counts, as Object::get_component finds it.
    auto same_object = [](const Component* x, const Component* y) { return x->object_ == y->object_; };
    out.erase(std::unique(out.begin() + std::ptrdiff_t(first), out.end(), same_object), out.end());
}

// Adding does not look for an existing entry, so call it only when the object's root state really
// changes.
void World::set_root(Object* o, bool is_root) {
    if (is_root)
        roots_.push_back(o);
    else
        std::erase(roots_, o);
}

// What out held before is discarded, and its storage serves the next round. Clearing
// transform_listed_ lets an object be noted again the next time it moves.
void World::take_moved(std::vector<Object*>& out) {
    out.swap(moved_);
    moved_.clear();
    for (Object* o : out)
        o->transform_listed_ = false;
}

// The parent link is made before wake, which reads the parent's active state. The scene generation
// is stamped at creation.
Object* World::create_object(std::string name, Object* parent) {
    auto owned = std::make_unique<Object>(*this, std::move(name));
    Object* o = owned.get();
    o->scene_generation_ = scene_generation_;
    adopt(std::move(owned));
    o->parent_ = parent;
    if (parent)
        parent->children_.push_back(o);
    else
        roots_.push_back(o);
    wake(o);
    return o;
}

// The whole subtree is marked registered before refresh_active runs, so nothing it sets off meets
// a child still unmarked. An object without a parent counts as under an active one.
void World::wake(Object* o) {
    std::vector<Object*> stack{o};
    while (!stack.empty()) {
        Object* x = stack.back();
        stack.pop_back();
        x->registered_ = true;
        for (auto* c : x->children_)
            stack.push_back(c);
    }
    o->refresh_active(o->parent_ ? o->parent_->active_in_hierarchy_ : true);
}

// Only the top object is queued, but the whole subtree is marked now, so lookups pass it over for
// the rest of the frame. The memory stays until apply_destroy.
void World::destroy(Object* object) {
    if (!object || object->destroy_pending_) return;
    destroy_queue_.push_back(object);
    std::vector<Object*> stack{object};
    while (!stack.empty()) {
        Object* x = stack.back();
        stack.pop_back();
        x->destroy_pending_ = true;
        for (auto* c : x->children_)
            stack.push_back(c);
    }
}

// Unlike an object, the component gets no mark: lookups still find it and its steps still run
// until apply_destroy takes it out.
void World::destroy(Component* component) {
    // Asked twice in a frame, it would be freed by the first and read by the second.
    if (component && std::find(destroy_components_.begin(), destroy_components_.end(), component) ==
                         destroy_components_.end())
        destroy_components_.push_back(component);
}

Object* World::find_with_tag(std::string_view tag) const {
    if (const ObjectList* l = object_list(tags_, tag, &Object::tag_slot_))
        for (Object* o : l->items)
            if (o->active_in_hierarchy_ && !o->destroy_pending_) return o;
    return nullptr;
}

std::vector<Object*> World::find_all_with_tag(std::string_view tag) const {
    std::vector<Object*> out;
    if (const ObjectList* l = object_list(tags_, tag, &Object::tag_slot_))
        for (Object* o : l->items)
            if (o->active_in_hierarchy_ && !o->destroy_pending_) out.push_back(o);
    return out;
}

Object* World::find_by_name(std::string_view name) const {
    if (const ObjectList* l = object_list(names_, name, &Object::name_slot_))
        for (Object* o : l->items)
            if (o->active_in_hierarchy_ && !o->destroy_pending_) return o;
    return nullptr;
}

void World::on_component_active(Component* c) {
    // Set before on_enable, so that a switch-off made inside it is seen by the test after the
    // call.
    c->enabled_called_ = true;
    c->on_enable();
    if (!c->enabled_called_) return; // on_enable switched it off again
    if (c->type_->has_update && c->update_index_ < 0) {
        c->update_index_ = int(update_list_.size());
        // Until start has run the entry has no step to call; run_starts fills it in through
        // refresh_runs.
        update_list_.push_back({c, c->started_ && !c->update_resting_ ? c->type_->run_update : nullptr});
    }
    if (c->type_->has_fixed_update && c->fixed_index_ < 0) {
        c->fixed_index_ = int(fixed_list_.size());
        fixed_list_.push_back({c, c->started_ ? c->type_->run_fixed_update : nullptr});
    }
    if (!c->started_ && !c->start_queued_) {
        c->start_queued_ = true;
        start_queue_.push_back(c);
    }
}

// Entries are blanked, not erased, because frame() may be walking the list at this moment. The
// dirty flags have the list closed up after the walk.
void World::on_component_inactive(Component* c) {
    c->enabled_called_ = false;
    if (c->update_index_ >= 0) {
        update_list_[c->update_index_] = {};
        c->update_index_ = -1;
        update_dirty_ = true;
    }
    if (c->fixed_index_ >= 0) {
        fixed_list_[c->fixed_index_] = {};
        c->fixed_index_ = -1;
        fixed_dirty_ = true;
    }
    // Routines end when their object is switched off; a component merely disabled keeps them.
    if (!c->object_->active_in_hierarchy()) scheduler_->stop_routines(c);
    c->on_disable();
}

// Keeps the order and gives each survivor its new position: from A, blank, B the component B moves
// from 2 to 1. It must not run during a walk, which would then skip entries.
void World::compact(std::vector<Listed>& list, bool fixed) {
    std::size_t w = 0;
    for (std::size_t r = 0; r < list.size(); ++r) {
        if (!list[r].c) continue;
        list[w] = list[r];
        (fixed ? list[w].c->fixed_index_ : list[w].c->update_index_) = int(w);
        ++w;
    }
    list.resize(w);
}

// Call after started_ or update_resting_ changes: the frame walks look only at run, not at those
// flags.
void World::refresh_runs(Component* c) {
    if (c->update_index_ >= 0)
        update_list_[c->update_index_].run =
            c->started_ && !c->update_resting_ ? c->type_->run_update : nullptr;
    if (c->fixed_index_ >= 0)
        fixed_list_[c->fixed_index_].run = c->started_ ? c->type_->run_fixed_update : nullptr;
}

// Repeats until the queue is empty, so components activated by another's start() are started in
// the same call.
void World::run_starts() {
    while (!start_queue_.empty()) {
        std::vector<Component*> q;
        // start() may add to start_queue_; walking a separate vector keeps that from disturbing
        // the loop.
        q.swap(start_queue_);
        for (Component* c : q) {
            if (!c) continue;
            // Cleared even when the component is not started now: if it was switched off while
            // waiting, on_component_active can queue it again later.
            c->start_queued_ = false;
            if (!c->started_ && c->is_active_and_enabled() && !c->object_->destroy_pending_) {
                // Set before start(), so a component that switches itself off and on inside it is
                // not queued a second time.
                c->started_ = true;
                refresh_runs(c);
                c->start();
            }
        }
    }
}

// ---- the frame ----

void World::frame(float real_dt) {
    // The unscaled times take the frame as it came; only game time is capped, and then scaled. A
    // very long frame thus adds at most kMaxFrame times time_scale.
    time_.unscaled_delta = real_dt;
    time_.real_time += real_dt;
    const float dt = std::min(real_dt, Time::kMaxFrame) * time_.time_scale;
    time_.delta = dt;
    time_.time += dt;
    // The first frame has nothing to blend with and is taken whole. After that, 0.010 followed by
    // a frame of 0.020 gives 0.012.
    time_.smooth_delta =
        time_.frame_count == 0 ? dt : time_.smooth_delta + (dt - time_.smooth_delta) * kSmoothing;
    ++time_.frame_count;
    audio_->advance(real_dt);

    if (on_input) on_input();
    run_starts();

    time_.fixed_accumulator += dt;
    int steps = 0;
    // The small allowance keeps a step from slipping to the next frame through rounding. With a
    // fixed_delta of 0.02 and nothing left over, a dt of 0.05 takes two steps and leaves 0.01.
    while (time_.fixed_accumulator + 1e-7 >= time_.fixed_delta && steps < Time::kMaxStepsPerFrame) {
        time_.fixed_accumulator -= time_.fixed_delta;
        ++steps;
        // Components activated by the previous step start before this one, so they can take part
        // in it.
        run_starts();
        time_.in_fixed_step = true;
        // During the step, delta reads as the step's length, so code using it works in both kinds
        // of step; the frame's value is put back afterwards.
        const float frame_delta = time_.delta;
        time_.delta = time_.fixed_delta;
        // By index: a step may add to the list (which may move it); what it adds waits for the next walk.
        for (std::size_t i = 0, n = fixed_list_.size(); i < n; ++i)
            if (auto* run = fixed_list_[i].run) run(*fixed_list_[i].c);
        if (physics_) physics_->step(time_.fixed_delta);
        time_.delta = frame_delta;
        time_.in_fixed_step = false;
        if (fixed_dirty_) compact(fixed_list_, true), fixed_dirty_ = false;
    }
    // Behind by more than the step cap: drop the backlog rather than spiral.
    if (steps == Time::kMaxStepsPerFrame)
        time_.fixed_accumulator = std::min<double>(time_.fixed_accumulator, time_.fixed_delta);

    // Catches components activated by the last physics step, so their first update comes this
    // frame.
    run_starts();
    // The length is read once, so components added during the walk wait for the next frame. The
    // entry is fetched by index each time because growth may move the list.
    for (std::size_t i = 0, n = update_list_.size(); i < n; ++i)
        if (auto* run = update_list_[i].run) run(*update_list_[i].c);
    if (update_dirty_) compact(update_list_, false), update_dirty_ = false;

    // A hook must not add another hook, as growing the vector would invalidate this loop.
    for (auto& hook : frame_hooks_)
        hook(real_dt);
    drain_main_queue();
    scheduler_->tick();
    if (on_render) on_render();
    end_frame();
}

// Rounds up, so 2.5 frames become 3, but the small allowance keeps a quotient such as 60.000004 at
// 60.
void World::run_for(float seconds, float dt) {
    int frames = int(std::ceil(seconds / dt - 1e-4));
    run_frames(frames, dt);
}

void World::run_frames(int frames, float dt) {
    for (int i = 0; i < frames && !quit_requested; ++i)
        frame(dt);
}

void World::note_key_pressed(std::string key_name) {
    for (char& c : key_name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    keys_pressed_.push_back(std::move(key_name));
    // The list is emptied before anyone is woken, so a wake lasts for one key only, and a
    // component that asks again meanwhile lands in the new list. Handles of components that have
    // gone give null and are skipped.
    for (auto& h : std::exchange(key_sleepers_, {}))
        if (Component* c = h.get()) c->wake_update();
}

void World::wake_on_key(Component* c) {
    for (auto& h : key_sleepers_)
        if (h.get() == c) return;
    key_sleepers_.push_back(c->handle<Component>());
}

// Stored names are already lower case, so only the argument is converted. The lengths are compared
// first because std::equal reads as many characters from key_name as k has.
bool World::key_pressed(std::string_view key_name) const {
    return std::any_of(keys_pressed_.begin(), keys_pressed_.end(), [&](const std::string& k) {
        return k.size() == key_name.size() &&
               std::equal(k.begin(), k.end(), key_name.begin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    });
}

void World::end_frame() {
    scheduler_->end_of_frame();
    keys_pressed_.clear();
    // Destroying blanks entries in the run lists, so the compaction comes after it.
    apply_destroy();
    if (fixed_dirty_) compact(fixed_list_, true), fixed_dirty_ = false;
    if (update_dirty_) compact(update_list_, false), update_dirty_ = false;
    prefs_->end_frame();

    for (auto it = async_loads_.begin(); it != async_loads_.end();) {
        auto& a = **it;
        ++a.frames_waited;
        // Shows 0.3, 0.6 and 0.9 over the first three frames, then stays at 0.9 until the scene is
        // in. It counts frames, not bytes read.
        a.op->progress = std::min(0.9f, 0.3f * float(a.frames_waited));
        // A background load finishes a few frames after it was asked for, never in the same frame; by the
        // third frame the parse has had its head start, and waiting for the rest keeps runs repeatable.
        if (a.frames_waited >= 3 && pending_scene_.empty()) {
            // Blocks here if the parse is still running.
            auto [ok, doc] = a.parsed.get();
            // The erase below frees the entry that a refers to, so the op and the name are copied
            // out first.
            auto op = a.op;
            std::string name = a.name;
            it = async_loads_.erase(it);
            if (!ok) {
                op->failed = op->done = true;
                continue;
            }
            replace_scene(name, &doc);
            op->progress = 1.0f;
            op->done = true;
            // Leaves at once: the new scene's code may have added loads and so invalidated the
            // iterator. At most one background load is applied per frame, and a load_scene made
            // meanwhile waits for the next frame's end.
            return;
        }
        ++it;
    }
    if (!pending_scene_.empty()) {
        // Taken out before the load, so a load_scene made while the new scene is set up is kept
        // for the next frame.
        std::string name = std::move(pending_scene_);
        pending_scene_.clear();
        replace_scene(name, nullptr);
    }
}

// Single components go first, then whole objects in rounds. The callbacks may ask for more:
// further objects go in another round of this call, further components wait for the next call.
void World::apply_destroy() {
    if (destroy_queue_.empty() && destroy_components_.empty()) return;
    auto components = std::move(destroy_components_);
    destroy_components_.clear();
    for (Component* c : components) {
        Object* o = c->object_;
        auto it =
            std::find_if(o->components_.begin(), o->components_.end(), [c](auto& p) { return p.get() == c; });
        if (it == o->components_.end()) continue;
        if (c->enabled_called_) on_component_inactive(c);
        if (c->awoken_) c->on_destroy();
        scheduler_->drop_owner(c);
        // Blanked rather than erased; run_starts skips null entries.
        if (c->start_queued_) std::replace(start_queue_.begin(), start_queue_.end(), c, (Component*)nullptr);
        unindex_component(c);
        ++components_gone_;
        // Searched for again, since on_disable or on_destroy may have added components and made
        // the earlier iterator invalid.
        o->components_.erase(std::find_if(o->components_.begin(), o->components_.end(),
                                          [c](auto& p) { return p.get() == c; }));
        // Another component may report the same kinds, so the bits are gathered afresh from those
        // that remain.
        o->report_bits_ = 0;
        for (auto& k : o->components_)
            o->report_bits_ |= k->type_->reports;
    }
    while (!destroy_queue_.empty()) {
        auto queue = std::move(destroy_queue_);
        destroy_queue_.clear();
        std::vector<Object*> order; // children before parents
        std::function<void(Object*)> collect = [&](Object* o) {
            for (auto* ch : o->children_)
                collect(ch);
            order.push_back(o);
        };
        for (Object* o : queue) {
            // When a car and its wheel are both queued, the wheel is skipped here and reached
            // through the car; otherwise it would appear in order twice.
            bool ancestor_queued = false;
            for (Object* p = o->parent_; p; p = p->parent_)
                if (std::find(queue.begin(), queue.end(), p) != queue.end()) ancestor_queued = true;
            if (!ancestor_queued) collect(o);
        }
        // Disable steps first (parents before children, as switching off does), then the destroy steps.
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            for (auto& c : (*it)->components_)
                if (c->enabled_called_) on_component_inactive(c.get());
        for (Object* o : order) {
            for (auto& c : o->components_) {
                if (c->awoken_) c->on_destroy();
                scheduler_->drop_owner(c.get());
                if (c->start_queued_)
                    std::replace(start_queue_.begin(), start_queue_.end(), c.get(), (Component*)nullptr);
                c->life_->alive = false;
            }
            o->life_->alive = false;
        }
        // Only links from survivors need cutting; a child list inside a dying parent goes with the
        // parent.
        for (Object* o : order) {
            if (o->parent_ && !o->parent_->destroy_pending_) std::erase(o->parent_->children_, o);
            if (!o->parent_) std::erase(roots_, o);
        }
        // One sweep frees the whole round, after all its callbacks have run.
        std::erase_if(objects_, [](const std::unique_ptr<Object>& o) { return !o->life_->alive; });
    }
}

// ---- scenes ----

void World::set_build_list(std::vector<std::string> names) {
    build_list_ = std::move(names);
}

// Gives -1 when the active scene is not in the build list, or when no scene has been loaded.
int World::active_scene_index() const {
    auto it = std::find(build_list_.begin(), build_list_.end(), active_scene_);
    return it == build_list_.end() ? -1 : int(it - build_list_.begin());
}

std::string World::scene_path(const std::string& name) const {
    return config_.content_dir + "/scenes/" + name + ".json";
}

// Only checks that the file exists and notes the name, so true does not promise that it parses. Of
// several calls in one frame, the last one wins.
bool World::load_scene(const std::string& name) {
    if (!std::filesystem::exists(scene_path(name))) {
        log_line("scene: no scene named '" + name + "' (" + scene_path(name) + ")");
        return false;
    }
    pending_scene_ = name;
    return true;
}

bool World::load_scene(int build_index) {
    if (build_index < 0 || build_index >= int(build_list_.size())) {
        log_line("scene: no scene at build position " + std::to_string(build_index));
        return false;
    }
    return load_scene(build_list_[build_index]);
}

// An unknown name gives an op that is already done and failed, never null, so callers can poll it
// the same way.
std::shared_ptr<SceneLoadOp> World::load_scene_async(const std::string& name) {
    auto op = std::make_shared<SceneLoadOp>();
    std::string path = scene_path(name);
    if (!std::filesystem::exists(path)) {
        log_line("scene: no scene named '" + name + "' (" + path + ")");
        op->failed = op->done = true;
        return op;
    }
    auto a = std::make_unique<AsyncLoad>();
    a->name = name;
    a->op = op;
    // The worker holds its own copy of the path and touches no World member. The future from
    // std::async waits in its destructor, so a World destroyed meanwhile waits for the parse.
    a->parsed = std::async(std::launch::async, [path]() -> std::pair<bool, Json> {
        std::string error;
        Json doc = read_json_file(path, error);
        if (doc.is_discarded()) log_warning("scene: " + path + ": " + error);
        return {!doc.is_discarded(), std::move(doc)};
    });
    async_loads_.push_back(std::move(a));
    return op;
}

// If the file cannot be opened or parsed, the current scene stays. Otherwise the old objects not
// kept are freed before this returns, and pointers to them are dead.
std::vector<std::string> World::load_scene_now(const std::string& name) {
    std::string path = scene_path(name);
    std::ifstream in(path);
    if (!in) return {name + ".json: cannot open " + path};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    Json doc = parse_json_checked(text, error);
    if (doc.is_discarded()) {
        return {name + ".json: malformed JSON: " + error};
    }
    replace_scene(name, &doc);
    return last_load_errors_;
}

// Parsing comes before anything is dropped, so a malformed file leaves the old scene running. Only
// roots are tested for kept_, so children share the fate of their root.
void World::replace_scene(const std::string& name, const Json* pre_parsed) {
    Json doc;
    if (!pre_parsed) {
        std::string error;
        doc = read_json_file(scene_path(name), error);
        if (doc.is_discarded()) {
            last_load_errors_ = {name + ".json: malformed JSON: " + error};
            log_warning("scene: " + last_load_errors_.front());
            return;
        }
        pre_parsed = &doc;
    }
    // Drop the old scene: every object not kept, with its planned calls and routines.
    for (auto* r : std::vector<Object*>(roots_))
        if (!r->kept_) destroy(r);
    apply_destroy();
    // Raised after the old objects are gone and before the new ones are made, so create_object
    // stamps new ones with the new number.
    ++scene_generation_;
    active_scene_ = name;
    last_load_errors_ = instantiate(*pre_parsed, name + ".json");
    for (auto& e : last_load_errors_)
        log_line("scene: " + e);
}

// ---- assets ----

ClipRef World::clip(const std::string& name) {
    // Only clips that loaded are cached; a missing or unreadable file is tried again at each call.
    if (auto it = clips_.find(name); it != clips_.end()) return it->second;
    auto c = std::make_shared<AudioClip>();
    std::string error;
    std::string path = config_.content_dir + "/sounds/" + name + ".wav";
    if (!load_wav(path, *c, error)) {
        std::error_code ec;
        // A missing file leaves no new message, only one that is there but would not load. The
        // error_code form keeps exists() from throwing.
        if (std::filesystem::exists(path, ec)) clip_errors_[name] = error;
        return nullptr;
    }
    clip_errors_.erase(name);
    c->name = name;
    clips_[name] = c;
    return c;
}

std::string World::clip_error(const std::string& name) const {
    auto it = clip_errors_.find(name);
    return it == clip_errors_.end() ? std::string() : it->second;
}

void World::add_clip(std::shared_ptr<AudioClip> c) {
    // Takes the place of any clip of that name, and clip() then returns it without going to the
    // disk.
    clips_[c->name] = std::move(c);
}

bool World::sprite_exists(const std::string& name) const {
    // A "no" is remembered too, so a file added later is not noticed by this world.
    if (auto it = sprite_cache_.find(name); it != sprite_cache_.end()) return it->second;
    bool ok = std::filesystem::exists(config_.content_dir + "/sprites/" + name + ".png");
    sprite_cache_[name] = ok;
    return ok;
}

bool World::material_exists(const std::string& name) const {
    if (!materials_loaded_) {
        // Set before reading, so a missing or malformed file is tried once only; after that every
        // name counts as absent.
        materials_loaded_ = true;
        std::string error;
        Json doc = read_json_file(config_.content_dir + "/materials.json", error);
        if (!doc.is_discarded() && doc.is_object() && doc.contains("materials") &&
            doc["materials"].is_object())
            for (auto& [k, v] : doc["materials"].items())
                materials_.push_back(k);
    }
    return std::find(materials_.begin(), materials_.end(), name) != materials_.end();
}

// Asking registers the name: in a new world the first name other than "Default" gets 1. Indices
// run from 0 to 31, and once they are used up a new name shares 0.
int World::layer_index(std::string_view name) {
    auto it = std::find(layers_.begin(), layers_.end(), name);
    if (it != layers_.end()) return int(it - layers_.begin());
    if (layers_.size() >= 32) {
        log_line("physics: more than 32 layers; '" + std::string(name) + "' uses Default");
        return 0;
    }
    layers_.emplace_back(name);
    return int(layers_.size() - 1);
}

std::string World::layer_name(int index) const {
    return index >= 0 && index < int(layers_.size()) ? layers_[index] : std::string();
}

} // namespace eng
