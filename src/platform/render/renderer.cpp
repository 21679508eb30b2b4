#define GL_GLEXT_PROTOTYPES 1
#include "platform/render/renderer.h"
#include "platform/roads/road_world.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "platform/core/log.h"
#include "platform/core/render.h"
#include "platform/core/world.h"
#include "platform/image/picture.h"
#include "platform/render/mesh.h"

namespace eng {

void Weather::describe(Describe<Weather>& d) {
    d.field("rain", &Weather::rain)
        .field("storm", &Weather::storm)
        .field("drops", &Weather::drops)
        .field("fall_speed", &Weather::fall_speed);
}

QualityProfile quality_profile(int level) {
    static const QualityProfile kProfiles[] = {
        {0.5f, 0.6f, 0, 35, 0.3f},     // Low: no shadows
        {0.75f, 0.8f, 1024, 45, 0.6f}, // Medium
        {1.0f, 1.0f, 2048, 60, 1.0f},  // High
        {1.0f, 1.0f, 2048, 90, 1.0f},  // Ultra
    };
    return kProfiles[std::clamp(level, 0, 3)];
}

std::vector<std::pair<std::string, Material>> parse_materials(const Json& doc,
                                                              std::vector<std::string>& errors) {
    std::vector<std::pair<std::string, Material>> out;
    if (!doc.is_object() || !doc.contains("materials") || !doc["materials"].is_object()) {
        errors.push_back("materials.json: /materials: expected an object of named materials");
        return out;
    }
    for (auto& [name, m] : doc["materials"].items()) {
        std::string at = "materials.json: /materials/" + name;
        Material mat;
        if (!m.is_object()) {
            errors.push_back(at + ": expected an object");
            continue;
        }
        if (m.contains("color") && !parse_color(m["color"], mat.color))
            errors.push_back(at + "/color: expected \"#rrggbb\"");
        if (m.contains("texture")) {
            if (m["texture"].is_string())
                mat.texture = m["texture"].get<std::string>();
            else
                errors.push_back(at + "/texture: expected a file name");
        }
        if (m.contains("tiling")) {
            auto& t = m["tiling"];
            if (t.is_array() && t.size() == 2 && t[0].is_number() && t[1].is_number())
                mat.tiling = {t[0].get<float>(), t[1].get<float>()};
            else
                errors.push_back(at + "/tiling: expected [u, v]");
        }
        if (m.contains("unlit")) {
            if (m["unlit"].is_boolean())
                mat.unlit = m["unlit"].get<bool>();
            else
                errors.push_back(at + "/unlit: expected true or false");
        }
        out.emplace_back(name, mat);
    }
    return out;
}

bool save_png(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgba) {
    if (w <= 0 || h <= 0 || rgba.size() < std::size_t(w) * std::size_t(h) * 4) {
        log_line("screenshot: no pixels to write to " + path);
        return false;
    }
    Picture pic{w, h, rgba};
    std::string error;
    if (!write_png(path, pic, error)) {
        log_line("screenshot: " + error);
        return false;
    }
    return true;
}

namespace {

constexpr int kMaxLocalLights = 8;         // point and spot lights the shader takes per frame
constexpr float kFogStartFraction = 0.35f; // fog begins at this share of the draw distance
constexpr float kRainBox = 18;             // m: half size of the box of rain around the camera
constexpr float kRainStreak = 0.7f;        // m: length of one drop's streak
constexpr float kMinDrawDistance = 20;     // m: never closer than this, whatever the quality level
// Triangles wind clockwise seen from outside in the left-handed world; the projection mirrors that to
// counter-clockwise on screen.
constexpr GLenum kFrontFace = GL_CCW;
constexpr Color kDefaultSky{0.45f, 0.65f, 0.92f, 1}; // a clear day when the scene names no sky

const char* kSceneVs = R"(#version 330 core
layout(location=0) in vec3 a_pos; layout(location=1) in vec3 a_nrm; layout(location=2) in vec2 a_uv;
layout(location=3) in vec3 a_col;
uniform mat4 u_model, u_viewproj, u_lightvp; uniform vec4 u_uv; // xy scale, zw offset
out vec3 v_pos; out vec3 v_nrm; out vec2 v_uv; out vec3 v_col; out vec4 v_lpos;
void main() {
  vec4 wp = u_model * vec4(a_pos, 1.0);
  v_pos = wp.xyz; v_nrm = mat3(u_model) * a_nrm; v_uv = a_uv * u_uv.xy + u_uv.zw; v_col = a_col;
  v_lpos = u_lightvp * wp; gl_Position = u_viewproj * wp;
})";

const char* kSceneFs = R"(#version 330 core
in vec3 v_pos; in vec3 v_nrm; in vec2 v_uv; in vec3 v_col; in vec4 v_lpos;
uniform vec4 u_color; uniform sampler2D u_tex; uniform bool u_has_tex; uniform bool u_unlit;
uniform vec3 u_ambient; uniform vec3 u_sun_dir; uniform vec3 u_sun_col;
uniform sampler2DShadow u_shadow; uniform bool u_has_shadow; uniform float u_shadow_texel;
uniform int u_nlights; uniform vec4 u_lpos[8]; uniform vec4 u_ldir[8]; uniform vec4 u_lcol[8];
uniform vec3 u_eye; uniform vec3 u_fog_col; uniform vec2 u_fog; // start, end (m); end 0 = no fog
out vec4 o_col;
float shadow() {
  if (!u_has_shadow) return 1.0;
  vec3 p = v_lpos.xyz / v_lpos.w * 0.5 + 0.5;
  if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
  // Four filtered taps: each compare already blends a 2 × 2 texel block, so this is a soft 4 × 4.
  float s = 0.0;
  for (int x = 0; x < 2; ++x) for (int y = 0; y < 2; ++y)
    s += texture(u_shadow, vec3(p.xy + (vec2(x, y) - 0.5) * u_shadow_texel, p.z - 0.0015));
  return s * 0.25;
}
void main() {
  vec4 base = u_color * vec4(v_col, 1.0);
  if (u_has_tex) base *= texture(u_tex, v_uv);
  vec3 c = base.rgb;
  if (!u_unlit) {
    vec3 n = normalize(v_nrm);
    vec3 light = u_ambient + u_sun_col * max(dot(n, -u_sun_dir), 0.0) * shadow();
    for (int i = 0; i < u_nlights; ++i) {
      vec3 to = u_lpos[i].xyz - v_pos; float d = length(to); vec3 l = to / max(d, 1e-4);
      float fall = clamp(1.0 - d / u_lpos[i].w, 0.0, 1.0); fall *= fall;
      if (u_ldir[i].w > -1.5) { // spot: w holds cos of the half angle
        float cd = dot(-l, normalize(u_ldir[i].xyz));
        fall *= smoothstep(u_ldir[i].w, mix(u_ldir[i].w, 1.0, 0.3), cd);
      }
      light += u_lcol[i].rgb * fall * max(dot(n, l), 0.15);
    }
    c *= light;
  }
  if (u_fog.y > 0.0) {
    float f = clamp((distance(v_pos, u_eye) - u_fog.x) / (u_fog.y - u_fog.x), 0.0, 1.0);
    c = mix(c, u_fog_col, f);
  }
  o_col = vec4(c, base.a);
})";

