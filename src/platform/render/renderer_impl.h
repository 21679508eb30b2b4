// The renderer's GPU state and the passes of one frame, shared by the renderer's sources. It includes
// OpenGL, so it stays inside src/platform/render/.
#pragma once
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/render.h"
#include "platform/render/mesh.h"
#include "platform/render/renderer.h"

namespace eng {

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
    Vec3 centre{};
    float radius = 0;
};

struct Texture {
    GLuint id = 0;
    int w = 0, h = 0;
};

struct DrawItem {
    const GpuMesh* mesh;
    Mat4 model;
    Color color;
    const Material* material;
    const Texture* texture; // the material's, when it has one that loaded
    Vec2 uv_scale, uv_offset;
    bool shadows;
    float depth;
    Vec3 centre; // of its bounding sphere, world
    float radius;
    bool translucent() const { return color.a < 0.999f; }
};

// What a variant of the scene shader does (the features a draw needs and nothing more).
struct SceneVariant {
    int shadow_taps = 0; // 0, 1 or 4 filtered taps of the shadow map
    bool textured = false, unlit = false, lamps = false, fog = false;
    // The sun's light and the fog worked out at the vertices (lamps and shadows stay per pixel).
    bool vertex_light = false;
    int key() const {
        return (shadow_taps & 7) | textured << 3 | unlit << 4 | lamps << 5 | fog << 6 | vertex_light << 7;
    }
};

struct SceneProgram {
    GLuint id = 0;
    GLint u_model = -1, u_uv = -1, u_color = -1, u_viewproj = -1, u_lightvp = -1;
    GLint u_ambient = -1, u_sun_dir = -1, u_sun_col = -1, u_tex = -1, u_shadow = -1, u_shadow_texel = -1;
    GLint u_nlights = -1, u_lpos = -1, u_ldir = -1, u_lcol = -1, u_eye = -1, u_fog_col = -1, u_fog = -1;
    int frame = -1;     // the frame whose shared values it was last given
    unsigned lamps = 0; // which of the frame's lamps it was last given (a bit each)
};

// What a variant of the sky shader does.
struct SkyVariant {
    bool fine_clouds = false; // worked out per pixel rather than read from the baked cloud texture
    bool stars = false;
    bool textured = false; // the sky material's picture under the gradient
    int key() const { return int(fine_clouds) | int(stars) << 1 | int(textured) << 2; }
};

struct SkyProgram {
    GLuint id = 0;
    GLint u_inv_viewproj = -1, u_eye = -1, u_sky = -1, u_horizon = -1, u_light = -1, u_to_sun = -1;
    GLint u_sun_on = -1, u_night = -1, u_cloud = -1, u_storm = -1, u_time = -1;
};

// Noise lattice units across the baked cloud texture (its first octave; each further one doubles).
constexpr float kCloudPeriod = 8;

constexpr int kMaxLocalLights = 8; // point and spot lights the shader takes per frame

// The values every scene variant shares within one frame.
struct SceneFrame {
    Mat4 viewproj, lightvp;
    Vec3 ambient{}, sun_dir{}, sun_col{}, eye{}, fog_col{};
    Vec2 fog{};
    float shadow_texel = 0;
    int nlights = 0;
    float lpos[kMaxLocalLights * 4] = {}, ldir[kMaxLocalLights * 4] = {}, lcol[kMaxLocalLights * 4] = {};
    SceneVariant base; // shadow taps, fog and per-vertex light of this frame
};

// What the passes of one frame hand on to each other.
struct FrameView {
    int width = 0, height = 0; // the window's drawable, pixels
    QualityProfile q;
    const RenderSettings* settings = nullptr;
    WeatherMix weather;
    float light_scale = 1; // a storm darkens sun, ambient and sky
    Vec3 eye{0, 2, -10};
    Quat eye_rot;
    float draw_far = 1000;
    int sw = 1, sh = 1;  // the 3D scene's size after the resolution scale
    bool scaled = false; // drawn off screen, then drawn up to the window's size
    Mat4 viewproj;
    Light* sun = nullptr;
    std::vector<Light*> locals;
    Vec3 sun_dir{};
    bool shadows = false;
    Mat4 lightvp;
    float proj_scale = 1; // the projection's vertical scale / 2: screen heights per radius over distance
    const Material* sky = nullptr;
    Color sky_colour{};
    Color fog{};
    float night = 0; // 0 day … 1 night, from the sky's brightness
};

