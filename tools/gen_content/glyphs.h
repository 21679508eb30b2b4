// A stroke font for the few letters and digits the generated pictures spell (countdown digits, the
// logo, the hand-brake "P", the titles of the cross-promotion banners). Strokes are rounded lines, so
// any thickness reads as a bold sign.
#pragma once
#include "canvas.h"

#include <string_view>

namespace gen {

struct TextStyle {
    float height = 100;    // pixels from the top to the bottom of a capital, stroke centres
    float thickness = 20;  // pixels
    float spacing = 0.18f; // gap between letters, in heights
};

// Width in pixels, strokes included.
float text_width(std::string_view text, const TextStyle& style);
// The text centred on `centre`. Characters without a glyph are skipped.
Shape text_shape(std::string_view text, Vec2 centre, const TextStyle& style);

} // namespace gen
