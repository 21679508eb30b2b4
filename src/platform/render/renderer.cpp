/*
 * Builds and keeps the OpenGL objects the drawing needs: shader programs in variants, meshes,
 * textures, and the shadow and offscreen targets, beside the plain data that quality levels and
 * materials supply. Renderer::create builds the fixed programs and loads the materials. The
 * lookups on RendererImpl then make each remaining object at its first request and keep it under a
 * key, failures included, so a bad file or variant is not tried again every frame. All of this
 * state sits in the one RendererImpl behind Renderer, and the OpenGL context must be current from
 * create to the destructor.
 */
#include "platform/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include "platform/base/log.h"
#include "platform/core/render.h"
#include "platform/core/world.h"
#include "platform/image/picture.h"
#include "platform/render/mesh.h"
#include "platform/render/renderer_impl.h"
#include "platform/roads/road_world.h"

namespace eng {

void Weather::describe(Describe<Weather>& d) {
    d.field("rain", &Weather::rain)
        .field("storm", &Weather::storm)
        .field("drops", &Weather::drops)
        .field("fall_speed", &Weather::fall_speed);
}

// The rows are filled in by position, so their values must stay in the order of QualityProfile's
// fields. If kLevels grew with no row added here, the new level would silently get an
// empty-initialised profile.
QualityProfile quality_profile(int level) {
    static const QualityProfile kProfiles[Quality::kLevels] = {
        // Low: no shadows, a coarser picture, near traffic only, clouds from the baked noise
        {0.5f, 0.6f, 0, 35, 0.3f, 60, 0, false, false},
        {0.75f, 0.8f, 1024, 45, 0.6f, 100, 1, false, false}, // Medium: hard-edged shadows
        // High: soft shadow edges, the finest clouds, the sun's light and the fog worked out per pixel
        {1.0f, 1.0f, 2048, 60, 1.0f, 150, 4, true, true},
        {1.0f, 1.0f, 2048, 90, 1.0f, 250, 4, true, true},   // Ultra
        {1.0f, 1.0f, 3072, 120, 1.0f, 400, 4, true, true},  // Very high
        {1.0f, 1.0f, 4096, 160, 1.0f, 1000, 4, true, true}, // Maximum: traffic as far as the camera sees
    };
    // Out-of-range levels take the nearest row: -3 gives the first, 99 the last.
    return kProfiles[std::clamp(level, 0, Quality::kLevels - 1)];
}

// Problems are added to errors rather than ending the parse, so one bad entry does not cost the
// others. A field that is missing keeps Material's own default, and the caller decides what to do
// with the messages.
std::vector<std::pair<std::string, Material>> parse_materials(const Json& doc,
                                                              std::vector<std::string>& errors) {
    std::vector<std::pair<std::string, Material>> out;
    // The order of the tests matters: operator[] on a const Json must not be asked for a key that
    // is absent, so contains() has to come first. A document that failed to parse is not an object
    // either, and ends here too.
    if (!doc.is_object() || !doc.contains("materials") || !doc["materials"].is_object()) {
        errors.push_back("materials.json: /materials: expected an object of named materials");
        return out;
    }
    for (auto& [name, m] : doc["materials"].items()) {
        std::string at = "materials.json: /materials/" + name;
        Material mat;
        // An entry that is not an object is left out altogether, while one with a bad field is
        // still returned. For example {"tiling": [2], "unlit": true} adds one error, leaves the
        // tiling at its default and still sets unlit.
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
            // The size is tested before the elements are read, so a short array reports an error
            // instead of indexing past its end. Extra elements are refused as well.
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

// Expects four bytes a pixel, so a 2 × 2 picture needs at least 16. The sides are widened to
// size_t before they are multiplied, as the product of two large ints could overflow and let a
// short buffer through. A failure is logged here, so the caller needs only the result.
bool save_png(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgba) {
    if (w <= 0 || h <= 0 || rgba.size() < std::size_t(w) * std::size_t(h) * 4) {
        log_line("screenshot: no pixels to write to " + path);
        return false;
    }
    Picture pic{w, h, rgba};
    std::string error;
    if (!write_png(path, pic, error)) {
        log_warning("screenshot: " + error);
        return false;
    }
    return true;
}

namespace {

// The scene's shaders are built in variants (see scene_program): a software renderer runs every
// instruction of a shader for every pixel, branches included, so what a draw does not need — the texture,
// the shadow taps, the lamps, the fog — is left out of its variant rather than switched off by a flag.
const char* kSceneVs = R"(
layout(location=0) in vec3 a_pos; layout(location=1) in vec3 a_nrm; layout(location=2) in vec2 a_uv;
layout(location=3) in vec3 a_col;
uniform mat4 u_model, u_viewproj, u_lightvp; uniform vec4 u_uv; // xy scale, zw offset
uniform vec3 u_sun_dir; uniform vec3 u_eye; uniform vec2 u_fog;
#define NEEDS_POS (LAMPS || (FOG && !VERTEX_LIGHT))
#define NEEDS_NRM (!UNLIT && (LAMPS || !VERTEX_LIGHT))
out vec3 v_col;
#if NEEDS_NRM
out vec3 v_nrm;
#endif
#if NEEDS_POS
out vec3 v_pos;
#endif
#if VERTEX_LIGHT && !UNLIT
out float v_sun;
#endif
#if VERTEX_LIGHT && FOG
out float v_fog;
#endif
#if TEXTURED
out vec2 v_uv;
#endif
#if SHADOW_TAPS > 0
out vec4 v_lpos;
#endif
void main() {
  vec4 wp = u_model * vec4(a_pos, 1.0);
  gl_Position = u_viewproj * wp;
  v_col = a_col;
#if NEEDS_NRM
  v_nrm = mat3(u_model) * a_nrm;
#endif
#if VERTEX_LIGHT && !UNLIT
  v_sun = max(dot(normalize(mat3(u_model) * a_nrm), -u_sun_dir), 0.0);
#endif
#if VERTEX_LIGHT && FOG
  // By the depth along the view rather than the distance from the eye: the depth is linear across a
  // triangle, so it interpolates exactly even over a ground plane whose corners all lie in the fog.
  // Left unclamped for the same reason; the pixel clamps it.
  v_fog = (gl_Position.w - u_fog.x) / (u_fog.y - u_fog.x);
#endif
#if NEEDS_POS
  v_pos = wp.xyz;
#endif
#if TEXTURED
  v_uv = a_uv * u_uv.xy + u_uv.zw;
#endif
#if SHADOW_TAPS > 0
  v_lpos = u_lightvp * wp;
#endif
})";

// The NEEDS_ macros and the conditions round each input must match kSceneVs, or a variant reads
// something its vertex shader does not write and fails to link. A lamp's light falls off as the
// square of the distance left: with a range of 20 m, a point 10 m away gets (1 - 0.5)² = 0.25. A
// u_ldir.w below -1.5 marks a lamp without a cone, since no cosine goes below -1. The 0.15 floor
// keeps faces turned from a lamp from going fully dark under it.
const char* kSceneFs = R"(
#define NEEDS_POS (LAMPS || (FOG && !VERTEX_LIGHT))
#define NEEDS_NRM (!UNLIT && (LAMPS || !VERTEX_LIGHT))
in vec3 v_col;
#if NEEDS_NRM
in vec3 v_nrm;
#endif
#if NEEDS_POS
in vec3 v_pos;
#endif
#if VERTEX_LIGHT && !UNLIT
in float v_sun;
#endif
#if VERTEX_LIGHT && FOG
in float v_fog;
#endif
#if TEXTURED
in vec2 v_uv;
#endif
#if SHADOW_TAPS > 0
in vec4 v_lpos;
#endif
uniform vec4 u_color; uniform sampler2D u_tex;
uniform vec3 u_ambient; uniform vec3 u_sun_dir; uniform vec3 u_sun_col;
uniform sampler2DShadow u_shadow; uniform float u_shadow_texel;
uniform int u_nlights; uniform vec4 u_lpos[8]; uniform vec4 u_ldir[8]; uniform vec4 u_lcol[8];
uniform vec3 u_eye; uniform vec3 u_fog_col; uniform vec2 u_fog; // start, end (m)
out vec4 o_col;
float shadow() {
#if SHADOW_TAPS == 0
  return 1.0;
#else
  vec3 p = v_lpos.xyz / v_lpos.w * 0.5 + 0.5;
  if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
#if SHADOW_TAPS == 1
  // One filtered tap: the compare blends a 2 × 2 texel block.
  return texture(u_shadow, vec3(p.xy, p.z - 0.0015));
#else
  // Four filtered taps: each compare already blends a 2 × 2 texel block, so this is a soft 4 × 4.
  float s = 0.0;
  for (int x = 0; x < 2; ++x) for (int y = 0; y < 2; ++y)
    s += texture(u_shadow, vec3(p.xy + (vec2(x, y) - 0.5) * u_shadow_texel, p.z - 0.0015));
  return s * 0.25;
#endif
#endif
}
void main() {
  vec4 base = u_color * vec4(v_col, 1.0);
#if TEXTURED
  base *= texture(u_tex, v_uv);
#endif
  vec3 c = base.rgb;
#if !UNLIT
#if VERTEX_LIGHT
  vec3 light = u_ambient + u_sun_col * v_sun * shadow();
#else
  vec3 light = u_ambient + u_sun_col * max(dot(normalize(v_nrm), -u_sun_dir), 0.0) * shadow();
#endif
#if LAMPS
  vec3 n = normalize(v_nrm);
  for (int i = 0; i < u_nlights; ++i) {
    vec3 to = u_lpos[i].xyz - v_pos; float d = length(to); vec3 l = to / max(d, 1e-4);
    float fall = clamp(1.0 - d / u_lpos[i].w, 0.0, 1.0); fall *= fall;
    if (u_ldir[i].w > -1.5) { // spot: w holds cos of the half angle
      float cd = dot(-l, normalize(u_ldir[i].xyz));
      fall *= smoothstep(u_ldir[i].w, mix(u_ldir[i].w, 1.0, 0.3), cd);
    }
    light += u_lcol[i].rgb * fall * max(dot(n, l), 0.15);
  }
#endif
  c *= light;
#endif
#if FOG && VERTEX_LIGHT
  c = mix(c, u_fog_col, clamp(v_fog, 0.0, 1.0));
#elif FOG
  float f = clamp((distance(v_pos, u_eye) - u_fog.x) / (u_fog.y - u_fog.x), 0.0, 1.0);
  c = mix(c, u_fog_col, f);
#endif
  o_col = vec4(c, base.a);
})";

// The position goes through the same u_lightvp * u_model product as v_lpos in kSceneVs. The two
// must stay equal, because the scene compares its own depth with the one stored by this program.
const char* kDepthVs = R"(#version 330 core
layout(location=0) in vec3 a_pos; uniform mat4 u_model, u_lightvp;
void main() { gl_Position = u_lightvp * u_model * vec4(a_pos, 1.0); })";
// Nothing to output: the shadow framebuffer has no colour buffer, and the depth is written without
// the shader's help.
const char* kDepthFs = R"(#version 330 core
void main() {})";

