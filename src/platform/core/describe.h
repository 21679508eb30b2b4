// Reflection of component types: each component class lists its scene fields and its bindable operations
// once, in a static describe() beside its declaration, by member pointer:
//
//     struct speed_limit : eng::Component {
//         bool check_speed = false;
//         static void describe(eng::Describe<speed_limit>& d) { d.field("check_speed",
//         &speed_limit::check_speed); }
//     };
//
// Scene files set fields by name; interface controls call operations by name with at most one fixed
// argument. Types are registered explicitly in app/registry.cpp.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/handle.h"
#include "platform/base/math.h"
#include "platform/core/component.h"
#include "platform/core/object.h"

namespace eng {

using Json = nlohmann::ordered_json;
struct AudioClip;
class Object;

using OpArg = std::variant<std::monostate, int, float, std::string, bool>;
enum class ArgKind { None, Int, Float, String, Bool };
const char* arg_kind_name(ArgKind k);

// Named assets held by fields. Sprites and materials are drawn by the front end; the runtime keeps
// their names and checks at load time that they exist.
struct SpriteRef {
    std::string name;
    bool empty() const { return name.empty(); }
    friend bool operator==(const SpriteRef&, const SpriteRef&) = default;
};
struct MaterialRef {
    std::string name;
    bool empty() const { return name.empty(); }
    friend bool operator==(const MaterialRef&, const MaterialRef&) = default;
};
using ClipRef = std::shared_ptr<const AudioClip>;

// An interface control's call of an operation by name on a component of a target object.
struct Binding {
    Handle<Object> target;
    std::string component; // registered type name
    std::string op;
    OpArg arg;
};
void call_binding(const Binding& b, const OpArg& dynamic_arg = {});

// What a field reader needs while a scene file is applied: where it is (for messages), how to resolve
// references once every object exists, and how to find assets.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    std::string where; // "file.json: /objects/3 (Name)/Type/field"
    void error(const std::string& message) { errors.push_back(where + ": " + message); }
    std::vector<std::string> errors;
    // Runs after every object of the file exists; `where` is restored for messages.
    void defer(std::function<void(LoadContext&)> fn) { deferred.push_back({where, std::move(fn)}); }
    virtual Object* find_ref(const std::string& id) = 0; // "@id" without the '@', already scoped
    virtual std::string scope_ref(const std::string& id) = 0;
    virtual ClipRef find_clip(const std::string& name) = 0;
    // Why a clip that find_clip did not give is unusable (a damaged file); empty when it does not exist.
    virtual std::string clip_problem(const std::string& /*name*/) { return {}; }
    virtual bool sprite_exists(const std::string& name) = 0;
    virtual bool material_exists(const std::string& name) = 0;
    std::vector<std::pair<std::string, std::function<void(LoadContext&)>>> deferred;
};

template <class V> struct FieldCodec; // read(const Json&, V&, LoadContext&)

struct FieldInfo {
    std::string name;
    std::function<void(Component&, const Json&, LoadContext&)> read;
};

struct OpInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component&, const OpArg&)> call;
};

enum ReportBit : std::uint8_t {
    ReportTriggerEnter = 1,
    ReportTriggerStay = 2,
    ReportTriggerExit = 4,
    ReportCollisionEnter = 8,
    ReportCollisionExit = 16,
    ReportAll = 31,
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    bool has_update = false;
    bool has_fixed_update = false;
    // The type's own steps, called without the virtual lookup: the frame loop calls them on components
    // of exactly this type, and after the physics step a component's table is one more cache miss.
    void (*run_update)(Component&) = [](Component& c) { c.update(); };
    void (*run_fixed_update)(Component&) = [](Component& c) { c.fixed_update(); };
    // Which physics reports the type listens to (bits of ReportBit), so the physics step calls nobody
    // for the reports a component does not override.
    std::uint8_t reports = 0;
    const FieldInfo* find_field(std::string_view n) const;
    const OpInfo* find_op(std::string_view n) const;
};

