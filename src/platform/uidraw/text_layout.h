// How a text breaks into lines inside its box: the painter draws exactly these lines, and the layout
// checks of the interface measure with the same font, so "it fits" means the player sees it fit.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct ImFont;

namespace eng {

constexpr float kTextLineSpacing = 1.15f; // line height as a multiple of the font size
constexpr float kFontAtlasPixels = 32;    // the size the font is rasterised at; texts scale from it

struct TextLine {
    std::size_t begin = 0, end = 0; // byte range of the text
    float width = 0;                // pixels
};

struct TextBlock {
    std::vector<TextLine> lines;
    float width = 0;  // the widest line
    float height = 0; // lines × line height
    // A single word wider than the box is cut inside it: the text no longer reads.
    bool word_cut = false;
};

// Lines of `text` at `px` pixels, broken at spaces to fit `wrap_width`, and at each newline.
TextBlock lay_out_text(const ImFont& font, const std::string& text, float px, float wrap_width);

// The interface font loaded on its own (no window or graphics): for measuring texts.
class TextMeasure {
public:
    // The painter's font file; the built-in font when it cannot be read (then `error` says why).
    static std::unique_ptr<TextMeasure> open(const std::string& font_path, std::string& error);
    ~TextMeasure();
    TextBlock lay_out(const std::string& text, float px, float wrap_width) const;

private:
    TextMeasure() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The font every interface text is drawn with.
const char* interface_font_file();

} // namespace eng