const char* kSkyVs = R"(#version 330 core
out vec2 v_ndc;
void main() { vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0; v_ndc = p; gl_Position = vec4(p, 0.9999, 1.0); })";
// The sky: a gradient from the horizon's haze up to the sky colour, the sun's disc and glow where the
// sun shines from, drifting clouds (grey and closing in with a storm), and stars on a clear night.
// Built in variants like the scene's: the clouds come from four octaves of noise worked out per pixel
// (CLOUDS 2) or, at the lower quality levels, from the same noise baked once into a tiling texture
// (CLOUDS 1, one filtered read); the stars' hashing is left out of a daylight sky.
const char* kSkyFs = R"(
in vec2 v_ndc; uniform mat4 u_inv_viewproj; uniform vec3 u_eye; uniform vec3 u_sky; uniform vec3 u_horizon;
uniform sampler2D u_tex; uniform sampler2D u_clouds; uniform float u_light; uniform vec3 u_to_sun;
uniform float u_sun_on; uniform float u_night; uniform float u_cloud; uniform float u_storm; uniform float u_time;
out vec4 o_col;
float hash(vec2 p) { p = fract(p * vec2(123.34, 456.21)); p += dot(p, p + 45.32); return fract(p.x * p.y); }
#if CLOUDS == 2
float noise(vec2 p) {
  vec2 i = floor(p), f = fract(p); f = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1, 0)), f.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), f.x), f.y);
}
float clouds(vec2 p) { float v = 0.0, a = 0.5; for (int i = 0; i < 4; ++i) { v += a * noise(p); p *= 2.03; a *= 0.5; } return v; }
#else
float clouds(vec2 p) { return texture(u_clouds, p * CLOUD_TILE).r; }
#endif
void main() {
  vec4 w = u_inv_viewproj * vec4(v_ndc, 1.0, 1.0); vec3 d = normalize(w.xyz / w.w - u_eye);
  vec3 haze = u_horizon / max(u_light, 0.05);
#if SKY_TEX
  vec2 uv = vec2(atan(d.x, d.z) / 6.2831853 + 0.5, clamp(d.y, 0.0, 1.0));
  vec3 c = texture(u_tex, uv).rgb * u_sky;
#else
  vec3 c = mix(haze, u_sky, smoothstep(-0.02, 0.5, d.y));
#endif
  float up = smoothstep(0.0, 0.12, d.y);
  float cover = 0.0;
  if (d.y > 0.0) {
    vec2 p = d.xz / (d.y + 0.08) * 1.6 + vec2(u_time * 0.012, u_time * 0.004);
    float n = clouds(p);
    cover = smoothstep(1.0 - u_cloud - 0.1, 1.0 - u_cloud + 0.3, n) * up;
  }
  float sun = max(dot(d, normalize(u_to_sun)), 0.0) * u_sun_on;
  c += vec3(1.0, 0.85, 0.6) * (pow(sun, 12.0) * 0.22 + pow(sun, 400.0) * 0.5) * (1.0 - 0.7 * cover);
  vec3 cloud = mix(vec3(0.97, 0.97, 0.98), vec3(0.48, 0.5, 0.55), u_storm) * mix(1.0, 0.16, u_night);
  cloud += vec3(1.0, 0.9, 0.7) * pow(sun, 6.0) * 0.25;
  c = mix(c, cloud, cover * 0.92);
#if STARS
  if (d.y > 0.0) {
    vec3 q = d * 260.0; vec3 cell = floor(q);
    float h = hash(cell.xy + cell.z * 7.31);
    vec3 at = vec3(hash(cell.yz + 1.7), hash(cell.zx + 3.1), hash(cell.xy + 5.3)) * 0.6 + 0.2;
    float star = step(0.986, h) * smoothstep(0.28, 0.0, length(fract(q) - at));
    c += vec3(0.9, 0.92, 1.0) * star * (0.5 + 0.5 * hash(cell.zy)) * u_night * (1.0 - cover) * up * 1.6;
  }
#endif
  o_col = vec4(mix(c * u_light, u_horizon, smoothstep(0.08, -0.02, d.y)), 1.0);
})";

