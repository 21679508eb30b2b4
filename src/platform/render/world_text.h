// Texts that stand in the 3D scene rather than on a canvas: the number plates on the cars. A Text on an
// object outside every canvas is written on the front face of the object's unit box (the face its
// forward axis points out of, at local z = +0.5), centred, as large as the face lets it be. So a plate
// object scaled to 0.62 × 0.2 m carries its name across the plate, follows the car it sits on, and
// reads the right way round from in front of that face. No OpenGL here: tests check the layout headless.
#pragma once
#include <string>
#include <vector>

#include "platform/core/ui.h"

namespace eng {

class Object;
class World;

// One glyph of a font, in units of the font's line height: x from the pen position, y down from the
// top of the line; and where it sits in the font's texture.
struct WorldGlyph {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// The font the scene's texts are written in (the interface's font atlas in the windowed game).
class WorldFont {
public:
    virtual ~WorldFont() = default;
    // The texture holding the glyphs (its alpha is the coverage); 0 while it is not made yet.
    virtual unsigned texture() const = 0;
    // The glyphs of `text` (UTF-8) laid out on one line from pen position 0; `advance` gets the width.
    virtual std::vector<WorldGlyph> layout(const std::string& text, float& advance) const = 0;
};

// A glyph placed in the world: corners in the order top-left, top-right, bottom-right, bottom-left
// as the reader sees them, with their texture coordinates.
struct WorldTextQuad {
    Vec3 corner[4];
    Vec2 uv[4];
    Color color;
    const Object* owner = nullptr;
};

// Share of the face's height a line of text takes, and of its width it may take at most.
inline constexpr float kWorldTextHeightShare = 0.8f;
inline constexpr float kWorldTextWidthShare = 0.92f;
// How far in front of the face the text floats, m, so it never sinks into a mesh drawn on the face.
inline constexpr float kWorldTextLift = 0.002f;

// True for a text drawn in the scene: enabled, shown, not empty, and under no canvas.
bool is_world_text(const Text& text);
// Every world text of the scene as glyph quads, leaving out those on `hidden` or its children.
std::vector<WorldTextQuad> world_text_quads(World& world, const WorldFont& font, const Object* hidden = nullptr);
// The quads of one text on one object (its own transform and scale), as above.
void append_world_text(const Object& object, const Text& text, const WorldFont& font,
                       std::vector<WorldTextQuad>& out);

} // namespace eng
