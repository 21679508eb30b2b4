// Draws the world's 3D state each frame: the enabled camera with the highest depth, every active
// MeshRenderer (primitives and our own model files) with its material (colour, texture, scrolling
// offset), the directional light with shadows, point and spot lights (the car's beams at night), ambient
// light, the sky material, distance fog ending at the far clip plane, and the weather. The quality level
// sets the draw distance, the resolution scale and the shadow detail.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/image/picture.h"

namespace eng {

class World;

// The weather of the scene as the player sees it. The game switches it on for the rain presets.
struct Weather : Component {
    bool rain = false;
    float storm = 0;       // 0..1: how much a storm darkens sun and ambient light
    int drops = 1500;      // rain streaks around the camera at the highest quality
    float fall_speed = 14; // m/s
    static void describe(Describe<Weather>& d);
};

// Every active weather of the scene taken together (a scene may hold a storm and a rain object at once):
// it rains when any of them rains, with the drops of all rainy ones; the darkest storm counts.
struct WeatherMix {
    bool rain = false;
    float storm = 0;       // 0..1
    int drops = 0;         // streaks at the highest quality
    float fall_speed = 14; // m/s, of the first rainy weather
};
WeatherMix mix_weather(const World& world);

// One named material from content/materials.json.
struct Material {
    Color color = Color::white();
    std::string texture; // file name in content/textures
    Vec2 tiling{1, 1};
    bool unlit = false; // skies and lamp glass ignore lighting
};

// Reads {"materials": {"name": {"color": "#rrggbb", "texture": "file.png", "tiling": [u, v],
// "unlit": bool}}}; problems are appended to `errors` with the material's place.
std::vector<std::pair<std::string, Material>> parse_materials(const Json& doc,
                                                              std::vector<std::string>& errors);

// What one graphics quality level draws. Each level draws at least as much, as finely, as the one below.
struct QualityProfile {
    float draw_distance = 1;      // fraction of the camera's far clip plane
    float resolution_scale = 1;   // fraction of the drawable size the 3D scene is drawn at
    int shadow_map = 2048;        // texels, 0 = no shadows
    float shadow_range = 60;      // m around the camera covered by the shadow map
    float rain_fraction = 1;      // share of Weather::drops drawn
    float traffic_distance = 150; // m from the camera beyond which road traffic is not drawn
    int shadow_taps = 4;          // filtered taps per pixel: 1 a hard 2 × 2 edge, 4 a soft 4 × 4 one
    bool fine_sky = true;         // clouds worked out per pixel (else read from a baked noise texture)
    bool pixel_light = true;      // the sun's light and the fog per pixel (else per vertex)
};
// Levels 0 (Low) to 5 (Maximum); others give the nearest level's profile.
QualityProfile quality_profile(int level);

struct RenderStats {
    int draw_calls = 0;
    int culled = 0;
    long triangles = 0; // drawn into the picture (the shadow map's are not counted)
    int lights = 0;
    bool shadows = false;
    int shadow_casters = 0;
};

// A light the front end adds for one frame without a scene object (the car's beams).
struct FrameLight {
    Vec3 position{};
    Vec3 direction{0, 0, 1};
    Color color = Color::white();
    float intensity = 1;
    float range = 10;      // m
    float spot_angle = 60; // degrees; 0 = a point light
};

struct RendererImpl;
class WorldFont;

class Renderer {
public:
    // Needs a current OpenGL 3.3 context. Null with the reason in `error` when shaders fail.
    static std::unique_ptr<Renderer> create(const std::string& content_dir, std::string& error);
    ~Renderer();
    // Draws the scene into the default framebuffer of `width` × `height` pixels.
    void draw(World& world, int width, int height, float dt);
    const RenderStats& stats() const;
    // Lights for the next draw only.
    void set_frame_lights(std::vector<FrameLight> lights);
    // An object whose meshes (with its children's) the next draw leaves out: the car seen from its own
    // driver's seat, which would otherwise fill the view with its inside.
    void set_hidden_object(const Object* object);
    // The font the scene's own texts (number plates) are written in; they are not drawn without one.
    // It must outlive the renderer or be replaced first.
    void set_world_font(const WorldFont* font);
    // The texture of a sprite from content/sprites/<name>.png (0 when missing), and its pixel size.
    unsigned sprite_texture(const std::string& name, int* w = nullptr, int* h = nullptr);
    // The texture of a picture made at run time (0 for none or an empty one).
    unsigned picture_texture(const std::shared_ptr<const Picture>& picture);
    // Reads back the default framebuffer, top row first, RGBA.
    bool read_pixels(int width, int height, std::vector<std::uint8_t>& rgba) const;

private:
    Renderer();
    std::unique_ptr<RendererImpl> impl_;
};

// The sky's cloud noise baked for the lower quality levels: `size` × `size` texels of one byte, top
// row first; it tiles.
std::vector<std::uint8_t> cloud_noise_texels(int size);

// Writes RGBA pixels (top row first) as a PNG; false with a log line on failure.
bool save_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba);

} // namespace eng
