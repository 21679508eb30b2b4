/*
 * Breaks text into lines that fit a width and measures them with ImGui's font metrics, drawing
 * nothing. TextMeasure keeps a font atlas of its own and hands its font to the same layout
 * function, so both routes break lines alike.
 */
#include "platform/uidraw/text_layout.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>

namespace eng {

const char* interface_font_file() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}

TextBlock lay_out_text(const ImFont& font, const std::string& s, float px, float wrap_width) {
    TextBlock out;
    if (s.empty() || px <= 0.5f) return out;
    ImFont& f = const_cast<ImFont&>(font); // ImGui's measuring calls are not marked const
    const float wrap = std::max(1.0f, wrap_width);
    const char* base = s.c_str();
    const char* p = base;
    const char* end = p + s.size();
    auto add = [&](const char* a, const char* b) {
        const float w = f.CalcTextSizeA(px, 1e9f, 0, a, b).x;
        // Lines are byte offsets into `s`, not copies, so they only make sense beside that same
        // string.
        out.lines.push_back({std::size_t(a - base), std::size_t(b - base), w});
        out.width = std::max(out.width, w);
    };
    while (p < end) {
        const char* nl = p;
        while (nl < end && *nl != '\n')
            ++nl;
        const char* q = p;
        while (q < nl) {
            const char* cut = f.CalcWordWrapPositionA(px / f.FontSize, q, nl, wrap);
            // When not even one character fits, the cut can come back at `q`; stepping on a byte
            // keeps the loop from running forever.
            if (cut == q) cut = q + 1;
            // A cut that is neither at a space nor at the end splits a word.
            if (cut < nl && *cut != ' ' && cut[-1] != ' ') out.word_cut = true;
            add(q, cut);
            q = cut;
            while (q < nl && *q == ' ')
                ++q;
        }
        // An empty line still counts toward the height: "a\n\nb" gives three lines, while "a\n"
        // gives one, as the loop ends after the last newline.
        if (nl == p) add(p, p);
        p = nl + 1;
    }
    out.height = px * kTextLineSpacing * float(out.lines.size());
    return out;
}

struct TextMeasure::Impl {
    ImFontAtlas atlas;
    ImFont* font = nullptr;
};

TextMeasure::~TextMeasure() = default;

std::unique_ptr<TextMeasure> TextMeasure::open(const std::string& font_path, std::string& error) {
    std::unique_ptr<TextMeasure> m(new TextMeasure());
    m->impl_ = std::make_unique<Impl>();
    auto& i = *m->impl_;
    if (!font_path.empty() && std::filesystem::exists(font_path))
        i.font = i.atlas.AddFontFromFileTTF(font_path.c_str(), kFontAtlasPixels);
    if (!i.font) {
        // A filled `error` does not mean failure here: the caller still gets a working object.
        error = "cannot read font " + font_path + "; measuring with the built-in font";
        ImFontConfig cfg;
        cfg.SizePixels = kFontAtlasPixels / 2;
        i.font = i.atlas.AddFontDefault(&cfg);
    }
    i.atlas.Build();
    return m;
}

TextBlock TextMeasure::lay_out(const std::string& text, float px, float wrap_width) const {
    return lay_out_text(*impl_->font, text, px, wrap_width);
}

} // namespace eng
