#include "platform/prefs/prefs.h"

namespace eng {
std::unique_ptr<PrefStore> PrefStore::open(const std::string& p) {
    auto s = std::make_unique<PrefStore>();
    s->path_ = p;
    return s;
}
std::unique_ptr<PrefStore> PrefStore::in_memory() { return std::make_unique<PrefStore>(); }
PrefStore::~PrefStore() = default;
template <class T, class M> static T get(const M& m, std::string_view k, T absent) {
    auto it = m.find(k);
    if (it == m.end() || !std::holds_alternative<T>(it->second)) return absent;
    return std::get<T>(it->second);
}
int PrefStore::get_int(std::string_view k, int a) const { return get<int>(values_, k, a); }
float PrefStore::get_float(std::string_view k, float a) const { return get<float>(values_, k, a); }
std::string PrefStore::get_string(std::string_view k, const std::string& a) const { return get<std::string>(values_, k, a); }
void PrefStore::set_int(std::string_view k, int v) { values_[std::string(k)] = v; }
void PrefStore::set_float(std::string_view k, float v) { values_[std::string(k)] = v; }
void PrefStore::set_string(std::string_view k, std::string_view v) { values_[std::string(k)] = std::string(v); }
bool PrefStore::has_key(std::string_view k) const { return values_.find(k) != values_.end(); }
void PrefStore::end_frame() {}
void PrefStore::flush() {}
} // namespace eng