const char* kDepthVs = R"(#version 330 core
layout(location=0) in vec3 a_pos; uniform mat4 u_model, u_lightvp;
void main() { gl_Position = u_lightvp * u_model * vec4(a_pos, 1.0); })";
const char* kDepthFs = R"(#version 330 core
void main() {})";

const char* kSkyVs = R"(#version 330 core
out vec2 v_ndc;
void main() { vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0; v_ndc = p; gl_Position = vec4(p, 0.9999, 1.0); })";
const char* kSkyFs = R"(#version 330 core
in vec2 v_ndc; uniform mat4 u_inv_viewproj; uniform vec3 u_eye; uniform vec3 u_sky; uniform vec3 u_horizon;
uniform sampler2D u_tex; uniform bool u_has_tex; uniform float u_light; out vec4 o_col;
void main() {
  vec4 w = u_inv_viewproj * vec4(v_ndc, 1.0, 1.0); vec3 d = normalize(w.xyz / w.w - u_eye);
  vec3 c;
  if (u_has_tex) {
    vec2 uv = vec2(atan(d.x, d.z) / 6.2831853 + 0.5, clamp(d.y, 0.0, 1.0));
    c = texture(u_tex, uv).rgb * u_sky;
  } else c = mix(u_horizon / max(u_light, 0.05), u_sky, smoothstep(-0.05, 0.45, d.y));
  o_col = vec4(mix(c * u_light, u_horizon, smoothstep(0.08, -0.02, d.y)), 1.0);
})";

