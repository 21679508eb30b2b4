// Builds small scene documents for the zone tests.
#pragma once
#include <initializer_list>
#include <string>

namespace course_test {

inline std::string vec(float x, float y, float z) {
    return "[" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + "]";
}

// A trigger box `size` m wide and long at (x, 0, z) carrying `component` with `fields`, and more components.
inline std::string trigger(const std::string& name, const std::string& component,
                           const std::string& fields = "{}", float x = 0, float z = 0, float size = 10,
                           const std::string& extra = "") {
    return R"({"name": ")" + name + R"(", "position": )" + vec(x, 0, z) +
           R"(, "components": {"BoxCollider": {"is_trigger": true, "size": )" + vec(size, 4, size) +
           R"(}, ")" + component + R"(": )" + fields + extra + "}}";
}

inline std::string hidden(const std::string& id) {
    return R"({"name": ")" + id + R"(", "id": ")" + id + R"(", "active": false})";
}

inline std::string doc(std::initializer_list<std::string> objects) {
    std::string s = R"({"objects": [)";
    bool first = true;
    for (auto& o : objects)
        s += (first ? "" : ",") + o, first = false;
    return s + "]}";
}

} // namespace course_test
