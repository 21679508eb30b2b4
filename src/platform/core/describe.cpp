/*
 * Looks up component types by name or C++ type, turns JSON values into typed fields, and calls
 * operations on behalf of interface controls. A codec that meets a bad value records an error in
 * the load context and returns instead of throwing, so one load can report many faults. References
 * to objects are resolved in a second step through defer, once all objects exist. Bindings are
 * checked against the registry while loading, and call_binding later finds the component and
 * operation by the same names.
 */
#include "platform/core/describe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <fstream>
#include <iterator>

#include "platform/base/json_depth.h"

#include "platform/base/log.h"
#include "platform/core/world.h"

namespace eng {

const char* arg_kind_name(ArgKind k) {
    switch (k) {
    case ArgKind::None:
        return "no argument";
    case ArgKind::Int:
        return "int";
    case ArgKind::Float:
        return "float";
    case ArgKind::String:
        return "string";
    case ArgKind::Bool:
        return "bool";
    }
    // Reached only by a value outside the enum. With no default label, the compiler can warn when
    // a new kind lacks a case.
    return "?";
}

const FieldInfo* TypeInfo::find_field(std::string_view n) const {
    // The first match wins, so of two fields with the same name the one described earlier is
    // found.
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::find_op(std::string_view n) const {
    for (auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

void Registry::insert(std::unique_ptr<TypeInfo> info) {
    if (by_name_.count(info->name)) return; // registering twice is harmless
    by_name_[info->name] = info.get();
    by_type_[info->type] = info.get();
    // Ownership moves last because the two maps above still need info. Their raw pointers stay
    // valid when types_ grows, since only the unique_ptrs move, not the TypeInfo objects.
    types_.push_back(std::move(info));
}

const TypeInfo* Registry::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

const TypeInfo* Registry::find(std::type_index type) const {
    auto it = by_type_.find(type);
    return it == by_type_.end() ? nullptr : it->second;
}

std::vector<std::string> Registry::names() const {
    std::vector<std::string> out;
    // The map is ordered, so the names come out sorted rather than in order of registration.
    for (auto& [n, t] : by_name_)
        out.push_back(n);
    return out;
}

Registry& registry() {
    // Built on the first call, so it is ready however early a caller needs it.
    static Registry r;
    return r;
}

std::string type_display_name(std::type_index t) {
    if (auto* info = registry().find(t)) return info->name;
    return t.name();
}

std::string json_kind(const Json& j) {
    switch (j.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "bool";
    case Json::value_t::number_integer:
    // The parser stores non-negative integers as unsigned and negative ones as signed; a message
    // calls both int.
    case Json::value_t::number_unsigned:
        return "int";
    case Json::value_t::number_float:
        return "number";
    case Json::value_t::string:
        return "string";
    case Json::value_t::array:
        return "list";
    case Json::value_t::object:
        return "object";
    default:
        return "other";
    }
}

std::string json_parse_error(const std::string& text) {
    try {
        // Parses with exceptions on, only to collect the message that the non-throwing parse does
        // not give.
        Json tmp = Json::parse(text);
        (void)tmp;
    } catch (const Json::exception& e) {
        return e.what();
    }
    return {};
}

bool finite_float(const Json& j) {
    // The range is tested as a double, before narrowing: 1e39 is finite as a double but lies above
    // the largest float, about 3.4e38.
    return j.is_number() && std::isfinite(j.get<double>()) &&
           std::fabs(j.get<double>()) <= std::numeric_limits<float>::max();
}

Json parse_json_checked(const std::string& text, std::string& error) {
    // Depth is checked on the raw text, so the parser is not run on a document that is nested too
    // deeply.
    error = json_depth_error(text);
    if (!error.empty()) return Json(Json::value_t::discarded);
    Json doc = Json::parse(text, nullptr, false);
    // Bad text is parsed a second time to learn the reason; valid text is parsed once.
    if (doc.is_discarded()) error = json_parse_error(text);
    return doc;
}

Json read_json_file(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the file";
        return Json(Json::value_t::discarded);
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse_json_checked(text, error);
}

namespace {
bool numbers(const Json& j, std::size_t lo, std::size_t hi) {
    // Both bounds are inclusive. Callers index the elements and convert them to float without
    // further checks, relying on this test.
    if (!j.is_array() || j.size() < lo || j.size() > hi) return false;
    return std::all_of(j.begin(), j.end(), [](const Json& e) { return finite_float(e); });
}
} // namespace

void FieldCodec<Vec2>::read(const Json& j, Vec2& v, LoadContext& ctx) {
    if (!numbers(j, 2, 2)) return ctx.error("expected [x, y], got " + json_kind(j));
    v = {j[0].get<float>(), j[1].get<float>()};
}

void FieldCodec<Vec3>::read(const Json& j, Vec3& v, LoadContext& ctx) {
    if (!numbers(j, 3, 3)) return ctx.error("expected [x, y, z], got " + json_kind(j));
    v = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

void FieldCodec<Color>::read(const Json& j, Color& v, LoadContext& ctx) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        // std::stoi throws on text that is not hex, so this may run only after ok has been
        // established. "#ff8000" gives 1, 128/255 (about 0.502) and 0, with alpha 1 because there
        // are no digits at position 7.
        auto hex = [&](std::size_t i) { return std::stoi(s.substr(i, 2), nullptr, 16) / 255.0f; };
        bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                  s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
        if (!ok) return ctx.error("expected colour \"#rrggbb\" or \"#rrggbbaa\", got \"" + s + "\"");
        v = {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
        return;
    }
    if (!numbers(j, 3, 4))
        return ctx.error("expected colour [r, g, b(, a)] or \"#rrggbb\", got " + json_kind(j));
    v = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.0f};
}

void FieldCodec<SpriteRef>::read(const Json& j, SpriteRef& v, LoadContext& ctx) {
    if (j.is_null()) return void(v = {});
    if (!j.is_string()) return ctx.error("expected sprite name, got " + json_kind(j));
    v.name = j.get<std::string>();
    // An empty name means no sprite and is not looked up. An unknown name is reported but stays in
    // the field.
    if (!v.name.empty() && !ctx.sprite_exists(v.name)) ctx.error("unknown sprite '" + v.name + "'");
}

void FieldCodec<MaterialRef>::read(const Json& j, MaterialRef& v, LoadContext& ctx) {
    if (j.is_null()) return void(v = {});
    if (!j.is_string()) return ctx.error("expected material name, got " + json_kind(j));
    v.name = j.get<std::string>();
    if (!v.name.empty() && !ctx.material_exists(v.name)) ctx.error("unknown material '" + v.name + "'");
}

void FieldCodec<ClipRef>::read(const Json& j, ClipRef& v, LoadContext& ctx) {
    if (j.is_null()) return void(v = nullptr);
    if (!j.is_string()) return ctx.error("expected clip name, got " + json_kind(j));
    v = ctx.find_clip(j.get<std::string>());
    if (v) return;
    // A null clip has two causes: an empty reason means that no such clip exists, otherwise the
    // reason says why the existing one is unusable.
    const std::string why = ctx.clip_problem(j.get<std::string>());
    ctx.error(why.empty() ? "unknown clip '" + j.get<std::string>() + "'"
                          : "clip '" + j.get<std::string>() + "' cannot be used: " + why);
}

bool read_ref_id(const Json& j, std::string& id, LoadContext& ctx) {
    // Null is a valid way to say no reference: the result is true with an empty id, so callers
    // must test the id as well.
    if (j.is_null()) {
        id.clear();
        return true;
    }
    // The size test comes before the index and also rejects a lone "@", which would name nothing.
    if (!j.is_string() || j.get<std::string>().size() < 2 || j.get<std::string>()[0] != '@') {
        ctx.error("expected reference \"@id\", got " +
                  (j.is_string() ? "\"" + j.get<std::string>() + "\"" : json_kind(j)));
        return false;
    }
    id = ctx.scope_ref(j.get<std::string>().substr(1));
    return true;
}

void FieldCodec<Handle<Object>>::read(const Json& j, Handle<Object>& v, LoadContext& ctx) {
    std::string id;
    if (!read_ref_id(j, id, ctx) || id.empty()) return;
    // The target may stand later in the file, so the lookup waits. The field is captured by
    // reference and must stay at the same address until the deferred calls have run.
    ctx.defer([&v, id](LoadContext& c) {
        Object* o = c.find_ref(id);
        if (!o) return c.error("dangling reference @" + id);
        v = o->handle();
    });
}

void FieldCodec<Binding>::read(const Json& j, Binding& v, LoadContext& ctx) {
    if (!j.is_object())
        return ctx.error("expected {\"target\", \"component\", \"op\"(, \"arg\")}, got " + json_kind(j));
    // Unknown keys are reported without returning, so the rest of the binding is still read and
    // checked.
    for (auto& [k, val] : j.items())
        if (k != "target" && k != "component" && k != "op" && k != "arg")
            ctx.error("unknown key '" + k + "' in binding");
    if (!j.contains("component") || !j["component"].is_string())
        return ctx.error("binding needs \"component\"");
    if (!j.contains("op") || !j["op"].is_string()) return ctx.error("binding needs \"op\"");
    v.component = j["component"];
    v.op = j["op"];
    const TypeInfo* t = registry().find(v.component);
    if (!t) return ctx.error("binding names unknown component type '" + v.component + "'");
    const OpInfo* op = t->find_op(v.op);
    if (!op) return ctx.error("binding names unknown operation '" + v.op + "' of " + v.component);
    if (j.contains("arg")) {
        const Json& a = j["arg"];
        // Unsigned values are compared as unsigned, because a huge one read as signed could wrap
        // into the int range. 3000000000 is refused for an int operation, being above 2147483647,
        // while a float operation accepts the integer 5 as 5.0. An operation without an argument
        // matches none of the cases, so giving it an "arg" is an error.
        bool fits = (op->arg == ArgKind::Int && a.is_number_integer() &&
                     (a.is_number_unsigned() ? a.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max())
                                             : a.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                                   a.get<std::int64_t>() <= std::numeric_limits<int>::max())) ||
                    (op->arg == ArgKind::Float && finite_float(a)) ||
                    (op->arg == ArgKind::String && a.is_string()) ||
                    (op->arg == ArgKind::Bool && a.is_boolean());
        if (!fits)
            return ctx.error("binding argument of " + v.component + "." + v.op + " must be " +
                             arg_kind_name(op->arg) + ", got " + json_kind(a));
        // The JSON type is enough to pick bool or string, as the fit is already proven. A number
        // needs the operation's kind: 1 is stored as an int for Int but as 1.0f for Float.
        if (a.is_boolean())
            v.arg = a.get<bool>();
        else if (a.is_string())
            v.arg = a.get<std::string>();
        else if (op->arg == ArgKind::Int)
            v.arg = a.get<int>();
        else
            v.arg = a.get<float>();
    } else if (op->arg != ArgKind::None && op->arg != ArgKind::Float) {
        // A float operation may take the control's own value (a slider); others need their argument.
        return ctx.error("binding of " + v.component + "." + v.op + " needs an " + arg_kind_name(op->arg) +
                         " \"arg\"");
    }
    // The handle is filled in later by a deferred call, so v.target is not yet set when this
    // returns.
    if (j.contains("target"))
        FieldCodec<Handle<Object>>::read(j["target"], v.target, ctx);
    else
        ctx.error("binding needs \"target\"");
}

void call_binding(const Binding& b, const OpArg& dynamic_arg) {
    Object* target = b.target.get();
    if (!target) {
        log_line("interface: " + b.component + "." + b.op + " has no live target");
        return;
    }
    const TypeInfo* t = registry().find(b.component);
    if (!t) return;
    for (auto& c : target->components()) {
        // The type must match exactly; a component of a derived type is passed over.
        if (&c->type() != t) continue;
        // A fixed argument from the scene wins; the control's own value is used only when none was
        // given. A slider at 0.7 bound without "arg" therefore passes 0.7.
        if (const OpInfo* op = t->find_op(b.op))
            op->call(*c, std::holds_alternative<std::monostate>(b.arg) ? dynamic_arg : b.arg);
        // Only the first component of the type is called, even if the object has several.
        return;
    }
    log_line("interface: object '" + target->name() + "' has no " + b.component + " for " + b.op);
}

} // namespace eng