const char* kLineVs = R"(#version 330 core
layout(location=0) in vec3 a_pos; uniform mat4 u_viewproj; void main() { gl_Position = u_viewproj * vec4(a_pos, 1.0); })";
const char* kLineFs = R"(#version 330 core
uniform vec4 u_color; out vec4 o_col; void main() { o_col = u_color; })";

GLuint compile(GLenum kind, const char* src, std::string& error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error += log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint program(const char* vs, const char* fs, std::string& error) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, error), f = compile(GL_FRAGMENT_SHADER, fs, error);
    if (!v || !f) return 0;
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error += log;
        return 0;
    }
    return p;
}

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

// Scale of an object in the world: the product of its own and its parents' scales (exact without skew,
// which scene files do not make).
Vec3 world_scale(const Object& o) {
    Vec3 s = o.local_scale();
    for (const Object* p = o.parent(); p; p = p->parent())
        s = scale(s, p->local_scale());
    return s;
}

struct DrawItem {
    const GpuMesh* mesh;
    Mat4 model;
    Color color;
    const Material* material;
    Vec2 uv_scale, uv_offset;
    bool shadows;
    float depth;
};

} // namespace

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
    std::set<std::string> world_places;                               // generated places looked up
    std::map<std::string, const MeshData*, std::less<>> world_index; // their meshes by full name
    std::map<std::string, Material, std::less<>> materials;
    std::map<std::string, Texture, std::less<>> textures;
    std::vector<DrawItem> items;
    std::vector<FrameLight> frame_lights;
    const Object* hidden = nullptr;
    RenderStats stats;
    std::uint32_t rain_seed = 1;

    const GpuMesh* mesh(const std::string& name);
    const Texture* texture(const std::string& path);
    const Material* material(const std::string& name) {
        auto it = materials.find(name);
        return it == materials.end() ? nullptr : &it->second;
    }
    void ensure_shadow(int size);
    void ensure_offscreen(int w, int h);
    void draw_items(const Mat4& viewproj, const Mat4& lightvp, bool with_shadow, Vec3 eye);
    void draw_rain(const Weather& w, float fraction, Vec3 eye, const Mat4& viewproj, float dt, float light);
    float frand() {
        rain_seed = rain_seed * 1664525u + 1013904223u;
        return float(rain_seed >> 8) / float(1 << 24);
    }
};

const GpuMesh* RendererImpl::mesh(const std::string& name) {
    if (auto it = meshes.find(name); it != meshes.end()) return it->second.count ? &it->second : nullptr;
    MeshData data;
    if (name.rfind("world:", 0) == 0) {
        // A generated place's chunk: "world:<place>/<chunk>/<layer>", from the place's .glb.
        std::string rest = name.substr(6);
        std::string place = rest.substr(0, rest.find('/'));
        std::string error;
        if (!world_places.count(place)) {
            world_places.insert(place);
            if (const std::vector<NamedMesh>* all = world_meshes(content, place, error))
                for (const auto& [n, d] : *all)
                    world_index["world:" + place + "/" + n] = &d;
        }
        auto it = world_index.find(name);
        bool found = it != world_index.end();
        if (found) data = *it->second;
        if (!found) {
            if (!error.empty()) log_line("render: " + error);
            meshes[name] = GpuMesh{};
            return nullptr;
        }
    } else if (is_primitive(name)) {
        data = make_primitive(name);
    } else {
        std::string path = content + "/models/" + name + ".json";
        std::ifstream in(path);
        Json doc = Json::parse(in, nullptr, false);
        std::string error = in ? "" : "cannot read the file";
        std::optional<MeshData> model;
        if (in && !doc.is_discarded())
            model = parse_model(doc, error);
        else if (in)
            error = "not valid JSON";
        if (!model) {
            log_line("render: model " + path + ": " + error + "; drawn as a box");
            data = make_primitive("box");
        } else {
            data = std::move(*model);
        }
    }
    GpuMesh g;
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.vertices.size() * sizeof(MeshVertex)), data.vertices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &g.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * 4), data.indices.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = sizeof(MeshVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, px));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, nx));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, u));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, r));
    glBindVertexArray(0);
    g.count = GLsizei(data.indices.size());
    g.centre = (data.bounds_min + data.bounds_max) * 0.5f;
    g.radius = (data.bounds_max - data.bounds_min).length() * 0.5f;
    auto& slot = meshes[name] = g;
    return &slot;
}