// The 3D scene drawn at a lower resolution goes onto the window as one textured triangle: the software
// renderer shades it on all its threads, where a stretching blit ran on one.
const char* kUpscaleVs = R"(#version 330 core
out vec2 v_uv;
void main() { vec2 p = vec2(gl_VertexID & 1, gl_VertexID >> 1); v_uv = p; gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); })";
const char* kUpscaleFs = R"(#version 330 core
in vec2 v_uv; uniform sampler2D u_scene; out vec4 o_col;
void main() { o_col = texture(u_scene, v_uv); })";

// There is no model matrix, so the vertices must already be in world coordinates. The input is
// three floats at location 0, the same layout that Renderer::create sets up for rain_vao.
const char* kLineVs = R"(#version 330 core
layout(location=0) in vec3 a_pos; uniform mat4 u_viewproj; void main() { gl_Position = u_viewproj * vec4(a_pos, 1.0); })";
const char* kLineFs = R"(#version 330 core
uniform vec4 u_color; out vec4 o_col; void main() { o_col = u_color; })";

// The compiler's log is appended to error, so the messages of several shaders can pile up in one
// string. A result of 0 means failure; otherwise the caller owns the shader and has to delete it.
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
    // Both stages are compiled before either result is tested, so error holds the messages of both
    // when both fail.
    GLuint v = compile(GL_VERTEX_SHADER, vs, error), f = compile(GL_FRAGMENT_SHADER, fs, error);
    if (!v || !f) return 0;
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // A shader that is still attached is only marked for deletion here and lives on until its
    // program is deleted, so the program stays usable.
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

} // namespace

