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
    Vec2 uv_scale, uv_offset;
    bool shadows;
    float depth;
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
    bool scaled = false; // drawn off screen, then stretched to the window
    Mat4 viewproj;
    Light* sun = nullptr;
    std::vector<Light*> locals;
    Vec3 sun_dir{};
    bool shadows = false;
    Mat4 lightvp;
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
    GLuint scene = 0, depth = 0, sky = 0, line = 0, sky_vao = 0;
    GLuint shadow_fbo = 0, shadow_tex = 0;
    int shadow_size = 0;
    GLuint offscreen_fbo = 0, offscreen_col = 0, offscreen_depth = 0;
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
    std::vector<DrawItem> items;
    std::vector<FrameLight> frame_lights;
    const Object* hidden = nullptr;
    RenderStats stats;
    const WorldFont* world_font = nullptr; // writes the scene's texts; none: they are not drawn
    GLuint text_prog = 0, text_vao = 0, text_vbo = 0;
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
    void draw_items(const Mat4& viewproj, const Mat4& lightvp, bool with_shadow, Vec3 eye);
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