class WorldFont;

// Links the two shaders; 0 with the compiler's words added to `error` when either fails.
GLuint build_program(const char* vs, const char* fs, std::string& error);

struct RendererImpl {
    std::string content;
    GLuint depth = 0, line = 0, sky_vao = 0, upscale = 0;
    GLint depth_model = -1, depth_lightvp = -1, line_viewproj = -1, line_color = -1; // looked up once
    std::map<int, SkyProgram> sky_programs; // by SkyVariant::key
    GLuint clouds = 0;                      // the baked cloud noise, made when a sky first needs it
    std::map<int, SceneProgram> scene_programs; // by SceneVariant::key
    SceneFrame scene_frame;
    int frame_number = 0;
    GLuint shadow_fbo = 0, shadow_tex = 0;
    int shadow_size = 0;
    GLuint offscreen_fbo = 0, offscreen_tex = 0, offscreen_depth = 0;
    int off_w = 0, off_h = 0;
    GLuint rain_vao = 0, rain_vbo = 0;
    std::vector<Vec3> drops;
    std::vector<float> rain_lines;
    std::map<std::string, GpuMesh, std::less<>> meshes;
    std::set<std::string> world_places;                              // generated places looked up
    std::map<std::string, const MeshData*, std::less<>> world_index; // their meshes by full name
    std::map<std::string, Material, std::less<>> materials;
    std::map<std::string, Texture, std::less<>> textures;
    // Pictures made while the game runs (downloaded banners), uploaded once each and let go with them.
    struct PictureTexture {
        std::weak_ptr<const Picture> picture;
        GLuint id = 0;
    };
    std::map<const Picture*, PictureTexture> picture_textures;
    std::vector<DrawItem> items;   // seen this frame
    std::vector<DrawItem> casters; // drawn into this frame's shadow map
    std::vector<FrameLight> frame_lights;
    const Object* hidden = nullptr;
    RenderStats stats;
    const WorldFont* world_font = nullptr; // writes the scene's texts; none: they are not drawn
    GLuint text_prog = 0, text_vao = 0, text_vbo = 0;
    GLint text_color = -1;
    std::uint32_t rain_seed = 1;
    float sky_clock = 0; // s the clouds have drifted

    const GpuMesh* mesh(const std::string& name);
    const Texture* texture(const std::string& path, bool mipmapped = true);
    const Material* material(const std::string& name) {
        auto it = materials.find(name);
        return it == materials.end() ? nullptr : &it->second;
    }
    void ensure_shadow(int size);
    void ensure_offscreen(int w, int h);
    SceneProgram* scene_program(const SceneVariant& v);
    SkyProgram* sky_program(const SkyVariant& v);
    GLuint cloud_texture();
    // Binds the variant and, once a frame, gives it the frame's shared values; null if it did not build.
    SceneProgram* use_scene_program(const SceneVariant& v);
    unsigned lamps_reaching(Vec3 centre, float radius) const;
    void give_lamps(SceneProgram& p, unsigned mask);
    void draw_items();
    void draw_rain(const WeatherMix& w, float fraction, Vec3 eye, const Mat4& viewproj, float dt,
                   float light);

    // The passes of a frame, in the order Renderer::draw runs them.
    FrameView pass_camera(World& world, int width, int height);
    void pass_lights(World& world, FrameView& f);
    void pass_culling(World& world, FrameView& f);
    void pass_shadow(World& world, FrameView& f);
    void pass_opaque(FrameView& f);
    void pass_world_text(World& world, FrameView& f, const Object* hidden_now);
    void pass_sky(FrameView& f);
    void pass_weather(FrameView& f, float dt);
    void pass_present(const FrameView& f);
    float frand() {
        rain_seed = rain_seed * 1664525u + 1013904223u;
        return float(rain_seed >> 8) / float(1 << 24);
    }
};

} // namespace eng