// The variant's key picks the cached program, so two variants that should differ in their source
// must have different keys. The choices reach the shaders as 0 or 1 defines, or a tap count,
// tested with #if.
SceneProgram* RendererImpl::scene_program(const SceneVariant& v) {
    const int key = v.key();
    if (auto it = scene_programs.find(key); it != scene_programs.end())
        return it->second.id ? &it->second : nullptr;
    // GLSL wants #version ahead of everything else, which is why kSceneVs and kSceneFs carry none
    // of their own and the defines go in after it. Both stages get the same block, so their inputs
    // and outputs agree.
    std::string defines = "#version 330 core\n";
    // An unlit surface never calls shadow(), so its tap count is forced to 0 and the light-space
    // position is left out of both stages too.
    defines += "#define SHADOW_TAPS " + std::to_string(v.unlit ? 0 : v.shadow_taps) + "\n";
    defines += std::string("#define TEXTURED ") + (v.textured ? "1" : "0") + "\n";
    defines += std::string("#define UNLIT ") + (v.unlit ? "1" : "0") + "\n";
    defines += std::string("#define LAMPS ") + (v.lamps ? "1" : "0") + "\n";
    defines += std::string("#define FOG ") + (v.fog ? "1" : "0") + "\n";
    defines += std::string("#define VERTEX_LIGHT ") + (v.vertex_light ? "1" : "0") + "\n";
    const std::string vs = defines + kSceneVs, fs = defines + kSceneFs;
    std::string error;
    // The entry is made before the build, so a variant that fails stays in the map with id 0. The
    // lookup above then returns null for it at once, without compiling or logging again.
    SceneProgram& p = scene_programs[key];
    p.id = program(vs.c_str(), fs.c_str(), error);
    if (!p.id) {
        log_warning("render: scene shader variant " + std::to_string(key) + " did not build: " + error);
        return nullptr;
    }
    // A uniform that the variant leaves out, or that the GLSL compiler drops, gets location -1.
    // OpenGL ignores values set at -1, so the drawing code can set the same uniforms for every
    // variant.
    auto at = [&](const char* name) { return glGetUniformLocation(p.id, name); };
    p.u_model = at("u_model"), p.u_uv = at("u_uv"), p.u_color = at("u_color");
    p.u_viewproj = at("u_viewproj"), p.u_lightvp = at("u_lightvp");
    p.u_ambient = at("u_ambient"), p.u_sun_dir = at("u_sun_dir"), p.u_sun_col = at("u_sun_col");
    p.u_tex = at("u_tex"), p.u_shadow = at("u_shadow"), p.u_shadow_texel = at("u_shadow_texel");
    p.u_nlights = at("u_nlights"), p.u_lpos = at("u_lpos"), p.u_ldir = at("u_ldir"), p.u_lcol = at("u_lcol");
    p.u_eye = at("u_eye"), p.u_fog_col = at("u_fog_col"), p.u_fog = at("u_fog");
    return &p;
}

