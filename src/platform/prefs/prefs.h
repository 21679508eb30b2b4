// Persistent preference store (placeholder until the durable store lands).
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace eng {
class PrefStore {
public:
    static std::unique_ptr<PrefStore> open(const std::string& file_path);
    static std::unique_ptr<PrefStore> in_memory();
    ~PrefStore();
    int get_int(std::string_view key, int absent = 0) const;
    float get_float(std::string_view key, float absent = 0.0f) const;
    std::string get_string(std::string_view key, const std::string& absent = "") const;
    void set_int(std::string_view key, int value);
    void set_float(std::string_view key, float value);
    void set_string(std::string_view key, std::string_view value);
    bool has_key(std::string_view key) const;
    void end_frame();
    void flush();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::map<std::string, std::variant<int, float, std::string>, std::less<>> values_;
};
} // namespace eng