template <class T> class Describe {
public:
    explicit Describe(TypeInfo& info) : info_(info) {}
    template <class V> Describe& field(std::string name, V T::*member) {
        info_.fields.push_back({std::move(name), [member](Component& c, const Json& j, LoadContext& ctx) {
                                    FieldCodec<V>::read(j, static_cast<T&>(c).*member, ctx);
                                }});
        return *this;
    }
    Describe& op(std::string name, void (T::*fn)()) {
        info_.ops.push_back({std::move(name), ArgKind::None,
                             [fn](Component& c, const OpArg&) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }
    Describe& op(std::string name, void (T::*fn)(int)) {
        info_.ops.push_back({std::move(name), ArgKind::Int, [fn](Component& c, const OpArg& a) {
                                 (static_cast<T&>(c).*fn)(std::holds_alternative<int>(a) ? std::get<int>(a)
                                                                                         : 0);
                             }});
        return *this;
    }
    Describe& op(std::string name, void (T::*fn)(float)) {
        info_.ops.push_back({std::move(name), ArgKind::Float, [fn](Component& c, const OpArg& a) {
                                 float v = std::holds_alternative<float>(a) ? std::get<float>(a)
                                           : std::holds_alternative<int>(a) ? float(std::get<int>(a))
                                                                            : 0.0f;
                                 (static_cast<T&>(c).*fn)(v);
                             }});
        return *this;
    }
    Describe& op(std::string name, void (T::*fn)(bool)) {
        info_.ops.push_back({std::move(name), ArgKind::Bool, [fn](Component& c, const OpArg& a) {
                                 (static_cast<T&>(c).*fn)(std::holds_alternative<bool>(a) &&
                                                          std::get<bool>(a));
                             }});
        return *this;
    }
    Describe& op(std::string name, void (T::*fn)(std::string)) {
        info_.ops.push_back({std::move(name), ArgKind::String, [fn](Component& c, const OpArg& a) {
                                 (static_cast<T&>(c).*fn)(std::holds_alternative<std::string>(a)
                                                              ? std::get<std::string>(a)
                                                              : std::string());
                             }});
        return *this;
    }
    // Fields of a base class are listed by the base's own describe().
    template <class Base> Describe& base() {
        Describe<Base> b(info_);
        Base::describe(b);
        return *this;
    }

private:
    TypeInfo& info_;
};

class Registry {
public:
    template <class T> void add(std::string name) {
        auto info = std::make_unique<TypeInfo>();
        info->name = std::move(name);
        info->type = typeid(T);
        info->create = [] { return std::make_unique<T>(); };
        info->has_update = !std::is_same_v<decltype(&T::update), decltype(&Component::update)>;
        info->has_fixed_update =
            !std::is_same_v<decltype(&T::fixed_update), decltype(&Component::fixed_update)>;
        // Components of the type are of exactly T (the world finds their type by typeid), so T's own
        // step is the one a virtual call would reach.
        info->run_update = [](Component& c) { static_cast<T&>(c).T::update(); };
        info->run_fixed_update = [](Component& c) { static_cast<T&>(c).T::fixed_update(); };
        auto listens = [](bool overridden, std::uint8_t bit) { return overridden ? bit : std::uint8_t(0); };
        info->reports =
            listens(!std::is_same_v<decltype(&T::on_trigger_enter), decltype(&Component::on_trigger_enter)>,
                    ReportTriggerEnter) |
            listens(!std::is_same_v<decltype(&T::on_trigger_stay), decltype(&Component::on_trigger_stay)>,
                    ReportTriggerStay) |
            listens(!std::is_same_v<decltype(&T::on_trigger_exit), decltype(&Component::on_trigger_exit)>,
                    ReportTriggerExit) |
            listens(
                !std::is_same_v<decltype(&T::on_collision_enter), decltype(&Component::on_collision_enter)>,
                ReportCollisionEnter) |
            listens(!std::is_same_v<decltype(&T::on_collision_exit), decltype(&Component::on_collision_exit)>,
                    ReportCollisionExit);
        if constexpr (requires(Describe<T> & d) { T::describe(d); }) {
            Describe<T> d(*info);
            T::describe(d);
        }
        insert(std::move(info));
    }
    const TypeInfo* find(std::string_view name) const;
    const TypeInfo* find(std::type_index type) const;
    template <class T> const TypeInfo* find() const { return find(std::type_index(typeid(T))); }
    std::vector<std::string> names() const;

private:
    void insert(std::unique_ptr<TypeInfo> info);
    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::map<std::string, const TypeInfo*, std::less<>> by_name_;
    std::map<std::type_index, const TypeInfo*> by_type_;
};

// The process's registry. The composition root fills it before the first scene loads: the engine's own
// components, then the game's, in folder order.
Registry& registry();

// ---- field codecs ----

std::string json_kind(const Json& j);
// Why `text` is not valid JSON, with the byte position (empty if it is valid).
std::string json_parse_error(const std::string& text);
// A number that fits a float and is neither infinite nor NaN.
bool finite_float(const Json& j);
// Parses a whole document with the nesting checked first: a discarded value with `error` set (the
// place of the fault) when the text is too deep or not valid JSON.
Json parse_json_checked(const std::string& text, std::string& error);
// Reads and parses a file the same way; `error` also says when the file cannot be read.
Json read_json_file(const std::string& path, std::string& error);

template <> struct FieldCodec<int> {
    static void read(const Json& j, int& v, LoadContext& ctx) {
        if (!j.is_number_integer())
            ctx.error("expected int, got " + json_kind(j));
        else if (j.is_number_unsigned() ? j.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<int>::max())
                                        : j.get<std::int64_t>() < std::numeric_limits<int>::min() ||
                                              j.get<std::int64_t>() > std::numeric_limits<int>::max())
            ctx.error("integer " + j.dump() + " is out of range");
        else
            v = j.get<int>();
    }
};
template <> struct FieldCodec<float> {
    static void read(const Json& j, float& v, LoadContext& ctx) {
        if (!j.is_number())
            ctx.error("expected number, got " + json_kind(j));
        else if (!std::isfinite(j.get<double>()) || std::fabs(j.get<double>()) > std::numeric_limits<float>::max())
            ctx.error("number " + j.dump() + " is not a finite number");
        else
            v = j.get<float>();
    }
};
template <> struct FieldCodec<bool> {
    static void read(const Json& j, bool& v, LoadContext& ctx) {
        if (j.is_boolean())
            v = j.get<bool>();
        else
            ctx.error("expected bool, got " + json_kind(j));
    }
};
template <> struct FieldCodec<std::string> {
    static void read(const Json& j, std::string& v, LoadContext& ctx) {
        if (j.is_string())
            v = j.get<std::string>();
        else
            ctx.error("expected string, got " + json_kind(j));
    }
};
template <> struct FieldCodec<Vec2> { static void read(const Json& j, Vec2& v, LoadContext& ctx); };
template <> struct FieldCodec<Vec3> { static void read(const Json& j, Vec3& v, LoadContext& ctx); };
template <> struct FieldCodec<Color> { static void read(const Json& j, Color& v, LoadContext& ctx); };
template <> struct FieldCodec<SpriteRef> { static void read(const Json& j, SpriteRef& v, LoadContext& ctx); };
template <> struct FieldCodec<MaterialRef> {
    static void read(const Json& j, MaterialRef& v, LoadContext& ctx);
};
template <> struct FieldCodec<ClipRef> { static void read(const Json& j, ClipRef& v, LoadContext& ctx); };
template <> struct FieldCodec<Binding> { static void read(const Json& j, Binding& v, LoadContext& ctx); };

std::string type_display_name(std::type_index t); // registered name, or the C++ name

// "@id" names an object of the same file (ids inside a placed template are "instance/inner").
bool read_ref_id(const Json& j, std::string& id, LoadContext& ctx);

template <> struct FieldCodec<Handle<Object>> {
    static void read(const Json& j, Handle<Object>& v, LoadContext& ctx);
};

template <class C>
requires std::is_base_of_v<Component, C>
struct FieldCodec<Handle<C>> {
    static void read(const Json& j, Handle<C>& v, LoadContext& ctx) {
        std::string id;
        if (!read_ref_id(j, id, ctx)) return;
        if (id.empty()) return;
        ctx.defer([&v, id](LoadContext& c) {
            Object* o = c.find_ref(id);
            if (!o) return c.error("dangling reference @" + id);
            C* comp = o->template get_component<C>();
            if (!comp)
                return c.error("object @" + id + " has no " + type_display_name(typeid(C)) + " component");
            v = comp->template handle<C>();
        });
    }
};

template <class V> struct FieldCodec<std::vector<V>> {
    static void read(const Json& j, std::vector<V>& v, LoadContext& ctx) {
        if (!j.is_array()) return ctx.error("expected list, got " + json_kind(j));
        v.clear();
        v.resize(j.size());
        std::string base = ctx.where;
        for (std::size_t i = 0; i < j.size(); ++i) {
            ctx.where = base + "/" + std::to_string(i);
            FieldCodec<V>::read(j[i], v[i], ctx);
        }
        ctx.where = base;
    }
};

template <class E>
requires std::is_enum_v<E>
struct FieldCodec<E> {
    static void read(const Json& j, E& v, LoadContext& ctx) {
        if (j.is_number_integer())
            v = static_cast<E>(j.get<int>());
        else
            ctx.error("expected int (enum), got " + json_kind(j));
    }
};

} // namespace eng