// Works as scene_program does, with a cache by key in which id 0 stands for a failed build. Only
// the fragment shader varies, and kSkyVs is complete as it is.
SkyProgram* RendererImpl::sky_program(const SkyVariant& v) {
    const int key = v.key();
    if (auto it = sky_programs.find(key); it != sky_programs.end()) return it->second.id ? &it->second : nullptr;
    std::string fs = "#version 330 core\n";
    fs += "#define CLOUDS " + std::to_string(v.fine_clouds ? 2 : 1) + "\n";
    // Turns sky units into texture coordinates, so that one repeat of the baked noise spans
    // kCloudPeriod units. to_string writes a decimal point, which makes it a float literal in
    // GLSL: a period of 8 would give 0.125000.
    fs += "#define CLOUD_TILE " + std::to_string(1.0f / kCloudPeriod) + "\n";
    fs += std::string("#define SKY_TEX ") + (v.textured ? "1" : "0") + "\n";
    fs += std::string("#define STARS ") + (v.stars ? "1" : "0") + "\n";
    fs += kSkyFs;
    std::string error;
    SkyProgram& p = sky_programs[key];
    p.id = program(kSkyVs, fs.c_str(), error);
    if (!p.id) {
        log_warning("render: sky shader variant " + std::to_string(key) + " did not build: " + error);
        return nullptr;
    }
    auto at = [&](const char* name) { return glGetUniformLocation(p.id, name); };
    p.u_inv_viewproj = at("u_inv_viewproj"), p.u_eye = at("u_eye"), p.u_sky = at("u_sky");
    p.u_horizon = at("u_horizon"), p.u_light = at("u_light"), p.u_to_sun = at("u_to_sun");
    p.u_sun_on = at("u_sun_on"), p.u_night = at("u_night"), p.u_cloud = at("u_cloud");
    p.u_storm = at("u_storm"), p.u_time = at("u_time");
    // Sampler units are stored in the program, so setting them once here is enough, but
    // glUniform1i acts on the program in use. The drawing code must bind the sky texture to unit 0
    // and the clouds to unit 2. Afterwards no program is in use, so a caller has to call
    // glUseProgram itself.
    glUseProgram(p.id);
    glUniform1i(at("u_tex"), 0);
    glUniform1i(at("u_clouds"), 2);
    glUseProgram(0);
    return &p;
}