const Texture* RendererImpl::texture(const std::string& path) {
    if (auto it = textures.find(path); it != textures.end()) return it->second.id ? &it->second : nullptr;
    Texture t;
    Picture pic;
    std::string error;
    if (load_picture_file(path, pic, error)) {
        t.w = pic.width, t.h = pic.height;
        glGenTextures(1, &t.id);
        glBindTexture(GL_TEXTURE_2D, t.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.w, t.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pic.rgba.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    } else {
        log_line("render: " + error + "; drawn in plain colour");
    }
    auto& slot = textures[path] = t;
    return t.id ? &slot : nullptr;
}

void RendererImpl::ensure_shadow(int size) {
    if (shadow_size == size) return;
    if (!shadow_fbo) glGenFramebuffers(1, &shadow_fbo);
    if (!shadow_tex) glGenTextures(1, &shadow_tex);
    glBindTexture(GL_TEXTURE_2D, shadow_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_tex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    shadow_size = size;
}

void RendererImpl::ensure_offscreen(int w, int h) {
    if (off_w == w && off_h == h) return;
    if (!offscreen_fbo) {
        glGenFramebuffers(1, &offscreen_fbo);
        glGenRenderbuffers(1, &offscreen_col);
        glGenRenderbuffers(1, &offscreen_depth);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, offscreen_col);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, offscreen_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, offscreen_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, offscreen_col);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, offscreen_depth);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    off_w = w, off_h = h;
}

