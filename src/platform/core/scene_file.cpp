// Scene files: a JSON document of objects with their hierarchy, tags, layers, transforms and
// components. An object entry can place a template file (content/prefabs/<name>.json) with overrides,
// so repeated content (a car, a zone, a level) is written once. Every problem is collected with its
// place, and a scene with problems is refused whole.
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/base/log.h"
#include "platform/core/world.h"

namespace eng {
namespace {

// Entries at the top start at depth 0 and each template placed adds one, so eight can stand inside
// one another and a ninth is refused.
constexpr int kMaxPrefabDepth = 8;
// One scene load builds at most this many objects: a template placed many times inside templates
// placed many times grows geometrically, and the shipped worlds stay far below it.
constexpr std::size_t kMaxSceneObjects = 200000;

// A static inside the function is built at first use, so it is ready even when set_level_expander
// runs during the start-up of another source file. Until one is set it is empty, and build reports
// a "level" key as an error.
LevelExpander& level_expander() {
    static LevelExpander expander;
    return expander;
}

// A component whose fields are still to be read. The reading waits until the whole tree exists, so
// a field can name an object that comes later in the file. The fields are pointed to, not copied,
// so their document has to outlive that pass.
struct Pending {
    Component* component;
    const Json* fields;
    std::string where;
    std::string scope; // references in the fields are relative to the template they were written in
};

// What one load gathers. build fills it while it walks the entries, and instantiate then hands it
// to the field readers, which resolve references, clips, sprites and materials through it.
class FileContext : public LoadContext {
public:
    explicit FileContext(World& w) : world(w) {}
    World& world;
    std::map<std::string, Object*> ids;
    std::string scope;            // id prefix of the template being placed
    // A deque leaves its elements where they are when more are pushed, so the pointers held in
    // pending and in build stay good while nested templates are added; a vector would move them.
    std::deque<Json> prefab_docs; // keep merged template documents alive while fields are read
    std::vector<std::shared_ptr<const Json>> level_docs; // likewise the resolved level templates
    std::vector<Object*> created;
    std::vector<Pending> pending;
    std::vector<std::string> placing; // templates being placed, outermost first
    bool too_many = false;

