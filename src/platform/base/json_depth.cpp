/*
 * Walks the text once, tracking bracket depth and string state, and stops at the first bracket
 * that goes too deep. It does not check that the JSON is valid.
 */
#include "platform/base/json_depth.h"

namespace eng {

std::string json_depth_error(std::string_view text, int max_depth) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            line_start = i + 1;
        }
        if (in_string) {
            // An escaped quote must not end the string, or brackets after it would count.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth)
                return "nested deeper than " + std::to_string(max_depth) + " levels at line " + std::to_string(line) +
                       ", column " + std::to_string(i - line_start + 1);
        } else if (c == ']' || c == '}') {
            // A stray closer leaves depth at 0; a negative count would let later openers exceed
            // the limit.
            if (depth > 0) --depth;
        }
    }
    return {};
}

} // namespace eng