Renderer::Renderer() : impl_(std::make_unique<RendererImpl>()) {}
Renderer::~Renderer() {
    auto& r = *impl_;
    for (auto& [k, m] : r.meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    for (auto& [k, t] : r.textures)
        glDeleteTextures(1, &t.id);
    for (GLuint p : {r.scene, r.depth, r.sky, r.line})
        glDeleteProgram(p);
}

std::unique_ptr<Renderer> Renderer::create(const std::string& content_dir, std::string& error) {
    std::unique_ptr<Renderer> out(new Renderer());
    auto& r = *out->impl_;
    r.content = content_dir;
    r.scene = program(kSceneVs, kSceneFs, error);
    r.depth = program(kDepthVs, kDepthFs, error);
    r.sky = program(kSkyVs, kSkyFs, error);
    r.line = program(kLineVs, kLineFs, error);
    if (!r.scene || !r.depth || !r.sky || !r.line) {
        error = "shader build failed: " + error;
        return nullptr;
    }
    glGenVertexArrays(1, &r.sky_vao);
    glGenVertexArrays(1, &r.rain_vao);
    glGenBuffers(1, &r.rain_vbo);
    glBindVertexArray(r.rain_vao);
    glBindBuffer(GL_ARRAY_BUFFER, r.rain_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glBindVertexArray(0);

    std::ifstream in(content_dir + "/materials.json");
    if (in) {
        Json doc = Json::parse(in, nullptr, false);
        std::vector<std::string> errors;
        if (doc.is_discarded()) errors.push_back("materials.json: not valid JSON");
        for (auto& [name, m] : parse_materials(doc, errors))
            r.materials[name] = m;
        for (auto& e : errors)
            log_line("render: " + e);
    } else {
        log_line("render: no " + content_dir + "/materials.json; materials draw as plain colours");
    }
    return out;
}

const RenderStats& Renderer::stats() const {
    return impl_->stats;
}
void Renderer::set_frame_lights(std::vector<FrameLight> lights) {
    impl_->frame_lights = std::move(lights);
}
void Renderer::set_hidden_object(const Object* object) {
    impl_->hidden = object;
}

unsigned Renderer::sprite_texture(const std::string& name, int* w, int* h) {
    const Texture* t = impl_->texture(impl_->content + "/sprites/" + name + ".png");
    if (w) *w = t ? t->w : 0;
    if (h) *h = t ? t->h : 0;
    return t ? t->id : 0;
}

bool Renderer::read_pixels(int w, int h, std::vector<std::uint8_t>& rgba) const {
    if (w <= 0 || h <= 0) return false;
    rgba.assign(std::size_t(w) * std::size_t(h) * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // OpenGL's rows start at the bottom; pictures start at the top.
    std::vector<std::uint8_t> row(std::size_t(w) * 4);
    for (int y = 0; y < h / 2; ++y) {
        auto* a = rgba.data() + std::size_t(y) * w * 4;
        auto* b = rgba.data() + std::size_t(h - 1 - y) * w * 4;
        std::copy(a, a + w * 4, row.data());
        std::copy(b, b + w * 4, a);
        std::copy(row.begin(), row.end(), b);
    }
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    return glGetError() == GL_NO_ERROR;
}

void RendererImpl::draw_items(const Mat4& viewproj, const Mat4& lightvp, bool with_shadow, Vec3 eye) {
    (void)viewproj, (void)lightvp, (void)with_shadow, (void)eye;
    GLint u_model = glGetUniformLocation(scene, "u_model"), u_uv = glGetUniformLocation(scene, "u_uv"),
          u_color = glGetUniformLocation(scene, "u_color"),
          u_has_tex = glGetUniformLocation(scene, "u_has_tex"),
          u_unlit = glGetUniformLocation(scene, "u_unlit");
    for (auto& it : items) {
        glUniformMatrix4fv(u_model, 1, GL_FALSE, it.model.m);
        glUniform4f(u_uv, it.uv_scale.x, it.uv_scale.y, it.uv_offset.x, it.uv_offset.y);
        Color c = it.color;
        const Texture* tex = nullptr;
        bool unlit = false;
        if (it.material) {
            c = {c.r * it.material->color.r, c.g * it.material->color.g, c.b * it.material->color.b,
                 c.a * it.material->color.a};
            if (!it.material->texture.empty()) tex = texture(content + "/textures/" + it.material->texture);
            unlit = it.material->unlit;
        }
        glUniform4f(u_color, c.r, c.g, c.b, c.a);
        glUniform1i(u_has_tex, tex ? 1 : 0);
        glUniform1i(u_unlit, unlit ? 1 : 0);
        if (tex) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, tex->id);
        }
        bool blend = c.a < 0.999f;
        if (blend) glEnable(GL_BLEND);
        glBindVertexArray(it.mesh->vao);
        glDrawElements(GL_TRIANGLES, it.mesh->count, GL_UNSIGNED_INT, nullptr);
        if (blend) glDisable(GL_BLEND);
        ++stats.draw_calls;
    }
}

void RendererImpl::draw_rain(const Weather& w, float fraction, Vec3 eye, const Mat4& viewproj, float dt,
                             float light) {
    std::size_t want = std::size_t(std::max(0.0f, float(w.drops) * fraction));
    if (drops.size() != want) {
        drops.resize(want);
        for (auto& d : drops)
            d = {eye.x + (frand() * 2 - 1) * kRainBox, eye.y + (frand() * 2 - 1) * kRainBox,
                 eye.z + (frand() * 2 - 1) * kRainBox};
    }
    rain_lines.resize(drops.size() * 6);
    const Vec3 slant{0.08f, -1, 0.05f}; // a little wind so the streaks do not look ruled
    for (std::size_t i = 0; i < drops.size(); ++i) {
        Vec3& d = drops[i];
        d += slant * (w.fall_speed * dt);
        // Drops that leave the box around the camera come back on the far side, so the cloud follows it.
        auto wrap = [&](float& v, float c) {
            if (v < c - kRainBox) v += 2 * kRainBox;
            if (v > c + kRainBox) v -= 2 * kRainBox;
        };
        wrap(d.x, eye.x), wrap(d.y, eye.y), wrap(d.z, eye.z);
        Vec3 e = d - slant * kRainStreak;
        float* o = &rain_lines[i * 6];
        o[0] = d.x, o[1] = d.y, o[2] = d.z, o[3] = e.x, o[4] = e.y, o[5] = e.z;
    }
    if (drops.empty()) return;
    glUseProgram(line);
    glUniformMatrix4fv(glGetUniformLocation(line, "u_viewproj"), 1, GL_FALSE, viewproj.m);
    glUniform4f(glGetUniformLocation(line, "u_color"), 0.8f * light, 0.85f * light, 0.95f * light, 0.6f);
    glBindVertexArray(rain_vao);
    glBindBuffer(GL_ARRAY_BUFFER, rain_vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(rain_lines.size() * 4), rain_lines.data(), GL_STREAM_DRAW);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDrawArrays(GL_LINES, 0, GLsizei(drops.size() * 2));
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    ++stats.draw_calls;
}

void Renderer::draw(World& world, int width, int height, float dt) {
    auto& r = *impl_;
    r.stats = {};
    if (width <= 0 || height <= 0) return;
    QualityProfile q = quality_profile(world.quality().level);
    const RenderSettings& rs = world.render_settings();

    // The camera: enabled and active, highest depth wins.
    Camera* cam = nullptr;
    for (Camera* c : world.find_components<Camera>())
        if (c->enabled() && (!cam || c->depth >= cam->depth)) cam = c;
    Weather* weather = world.find_component<Weather>();
    float storm = weather ? clamp01(weather->storm) : 0.0f;
    float light_scale = 1 - 0.6f * storm;

    Vec3 eye{0, 2, -10};
    Quat eye_rot;
    float fov = 60, near_m = 0.3f, far_m = 1000;
    if (cam) {
        eye = cam->object().position();
        eye_rot = cam->object().rotation();
        fov = cam->field_of_view, near_m = cam->near_clip, far_m = cam->far_clip;
    }
    float draw_far = std::max(kMinDrawDistance, far_m * q.draw_distance);
    near_m = std::clamp(near_m, 0.01f, draw_far * 0.5f);

    int sw = std::max(1, int(float(width) * q.resolution_scale)),
        sh = std::max(1, int(float(height) * q.resolution_scale));
    bool scaled = sw != width || sh != height;
    Mat4 proj = Mat4::perspective(fov, float(width) / float(height), near_m, draw_far);
    Mat4 view = Mat4::view(eye, eye_rot);
    Mat4 viewproj = proj * view;

    // Lights.
    Light* sun = nullptr;
    std::vector<Light*> locals;
    for (Light* l : world.find_components<Light>()) {
        if (!l->enabled()) continue;
        if (l->kind == Light::Directional) {
            if (!sun || l->intensity > sun->intensity) sun = l;
        } else if (int(locals.size()) < kMaxLocalLights) {
            locals.push_back(l);
        }
    }
    r.stats.lights = int(locals.size()) + (sun ? 1 : 0);

    // What to draw, culled by draw distance.
    r.items.clear();
    for (MeshRenderer* m : world.find_components<MeshRenderer>()) {
        if (!m->enabled()) continue;
        const GpuMesh* g = r.mesh(m->mesh);
        if (!g) continue;
        Object& o = m->object();
        if (r.hidden) {
            bool under = false;
            for (const Object* p = &o; p && !under; p = p->parent())
                under = p == r.hidden;
            if (under) continue;
        }
        Vec3 s = world_scale(o);
        Mat4 model = Mat4::trs(o.position(), o.rotation(), s);
        Vec3 c = model.transform_point(g->centre);
        float radius = g->radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
        float d = distance(c, eye);
        if (d - radius > draw_far) {
            ++r.stats.culled;
            continue;
        }
        const Material* mat = m->material.empty() ? nullptr : r.material(m->material.name);
        Vec2 tiling = mat ? mat->tiling : Vec2{1, 1};
        r.items.push_back({g,
                           model,
                           m->color,
                           mat,
                           {m->texture_scale.x * tiling.x, m->texture_scale.y * tiling.y},
                           m->texture_offset,
                           m->cast_shadows,
                           d});
    }
    // Opaque front to back (cheap on a software renderer), see-through ones last, back to front.
    std::sort(r.items.begin(), r.items.end(), [](const DrawItem& a, const DrawItem& b) {
        bool ta = a.color.a < 0.999f, tb = b.color.a < 0.999f;
        if (ta != tb) return tb;
        return ta ? a.depth > b.depth : a.depth < b.depth;
    });

    // Shadow pass.
    Mat4 lightvp;
    Vec3 sun_dir = sun ? sun->object().forward() : Vec3{0.3f, -1, 0.2f}.normalized();
    bool shadows = sun && sun->shadows && world.quality().shadows && q.shadow_map > 0;
    glEnable(GL_DEPTH_TEST);
    // Back faces are skipped: half the work on a software renderer, and a cockpit camera inside the
    // car's body sees out through it.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(kFrontFace);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (shadows) {
        r.ensure_shadow(q.shadow_map);
        Vec3 centre = eye + eye_rot * Vec3{0, 0, q.shadow_range * 0.5f};
        Quat lrot = Quat::look_rotation(sun_dir, std::fabs(sun_dir.y) > 0.99f ? Vec3::forward() : Vec3::up());
        lightvp = Mat4::orthographic(q.shadow_range, q.shadow_range, 0.5f, 600) *
                  Mat4::view(centre - sun_dir * 300, lrot);
        glBindFramebuffer(GL_FRAMEBUFFER, r.shadow_fbo);
        glViewport(0, 0, q.shadow_map, q.shadow_map);
        glClear(GL_DEPTH_BUFFER_BIT);
        glUseProgram(r.depth);
        glUniformMatrix4fv(glGetUniformLocation(r.depth, "u_lightvp"), 1, GL_FALSE, lightvp.m);
        GLint u_model = glGetUniformLocation(r.depth, "u_model");
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(2, 4);
        for (auto& it : r.items) {
            if (!it.shadows || it.color.a < 0.999f || (it.material && it.material->unlit)) continue;
            glUniformMatrix4fv(u_model, 1, GL_FALSE, it.model.m);
            glBindVertexArray(it.mesh->vao);
            glDrawElements(GL_TRIANGLES, it.mesh->count, GL_UNSIGNED_INT, nullptr);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        r.stats.shadows = true;
    }

    if (scaled) {
        r.ensure_offscreen(sw, sh);
        glBindFramebuffer(GL_FRAMEBUFFER, r.offscreen_fbo);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    glViewport(0, 0, sw, sh);
    // The horizon and the fog take the sky's brightness, so a night sky does not sit on a daylight haze.
    const Material* sky = rs.skybox.empty() ? nullptr : r.material(rs.skybox);
    Color sc = sky ? sky->color : kDefaultSky;
    auto luma = [](Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; };
    float haze = std::clamp(luma(sc) / luma(kDefaultSky), 0.0f, 1.0f) * light_scale;
    Color fog{rs.fog_color.r * haze, rs.fog_color.g * haze, rs.fog_color.b * haze, 1};
    glClearColor(fog.r, fog.g, fog.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glUseProgram(r.scene);
    glUniformMatrix4fv(glGetUniformLocation(r.scene, "u_viewproj"), 1, GL_FALSE, viewproj.m);
    glUniformMatrix4fv(glGetUniformLocation(r.scene, "u_lightvp"), 1, GL_FALSE, lightvp.m);
    Color amb = rs.ambient;
    glUniform3f(glGetUniformLocation(r.scene, "u_ambient"), amb.r * light_scale, amb.g * light_scale,
                amb.b * light_scale);
    glUniform3f(glGetUniformLocation(r.scene, "u_sun_dir"), sun_dir.x, sun_dir.y, sun_dir.z);
    Color sunc = sun ? sun->color : Color::black();
    float si = sun ? sun->intensity * light_scale : 0;
    glUniform3f(glGetUniformLocation(r.scene, "u_sun_col"), sunc.r * si, sunc.g * si, sunc.b * si);
    glUniform1i(glGetUniformLocation(r.scene, "u_tex"), 0);
    glUniform1i(glGetUniformLocation(r.scene, "u_shadow"), 1);
    glUniform1i(glGetUniformLocation(r.scene, "u_has_shadow"), shadows ? 1 : 0);
    glUniform1f(glGetUniformLocation(r.scene, "u_shadow_texel"), shadows ? 1.0f / float(q.shadow_map) : 0);
    if (shadows) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, r.shadow_tex);
        glActiveTexture(GL_TEXTURE0);
    }
    float lpos[kMaxLocalLights * 4] = {}, ldir[kMaxLocalLights * 4] = {}, lcol[kMaxLocalLights * 4] = {};
    for (std::size_t i = 0; i < locals.size(); ++i) {
        Light* l = locals[i];
        Vec3 p = l->object().position(), f = l->object().forward();
        lpos[i * 4] = p.x, lpos[i * 4 + 1] = p.y, lpos[i * 4 + 2] = p.z,
                 lpos[i * 4 + 3] = std::max(0.1f, l->range);
        ldir[i * 4] = f.x, ldir[i * 4 + 1] = f.y, ldir[i * 4 + 2] = f.z;
        ldir[i * 4 + 3] = l->kind == Light::Spot ? std::cos(l->spot_angle * 0.5f * 3.14159265f / 180) : -2.0f;
        lcol[i * 4] = l->color.r * l->intensity, lcol[i * 4 + 1] = l->color.g * l->intensity,
                 lcol[i * 4 + 2] = l->color.b * l->intensity;
    }
    int nlights = int(locals.size());
    for (const FrameLight& l : r.frame_lights) {
        if (nlights >= kMaxLocalLights) break;
        int i = nlights++;
        Vec3 f = l.direction.normalized();
        lpos[i * 4] = l.position.x, lpos[i * 4 + 1] = l.position.y, lpos[i * 4 + 2] = l.position.z;
        lpos[i * 4 + 3] = std::max(0.1f, l.range);
        ldir[i * 4] = f.x, ldir[i * 4 + 1] = f.y, ldir[i * 4 + 2] = f.z;
        ldir[i * 4 + 3] = l.spot_angle > 0 ? std::cos(l.spot_angle * 0.5f * 3.14159265f / 180) : -2.0f;
        lcol[i * 4] = l.color.r * l.intensity, lcol[i * 4 + 1] = l.color.g * l.intensity,
                 lcol[i * 4 + 2] = l.color.b * l.intensity;
    }
    r.frame_lights.clear();
    r.hidden = nullptr;
    r.stats.lights += nlights - int(locals.size());
    glUniform1i(glGetUniformLocation(r.scene, "u_nlights"), GLint(nlights));
    glUniform4fv(glGetUniformLocation(r.scene, "u_lpos"), kMaxLocalLights, lpos);
    glUniform4fv(glGetUniformLocation(r.scene, "u_ldir"), kMaxLocalLights, ldir);
    glUniform4fv(glGetUniformLocation(r.scene, "u_lcol"), kMaxLocalLights, lcol);
    glUniform3f(glGetUniformLocation(r.scene, "u_eye"), eye.x, eye.y, eye.z);
    glUniform3f(glGetUniformLocation(r.scene, "u_fog_col"), fog.r, fog.g, fog.b);
    glUniform2f(glGetUniformLocation(r.scene, "u_fog"), draw_far * kFogStartFraction,
                rs.fog ? draw_far : 0.0f);
    r.draw_items(viewproj, lightvp, shadows, eye);

    // Sky.
    {
        const Texture* st =
            sky && !sky->texture.empty() ? r.texture(r.content + "/textures/" + sky->texture) : nullptr;
        // Drawn after the scene at the far plane, so the depth test skips every pixel already covered.
        glDepthMask(GL_FALSE);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_CULL_FACE);
        glUseProgram(r.sky);
        Mat4 inv = inverse(viewproj);
        glUniformMatrix4fv(glGetUniformLocation(r.sky, "u_inv_viewproj"), 1, GL_FALSE, inv.m);
        glUniform3f(glGetUniformLocation(r.sky, "u_eye"), eye.x, eye.y, eye.z);
        glUniform3f(glGetUniformLocation(r.sky, "u_sky"), sc.r, sc.g, sc.b);
        glUniform3f(glGetUniformLocation(r.sky, "u_horizon"), fog.r, fog.g, fog.b);
        glUniform1i(glGetUniformLocation(r.sky, "u_has_tex"), st ? 1 : 0);
        glUniform1f(glGetUniformLocation(r.sky, "u_light"), light_scale);
        glUniform1i(glGetUniformLocation(r.sky, "u_tex"), 0);
        if (st) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, st->id);
        }
        glBindVertexArray(r.sky_vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        ++r.stats.draw_calls;
    }

    if (weather && weather->rain) r.draw_rain(*weather, q.rain_fraction, eye, viewproj, dt, light_scale);

    if (scaled) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, r.offscreen_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, sw, sh, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    glViewport(0, 0, width, height);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(0);
    glUseProgram(0);
}

} // namespace eng