    Object* find_ref(const std::string& id) override {
        auto it = ids.find(id);
        return it == ids.end() ? nullptr : it->second;
    }
    // Turns a reference as written into a full id. In the scope "car1", "door" becomes
    // "car1/door", "." is "car1" itself, and "/gate" steps out of the scope and becomes "gate".
    // With no scope a plain id stays as it is.
    std::string scope_ref(const std::string& id) override {
        if (!id.empty() && id[0] == '/') return id.substr(1);
        if (id == ".") return scope;
        return scope.empty() ? id : scope + "/" + id;
    }
    ClipRef find_clip(const std::string& name) override { return world.clip(name); }
    std::string clip_problem(const std::string& name) override { return world.clip_error(name); }
    bool sprite_exists(const std::string& name) override { return world.sprite_exists(name); }
    bool material_exists(const std::string& name) override { return world.material_exists(name); }
};

// Checks all three numbers before it writes, so a refused value leaves v untouched.
bool read_vec3(const Json& j, Vec3& v) {
    if (!j.is_array() || j.size() != 3) return false;
    for (auto& e : j)
        if (!finite_float(e)) return false;
    v = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    return true;
}

std::string component_type_of(const std::string& key) {
    auto hash = key.find('#'); // "AudioSource#2": a second component of the same type
    return hash == std::string::npos ? key : key.substr(0, hash);
}

Object* build(FileContext& ctx, const Json& j, Object* parent, const std::string& where, int depth);

// Reads the file anew for each placement, so the caller owns a copy it can patch without touching
// other placements. Each failure adds an error and leaves ok false, and the returned value is then
// not to be used.
Json load_prefab(FileContext& ctx, const std::string& name, const std::string& where, bool& ok) {
    ok = false;
    std::string path = ctx.world.config().content_dir + "/prefabs/" + name + ".json";
    std::ifstream in(path);
    if (!in) {
        ctx.errors.push_back(where + ": unknown template '" + name + "' (" + path + ")");
        return {};
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    Json doc = parse_json_checked(text, error);
    if (doc.is_discarded() || !doc.is_object()) {
        std::string detail = doc.is_discarded() ? error : "not an object";
        ctx.errors.push_back("prefabs/" + name + ".json: malformed JSON: " + detail);
        return {};
    }
    ok = true;
    return doc;
}

// Applies the template overrides: "override": {"": {...patch of the root...}, "child/path": {...}}.
void apply_overrides(FileContext& ctx, Json& doc, const Json& overrides, const std::string& where) {
    if (!overrides.is_object()) {
        ctx.errors.push_back(where + "/override: expected object, got " + json_kind(overrides));
        return;
    }
    // A template that only places another template hands the overrides on to the inner one, after its
    // own: the children named in them are the inner template's.
    if (doc.contains("prefab") && !doc.contains("children")) {
        // A missing "override" appears here as null and becomes an empty object. The merge goes
        // key by key within a path: if the inner patch for "door" sets tag and active and the
        // outer one sets only active, the tag stays and the outer active wins.
        Json& inner = doc["override"];
        if (!inner.is_object()) inner = Json::object();
        for (auto& [path, patch] : overrides.items())
            inner[path].merge_patch(patch);
        return;
    }
    // Each patch acts on the document as the ones before it left it, so a patch that renames a
    // child also changes the path by which later ones reach it.
    for (auto& [path, patch] : overrides.items()) {
        if (!patch.is_object()) {
            ctx.errors.push_back(where + "/override/" + path + ": expected object of keys to change, got " +
                                 json_kind(patch));
            continue;
        }
        // An empty path skips the walk and patches the template's root; "body/door" goes to the
        // child "body" and then to its child "door". Only names and children written in this
        // document are seen, so a child needs its own "name" key to be reached, and a path cannot
        // enter a template that a child places.
        Json* target = &doc;
        std::string_view rest = path;
        bool found = true;
        while (!rest.empty()) {
            auto slash = rest.find('/');
            std::string part(rest.substr(0, slash));
            rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
            Json* next = nullptr;
            if (target->contains("children") && (*target)["children"].is_array())
                for (auto& ch : (*target)["children"])
                    if (ch.is_object() && ch.contains("name") && ch["name"].is_string() &&
                        ch["name"].get<std::string>() == part) {
                        next = &ch;
                        break;
                    }
            if (!next) {
                found = false;
                break;
            }
            target = next;
        }
        if (!found) {
            ctx.errors.push_back(where + "/override/" + path + ": no such child in the template");
            continue;
        }
        // A merge patch joins objects key by key, removes a key whose patch is null and replaces
        // lists whole, so patching "children" swaps the entire list.
        target->merge_patch(patch);
    }
}

// Creates the object of one entry and then its children, and returns null when the entry cannot be
// built at all. A bad value in a single key is only recorded and the building goes on, so that one
// load reports as many problems as it can; instantiate discards the objects if there were any.
Object* build(FileContext& ctx, const Json& j, Object* parent, const std::string& where, int depth) {
    if (!j.is_object()) {
        ctx.errors.push_back(where + ": expected object, got " + json_kind(j));
        return nullptr;
    }
    // The entry that is really read: j itself, or the merged template document once one is placed.
    // Further down, src != &j tells the two cases apart.
    const Json* src = &j;
    std::string saved_scope = ctx.scope;
    std::string label = where;
    if (j.contains("prefab")) {
        if (!j["prefab"].is_string()) {
            ctx.errors.push_back(where + "/prefab: expected string");
            return nullptr;
        }
        if (depth >= kMaxPrefabDepth) {
            ctx.errors.push_back(where + ": templates nested deeper than " + std::to_string(kMaxPrefabDepth) +
                                 " (a template that places itself?)");
            return nullptr;
        }
        std::string pname = j["prefab"].get<std::string>();
        // Only templates that enclose this one count, so the same template may stand twice side by
        // side. With "a" placing "b" and "b" placing "a", the message shows a -> b -> a.
        if (std::find(ctx.placing.begin(), ctx.placing.end(), pname) != ctx.placing.end()) {
            std::string chain;
            for (auto& p : ctx.placing)
                chain += p + " -> ";
            ctx.errors.push_back(where + ": template '" + pname + "' places itself (" + chain + pname + ")");
            return nullptr;
        }
        bool ok = false;
        Json doc = load_prefab(ctx, pname, where, ok);
        if (!ok) return nullptr;
        // Placement keys of the instance win over the template's own.
        for (auto& [k, v] : j.items())
            if (k != "prefab" && k != "override") doc[k] = v;
        // Applied after the placement keys, so an override of the root beats the same key on the
        // instance. The two also differ in reach: "components" as a placement key replaces the
        // template's whole set, while an override merges into it.
        if (j.contains("override")) apply_overrides(ctx, doc, j["override"], where);
        // The id of a placement becomes the scope of the ids inside it: "car1" placed in the scope
        // "street" gives "street/car1". Without an id the surrounding scope stays in force, and
        // placing such a template twice reports the ids in it as duplicates.
        if (j.contains("id") && j["id"].is_string()) ctx.scope = ctx.scope_ref(j["id"].get<std::string>());
        ctx.prefab_docs.push_back(std::move(doc));
        src = &ctx.prefab_docs.back();
        label = where + " [" + pname + "]";
        ++depth;
        ctx.placing.push_back(pname);
        // The inner call creates the object from the merged document, so a template that only
        // places another adds no extra level to the hierarchy.
        if (src->contains("prefab")) {
            // Placing a template inside a template: build it through the same path.
            Object* o = build(ctx, ctx.prefab_docs.back(), parent, label, depth);
            ctx.scope = saved_scope;
            // The guard below does not exist yet on this path, so the name is taken off by hand.
            ctx.placing.pop_back();
            return o;
        }
    }
    // The template stays on the placing list while its children are built.
    struct Unplace {
        FileContext& ctx;
        bool placed;
        // Covers both ways out from here on, the early return at the object limit and the normal
        // end. An entry without a template pushed no name and so pops none.
        ~Unplace() {
            if (placed) ctx.placing.pop_back();
        }
    } unplace{ctx, src != &j};
    // Checked before each creation, so exactly the limit still fits. The error is recorded once,
    // though every later entry is turned away here too.
    if (ctx.created.size() >= kMaxSceneObjects) {
        if (!ctx.too_many)
            ctx.errors.push_back(where + ": the scene would create more than " + std::to_string(kMaxSceneObjects) +
                                 " objects; refused");
        ctx.too_many = true;
        return nullptr;
    }
    const Json& o = *src;
    // A key that build learns to read has to be added here as well, or scenes that use it are
    // refused as having an unknown key.
    static const std::set<std::string> kKeys{"name",       "id",       "tag",      "layer",
                                             "active",     "position", "rotation", "scale",
                                             "components", "children", "prefab",   "override", "level"};
    std::string name = "Object";
    if (o.contains("name")) {
        if (o["name"].is_string())
            name = o["name"].get<std::string>();
        else
            ctx.errors.push_back(label + "/name: expected string, got " + json_kind(o["name"]));
    }
    std::string here = label + " (" + name + ")";
    for (auto& [k, v] : o.items())
        if (!kKeys.count(k)) ctx.errors.push_back(here + ": unknown key '" + k + "'");

    auto owned = std::make_unique<Object>(ctx.world, name);
    Object* obj = owned.get();
    // The world owns the object from here on. The raw pointer in created is what lets instantiate
    // find it again if the scene is refused.
    ctx.world.adopt(std::move(owned));
    ctx.created.push_back(obj);
    // A new object already has a null parent, so set_parent(nullptr) would return at once; a root
    // has to be listed directly.
    if (parent)
        obj->set_parent(parent);
    else
        ctx.world.set_root(obj, true);

    if (o.contains("id")) {
        if (!o["id"].is_string())
            ctx.errors.push_back(here + "/id: expected string");
        else {
            // A template root takes the id of its placement; ids inside a template are scoped by it.
            std::string id =
                src != &j && j.contains("id") ? ctx.scope : ctx.scope_ref(o["id"].get<std::string>());
            if (!ctx.ids.emplace(id, obj).second)
                ctx.errors.push_back(here + "/id: duplicate id '" + id + "'");
        }
    }
    if (o.contains("tag")) {
        if (o["tag"].is_string())
            obj->set_tag(o["tag"].get<std::string>());
        else
            ctx.errors.push_back(here + "/tag: expected string");
    }
    if (o.contains("layer")) {
        if (o["layer"].is_string())
            obj->set_layer(ctx.world.layer_index(o["layer"].get<std::string>()));
        else
            ctx.errors.push_back(here + "/layer: expected layer name");
    }
    // The object is not registered yet, so this only stores the flag, and no component starts or
    // stops.
    if (o.contains("active")) {
        if (o["active"].is_boolean())
            obj->set_active(o["active"].get<bool>());
        else
            ctx.errors.push_back(here + "/active: expected bool");
    }
    Vec3 v;
    if (o.contains("position")) {
        if (read_vec3(o["position"], v))
            obj->set_local_position(v);
        else
            ctx.errors.push_back(here + "/position: expected [x, y, z]");
    }
    if (o.contains("rotation")) {
        if (read_vec3(o["rotation"], v))
            obj->set_local_euler(v);
        else
            ctx.errors.push_back(here + "/rotation: expected [x, y, z] in degrees");
    }
    if (o.contains("scale")) {
        if (read_vec3(o["scale"], v))
            obj->set_local_scale(v);
        else
            ctx.errors.push_back(here + "/scale: expected [x, y, z]");
    }
    // A level template: its resolved objects become this object's components and children.
    const Json* level_doc = nullptr;
    std::string level_where;
    if (o.contains("level")) {
        if (!o["level"].is_string())
            ctx.errors.push_back(here + "/level: expected the name of a level template");
        else if (!level_expander())
            ctx.errors.push_back(here + "/level: no level templates in this program");
        else {
            const std::string lname = o["level"].get<std::string>();
            std::vector<std::string> problems;
            std::shared_ptr<const Json> doc =
                level_expander()(lname, ctx.world.config().content_dir, problems);
            for (auto& p : problems)
                ctx.errors.push_back(here + "/level: " + p);
            // The document counts only when the expander found no problems. level_docs keeps a
            // share of it because pending fields will point into it after this call returns.
            if (doc && problems.empty()) {
                level_doc = doc.get();
                ctx.level_docs.push_back(std::move(doc));
                level_where = "levels/" + lname + ".json";
            }
        }
    }
    auto add_components = [&](const Json& owner, const std::string& at) {
        if (!owner.contains("components")) return;
        const Json& comps = owner["components"];
        if (!comps.is_object()) {
            ctx.errors.push_back(at + "/components: expected object of type: fields");
            return;
        }
        for (auto& [key, fields] : comps.items()) {
            std::string type_name = component_type_of(key);
            const TypeInfo* t = registry().find(type_name);
            std::string cwhere = at + "/" + key;
            if (!t) {
                ctx.errors.push_back(cwhere + ": unknown component type '" + type_name + "'");
                continue;
            }
            Component* raw = obj->add_component_by_type(*t); // not yet woken: no lifecycle step runs
            // A null is accepted as a component with its defaults. With any other wrong kind the
            // component stays attached too, but the recorded error refuses the scene.
            if (!fields.is_object()) {
                if (!fields.is_null()) ctx.errors.push_back(cwhere + ": expected object of fields");
                continue;
            }
            // The scope is saved along with the fields, because the walk has left this template by
            // the time they are read.
            ctx.pending.push_back({raw, &fields, cwhere, ctx.scope});
        }
    };
    auto add_children = [&](const Json& owner, const std::string& at) {
        if (!owner.contains("children")) return;
        const Json& ch = owner["children"];
        if (!ch.is_array())
            ctx.errors.push_back(at + "/children: expected list");
        else
            for (std::size_t i = 0; i < ch.size(); ++i)
                build(ctx, ch[i], obj, at + "/children/" + std::to_string(i), depth);
    };
    // The object's own components and children come before those of its level, which fixes their
    // order in the object's lists.
    add_components(o, here);
    if (level_doc) add_components(*level_doc, level_where);
    add_children(o, here);
    if (level_doc) add_children(*level_doc, level_where);
    ctx.scope = saved_scope;
    return obj;
}

} // namespace

// Affects only levels expanded after the call.
void set_level_expander(LevelExpander expander) {
    level_expander() = std::move(expander);
}

// Works in passes: build all objects, read the component fields, run the deferred steps, then
// either discard everything or wake the roots. The order lets a field refer to any object of the
// scene and keeps awake from running on components with half their fields read. An empty result
// means the scene is in place; otherwise it holds the problems.
std::vector<std::string> World::instantiate(const Json& doc, const std::string& file_label) {
    FileContext ctx(*this);
    std::vector<Object*> roots;
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
        ctx.errors.push_back(file_label + ": expected an object with an \"objects\" list");
    } else {
        const Json& objs = doc["objects"];
        for (std::size_t i = 0; i < objs.size(); ++i)
            if (Object* o = build(ctx, objs[i], nullptr, file_label + ": /objects/" + std::to_string(i), 0))
                roots.push_back(o);
        if (doc.contains("render") && doc["render"].is_object()) {
            const Json& r = doc["render"];
            ctx.where = file_label + ": /render/ambient";
            if (r.contains("ambient")) FieldCodec<Color>::read(r["ambient"], render_settings_.ambient, ctx);
            if (r.contains("skybox") && r["skybox"].is_string()) render_settings_.skybox = r["skybox"];
        }
    }
    for (auto& p : ctx.pending) {
        const TypeInfo& t = p.component->type();
        // Puts back the scope the component was written in, so "door" inside the placement "car1"
        // is looked up as "car1/door".
        ctx.scope = p.scope;
        for (auto& [fname, value] : p.fields->items()) {
            ctx.where = p.where + "/" + fname;
            if (fname == "enabled") {
                // Every component can start switched off; it wakes with its object but runs no step
                // until the game enables it.
                if (value.is_boolean())
                    p.component->set_enabled(value.get<bool>());
                else
                    ctx.error("expected bool, got " + json_kind(value));
                continue;
            }
            const FieldInfo* f = t.find_field(fname);
            if (!f) {
                ctx.error("unknown field '" + fname + "' of " + t.name);
                continue;
            }
            f->read(*p.component, value, ctx);
        }
    }
    // Work that field readers put off until all fields are read. Each step gets back the place it
    // was recorded with, so an error it raises names the right key.
    for (std::size_t i = 0; i < ctx.deferred.size(); ++i) {
        ctx.where = ctx.deferred[i].first;
        ctx.deferred[i].second(ctx);
    }
    if (!ctx.errors.empty()) {
        // Refused whole: the objects never woke, so they go without any lifecycle step.
        for (Object* o : ctx.created) {
            // The dead token is also the mark by which the sweep below picks the objects to free,
            // so it must be set on each created object first.
            o->life_->alive = false;
            for (auto& c : o->components_)
                c->life_->alive = false;
            // Only parentless objects stand in the root list, and the pointer has to leave it
            // before the object is freed.
            if (!o->parent_) std::erase(roots_, o);
        }
        std::erase_if(objects_, [](const std::unique_ptr<Object>& o) { return !o->life_->alive; });
        return ctx.errors;
    }
    // Only roots are handed to wake, in file order. All fields of the scene are read by now, so an
    // awake can already use the values of a root that wakes later.
    for (Object* r : roots) {
        r->scene_generation_ = scene_generation_;
        wake(r);
    }
    for (Object* o : ctx.created)
        o->scene_generation_ = scene_generation_;
    return {};
}

} // namespace eng