// The sky's cloud noise baked once: the same four octaves of value noise the finest sky works out per
// pixel, on lattices that repeat every kCloudPeriod units so the texture tiles without a seam.
std::vector<std::uint8_t> cloud_noise_texels(int size) {
    // Gives a fixed value from 0 up to 1 for each lattice point. Subtracting the floor stands in
    // for GLSL's fract().
    auto hash = [](float x, float y) {
        // The same hash as the sky shader's, so both skies have the same kind of clouds.
        float px = x * 123.34f, py = y * 456.21f;
        px -= std::floor(px), py -= std::floor(py);
        float d = px * (px + 45.32f) + py * (py + 45.32f);
        px += d, py += d;
        float v = px * py;
        return v - std::floor(v);
    };
    std::vector<std::uint8_t> out(std::size_t(size) * std::size_t(size));
    for (int ty = 0; ty < size; ++ty)
        for (int tx = 0; tx < size; ++tx) {
            float v = 0, a = 0.5f;
            for (int octave = 0; octave < 4; ++octave) {
                // Each octave has twice the lattice cells of the one before: a base period of 8
                // would give 8, 16, 32 and 64. The shader scales by 2.03 instead, but here the
                // count must stay whole, or the edges of the texture would not meet.
                const int period = int(kCloudPeriod) << octave;
                // The half puts the sample at the texel's centre. It also keeps x below period, so
                // ix runs from 0 to period - 1.
                float x = (float(tx) + 0.5f) / float(size) * float(period);
                float y = (float(ty) + 0.5f) / float(size) * float(period);
                int ix = int(std::floor(x)), iy = int(std::floor(y));
                float fx = x - float(ix), fy = y - float(iy);
                fx = fx * fx * (3 - 2 * fx), fy = fy * fy * (3 - 2 * fy);
                // The modulo is what makes the picture tile: in the last cell i + 1 equals period
                // and reads column 0 again, so the right edge blends into the left one, and the
                // bottom into the top in the same way.
                auto at = [&](int i, int j) { return hash(float(i % period), float(j % period)); };
                float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * fx;
                float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * fx;
                v += a * (top + (bottom - top) * fy);
                a *= 0.5f;
            }
            // The weights 0.5, 0.25, 0.125 and 0.0625 add up to 0.9375, so the brightest texel
            // comes out near 239 and not 255. The added 0.5 rounds to the nearest value instead of
            // cutting down.
            out[std::size_t(ty) * std::size_t(size) + std::size_t(tx)] =
                std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    return out;
}

// Only the call that makes the texture leaves it bound, to whichever unit is active at that time.
// Callers must bind the returned id themselves.
GLuint RendererImpl::cloud_texture() {
    if (clouds) return clouds;
    constexpr int kSize = 256;
    std::vector<std::uint8_t> texels = cloud_noise_texels(kSize);
    glGenTextures(1, &clouds);
    glBindTexture(GL_TEXTURE_2D, clouds);
    // Rows are one byte a texel, and the smallest levels are 2 and 1 bytes wide. With OpenGL's
    // default alignment of 4 it would expect padding after such rows and read past the end of the
    // data.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kSize, kSize, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
    // The smaller levels are built here, as the other textures' are: glGenerateMipmap made the software
    // renderer compile a shader of its own at the first frame, most of the first drawing's time.
    Picture level;
    // half_size works on RGBA pictures, so the noise travels in the red channel, and each smaller
    // level is copied back to one byte a texel before its upload.
    level.width = level.height = kSize;
    level.rgba.resize(texels.size() * 4);
    for (std::size_t i = 0; i < texels.size(); ++i)
        level.rgba[i * 4] = texels[i];
    int depth = 0;
    // From 256 the sides go 128, 64 and so on down to 1, so depth ends at 8. It is the highest
    // level uploaded, and the number that GL_TEXTURE_MAX_LEVEL needs below.
    while (level.width > 1 || level.height > 1) {
        level = half_size(level);
        texels.resize(std::size_t(level.width) * std::size_t(level.height));
        for (std::size_t i = 0; i < texels.size(); ++i)
            texels[i] = level.rgba[i * 4];
        glTexImage2D(GL_TEXTURE_2D, ++depth, GL_R8, level.width, level.height, 0, GL_RED, GL_UNSIGNED_BYTE,
                     texels.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, depth);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return clouds;
}

// Opens program(), which is local to this file, to the passes kept elsewhere, such as the one for
// the world's texts. The caller owns the program it gets back.
GLuint build_program(const char* vs, const char* fs, std::string& error) {
    return program(vs, fs, error);
}

// The name decides the source: a "world:" chunk, a primitive, or otherwise a JSON model under
// content/models. The result is cached under the full name, and an entry whose count is 0 reads as
// "no such mesh". Callers must be ready for null.
const GpuMesh* RendererImpl::mesh(const std::string& name) {
    if (auto it = meshes.find(name); it != meshes.end()) return it->second.count ? &it->second : nullptr;
    MeshData data;
    const MeshData* source = &data;
    if (name.rfind("world:", 0) == 0) {
        // A generated place's chunk: "world:<place>/<chunk>/<layer>", from the place's .glb.
        std::string rest = name.substr(6);
        // For "world:town/3/road" rest is "town/3/road" and place is "town". A name without a
        // slash is taken whole as the place.
        std::string place = rest.substr(0, rest.find('/'));
        std::string error;
        // The place is marked before it is loaded, so a file that fails is not read again for each
        // of its chunks. error is filled at most on that first try, and later chunks of the same
        // place are recorded as missing without another log line.
        if (!world_places.count(place)) {
            world_places.insert(place);
            if (const std::vector<NamedMesh>* all = world_meshes(content, place, error))
                for (const auto& [n, d] : *all)
                    world_index["world:" + place + "/" + n] = &d;
        }
        auto it = world_index.find(name);
        if (it == world_index.end()) {
            if (!error.empty()) log_line("render: " + error);
            meshes[name] = GpuMesh{};
            return nullptr;
        }
        // Uploaded from the place's own copy, which the process keeps.
        source = it->second;
    } else if (is_primitive(name)) {
        data = make_primitive(name);
    } else {
        std::string path = content + "/models/" + name + ".json";
        std::string error;
        Json doc = read_json_file(path, error);
        std::optional<MeshData> model;
        if (!doc.is_discarded()) try {
                model = parse_model(doc, error);
            } catch (const std::exception& e) {
                // A value of the wrong type or out of range deep in the file: the file is refused, not the
                // game.
                model.reset();
                error = e.what();
            }
        // A box takes the model's place and is cached under the model's name, so the object still
        // shows in the scene and the warning comes once.
        if (!model) {
            log_warning("render: model " + path + ": " + error + "; drawn as a box");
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
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(source->vertices.size() * sizeof(MeshVertex)),
                 source->vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g.ibo);
    // The index buffer's binding is part of the vertex array's state, so it has to be bound while
    // g.vao is. A draw then needs only the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    // The 4 is the size of one index, so the indices must stay 32 bits wide and be drawn as
    // GL_UNSIGNED_INT.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(source->indices.size() * 4), source->indices.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = sizeof(MeshVertex);
    // Locations 0 to 3 are position, normal, texture coordinates and colour, as kSceneVs declares
    // them. The offsets come from MeshVertex itself, so its fields may move, but each must keep
    // its type and its number of floats.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, px));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, nx));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, u));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, r));
    glBindVertexArray(0);
    g.count = GLsizei(source->indices.size());
    // A sphere round the bounding box, in the mesh's own space before any model matrix. A box from
    // (-1, -1, -1) to (1, 1, 1) gets its centre at 0 and a radius of half its diagonal, about
    // 1.73.
    g.centre = (source->bounds_min + source->bounds_max) * 0.5f;
    g.radius = (source->bounds_max - source->bounds_min).length() * 0.5f;
    // The pointer handed out must be to the copy in the map, since g ends with this call.
    auto& slot = meshes[name] = g;
    return &slot;
}

// The path alone is the key, so the first request for a file settles whether it has smaller
// levels, and a later call with another value for mipmapped gets the same texture. A file that
// cannot be loaded gives null each time but is logged once.
const Texture* RendererImpl::texture(const std::string& path, bool mipmapped) {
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
        // Interface sprites are drawn near their own size, so they need no smaller copies; building the
        // chain for every sprite of the first screen was a large share of the launch. The ground's and
        // the road's chains are built here rather than by glGenerateMipmap: the software renderer
        // compiled a shader of its own for that, some 60 ms a texture at the first frame.
        if (mipmapped) {
            int level = 0;
            // Goes on while either side is above 1, so a long narrow picture gets levels until its
            // longer side is down to one texel as well.
            for (Picture m = pic; m.width > 1 || m.height > 1;) {
                m = half_size(m);
                glTexImage2D(GL_TEXTURE_2D, ++level, GL_RGBA8, m.width, m.height, 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, m.rgba.data());
            }
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level);
        }
        // The filter has to follow mipmapped: a texture with a mipmap filter but only level 0 is
        // incomplete, and sampling it gives black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Repeating lets texture coordinates run past 1, as they do when a material's tiling is
        // above 1.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    } else {
        log_warning("render: " + error + "; drawn in plain colour");
    }
    auto& slot = textures[path] = t;
    return t.id ? &slot : nullptr;
}

// Does nothing while the size stays the same. On a change the same framebuffer and texture names
// are kept and only the storage is replaced, which discards the depths drawn before.
void RendererImpl::ensure_shadow(int size) {
    if (shadow_size == size) return;
    if (!shadow_fbo) glGenFramebuffers(1, &shadow_fbo);
    if (!shadow_tex) glGenTextures(1, &shadow_tex);
    glBindTexture(GL_TEXTURE_2D, shadow_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                 nullptr);
    // With the depth compare set below, linear filtering blends the results of four compares, not
    // four depths. The taps in kSceneFs count on this for their soft edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // sampler2DShadow needs the compare mode. A point is lit when its depth is at most the stored
    // one: with 0.400 stored, a point at 0.401 less the shader's 0.0015 gives 0.3995 and is lit,
    // while one at 0.410 gives 0.4085 and is in shadow.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_tex, 0);
    // There is no colour attachment, and in OpenGL 3.3 the framebuffer is incomplete unless its
    // draw and read buffers are switched off.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    // Whoever calls this must bind its target afterwards, as a rebuild leaves the window's
    // framebuffer bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    shadow_size = size;
}

// Keeps one colour texture, which the upscaling pass can sample, and a depth renderbuffer, which
// cannot be sampled but is enough for depth testing. A change of size replaces the storage under
// the same names, and as in ensure_shadow it ends with the window's framebuffer bound.
void RendererImpl::ensure_offscreen(int w, int h) {
    if (off_w == w && off_h == h) return;
    if (!offscreen_fbo) {
        glGenFramebuffers(1, &offscreen_fbo);
        glGenTextures(1, &offscreen_tex);
        glGenRenderbuffers(1, &offscreen_depth);
    }
    glBindTexture(GL_TEXTURE_2D, offscreen_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping stops the linear filter from mixing in the opposite edge along the picture's
    // border.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindRenderbuffer(GL_RENDERBUFFER, offscreen_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, offscreen_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, offscreen_tex, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, offscreen_depth);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    off_w = w, off_h = h;
}

Renderer::Renderer() : impl_(std::make_unique<RendererImpl>()) {}
// Also runs when create gives up halfway, so some names may still be 0. OpenGL ignores 0 in these
// calls, which covers the cached entries of failed textures and shader variants as well.
Renderer::~Renderer() {
    auto& r = *impl_;
    for (auto& [k, m] : r.meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    for (auto& [k, t] : r.textures)
        glDeleteTextures(1, &t.id);
    for (auto& [k, t] : r.picture_textures)
        glDeleteTextures(1, &t.id);
    for (GLuint p : {r.depth, r.line, r.upscale})
        glDeleteProgram(p);
    for (auto& [k, p] : r.sky_programs)
        glDeleteProgram(p.id);
    if (r.clouds) glDeleteTextures(1, &r.clouds);
    if (r.offscreen_fbo) {
        glDeleteFramebuffers(1, &r.offscreen_fbo);
        glDeleteTextures(1, &r.offscreen_tex);
        glDeleteRenderbuffers(1, &r.offscreen_depth);
    }
    for (auto& [k, p] : r.scene_programs)
        glDeleteProgram(p.id);
}

// Shader failures are fatal and give null with error set, while trouble with the materials is only
// logged. The scene and sky builders write their compile messages to the log themselves, so after
// a failure there the details are in the log and not in error.
std::unique_ptr<Renderer> Renderer::create(const std::string& content_dir, std::string& error) {
    std::unique_ptr<Renderer> out(new Renderer());
    auto& r = *out->impl_;
    r.content = content_dir;
    r.depth = program(kDepthVs, kDepthFs, error);
    r.line = program(kLineVs, kLineFs, error);
    r.upscale = program(kUpscaleVs, kUpscaleFs, error);
    // The richest scene variant proves the scene shader builds; the others are made when first drawn.
    SceneVariant richest;
    richest.shadow_taps = 4, richest.textured = richest.lamps = richest.fog = true;
    SkyVariant richest_sky;
    richest_sky.fine_clouds = richest_sky.stars = richest_sky.textured = true;
    if (!r.depth || !r.line || !r.upscale || !r.scene_program(richest) || !r.sky_program(richest_sky)) {
        error = "shader build failed: " + error;
        return nullptr;
    }
    r.depth_model = glGetUniformLocation(r.depth, "u_model");
    r.depth_lightvp = glGetUniformLocation(r.depth, "u_lightvp");
    r.line_viewproj = glGetUniformLocation(r.line, "u_viewproj");
    r.line_color = glGetUniformLocation(r.line, "u_color");
    // The sky's vertex array stays empty because kSkyVs works from gl_VertexID, but a core profile
    // still wants one bound for a draw.
    glGenVertexArrays(1, &r.sky_vao);
    glGenVertexArrays(1, &r.rain_vao);
    glGenBuffers(1, &r.rain_vbo);
    glBindVertexArray(r.rain_vao);
    // glVertexAttribPointer records the buffer bound at that moment, so rain_vbo must be bound
    // first. Its stride of 12 bytes is three floats, and its data has to be uploaded before a
    // draw.
    glBindBuffer(GL_ARRAY_BUFFER, r.rain_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glBindVertexArray(0);

    if (std::ifstream probe(content_dir + "/materials.json"); probe) {
        // This error hides the parameter of the same name, so a fault in the materials stays out
        // of what the caller sees.
        std::string error;
        Json doc = read_json_file(content_dir + "/materials.json", error);
        std::vector<std::string> errors;
        if (doc.is_discarded())
            errors.push_back("materials.json: " + error + "; materials draw as plain colours");
        // The parser checks types itself, but an exception from the JSON library must not stop the
        // start. The table is then emptied, so that no half-filled set is used.
        try {
            for (auto& [name, m] : parse_materials(doc, errors))
                r.materials[name] = m;
        } catch (const std::exception& e) {
            r.materials.clear();
            errors.push_back("materials.json: " + std::string(e.what()) +
                             "; materials draw as plain colours");
        }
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
// Replaces the whole list, so each call must pass every light that is wanted, and an empty list
// removes them.
void Renderer::set_frame_lights(std::vector<FrameLight> lights) {
    impl_->frame_lights = std::move(lights);
}
// The pointer is stored as it is and not owned. The caller must clear or replace it with another
// call before the object goes away.
void Renderer::set_hidden_object(const Object* object) {
    impl_->hidden = object;
}
// Not owned either, so the font must outlive its use here. Null switches the world's texts off,
// and pass_world_text sets it to null itself when its shader fails to build, so setting a font
// again leads to another try.
void Renderer::set_world_font(const WorldFont* font) {
    impl_->world_font = font;
}

// The name goes without folder or ending: "menu/ok" reads content/sprites/menu/ok.png. Both w and
// h may be null, and a sprite that cannot be loaded gives 0 for the sizes and the id. The texture
// stays owned by the renderer.
unsigned Renderer::sprite_texture(const std::string& name, int* w, int* h) {
    const Texture* t = impl_->texture(impl_->content + "/sprites/" + name + ".png", false);
    if (w) *w = t ? t->w : 0;
    if (h) *h = t ? t->h : 0;
    return t ? t->id : 0;
}

// The cache goes by the picture's address and never compares pixels, so a picture changed in place
// keeps its old texture, and new contents need a new Picture. Its rgba must hold width × height ×
// 4 bytes, as that is what the upload reads.
unsigned Renderer::picture_texture(const std::shared_ptr<const Picture>& picture) {
    auto& cache = impl_->picture_textures;
    if (!picture || picture->width <= 0 || picture->height <= 0) return 0;
    // Pictures that are gone give their textures back (their address may be reused by a new one).
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->second.picture.expired()) {
            glDeleteTextures(1, &it->second.id);
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
    // This lookup must come after the sweep above, or a new picture at a reused address would be
    // given the old one's texture.
    if (auto it = cache.find(picture.get()); it != cache.end()) return it->second.id;
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture->width, picture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture->rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The entry only watches the picture without keeping it alive, which is what lets expired()
    // turn true in a later call.
    cache[picture.get()] = {picture, id};
    return id;
}

// Reads the window's back buffer, so it has to be called after drawing and before the buffers are
// swapped, since a swap leaves the back buffer's contents undefined. The result has its top row
// first, as save_png passes it on.
bool Renderer::read_pixels(int w, int h, std::vector<std::uint8_t>& rgba) const {
    if (w <= 0 || h <= 0) return false;
    rgba.assign(std::size_t(w) * std::size_t(h) * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // OpenGL's rows start at the bottom; pictures start at the top.
    std::vector<std::uint8_t> row(std::size_t(w) * 4);
    // Swaps rows from the outside in and stops at the middle: with h = 5, rows 0 and 4 and rows 1
    // and 3 change places, and row 2 stays.
    for (int y = 0; y < h / 2; ++y) {
        auto* a = rgba.data() + std::size_t(y) * w * 4;
        auto* b = rgba.data() + std::size_t(h - 1 - y) * w * 4;
        std::copy(a, a + w * 4, row.data());
        std::copy(b, b + w * 4, a);
        std::copy(row.begin(), row.end(), b);
    }
    // Blending can leave any alpha in the window's buffer, and a saved picture would then be
    // partly see-through, so each pixel is made opaque.
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    return glGetError() == GL_NO_ERROR;
}
} // namespace eng
