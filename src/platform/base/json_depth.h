// A cheap byte scan that measures how deep a JSON text nests before any parser recurses into it: a
// file nested a hundred thousand levels deep would otherwise overflow the stack while being parsed.
#pragma once
#include <string>
#include <string_view>

namespace eng {

// Nesting past this is refused; no file the game reads comes near it.
inline constexpr int json_max_depth = 64;

// Empty when `text` nests no deeper than `max_depth` arrays/objects; otherwise where it goes too deep
// ("nested deeper than 64 levels at line 3, column 70"). Brackets inside strings do not count.
std::string json_depth_error(std::string_view text, int max_depth = json_max_depth);

} // namespace eng
