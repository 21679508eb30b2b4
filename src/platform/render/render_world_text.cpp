// The scene's own texts (number plates), drawn after the opaque scene with its depth, so a plate behind
// a wall or on the far side of its car is hidden as the car's body is, and lit and fogged like the
// face it is written on.
#include <algorithm>

#include "platform/base/log.h"
#include "platform/core/world.h"
#include "platform/render/renderer_impl.h"
#include "platform/render/world_text.h"

namespace eng {

namespace {

// Texts further than this are a few pixels high: not drawn.
constexpr float kWorldTextDistance = 60; // m

const char* kTextVs = R"(#version 330 core
layout(location=0) in vec3 a_pos; layout(location=1) in vec2 a_uv;
uniform mat4 u_viewproj; out vec2 v_uv; out vec3 v_pos;
void main() { v_uv = a_uv; v_pos = a_pos; gl_Position = u_viewproj * vec4(a_pos, 1.0); })";
const char* kTextFs = R"(#version 330 core
in vec2 v_uv; in vec3 v_pos; uniform sampler2D u_tex; uniform vec4 u_color; uniform float u_light;
uniform vec3 u_eye; uniform vec3 u_fog_col; uniform vec2 u_fog; out vec4 o_col;
void main() {
  float a = texture(u_tex, v_uv).a * u_color.a;
  if (a < 0.02) discard;
  vec3 c = u_color.rgb * u_light;
  if (u_fog.y > 0.0) c = mix(c, u_fog_col, clamp((distance(v_pos, u_eye) - u_fog.x) / (u_fog.y - u_fog.x), 0.0, 1.0));
  o_col = vec4(c, a);
})";

} // namespace

void RendererImpl::pass_world_text(World& world, FrameView& f, const Object* hidden_now) {
    if (!world_font || !world_font->texture()) return;
    std::vector<WorldTextQuad> quads = world_text_quads(world, *world_font, hidden_now);
    const float far = std::min(kWorldTextDistance, f.draw_far);
    quads.erase(std::remove_if(quads.begin(), quads.end(),
                               [&](const WorldTextQuad& q) {
                                   // Only the readable side: seen from behind, the face hides it.
                                   Vec3 n = cross(q.corner[1] - q.corner[0], q.corner[3] - q.corner[0]);
                                   return distance(q.corner[0], f.eye) > far || dot(n, f.eye - q.corner[0]) <= 0;
                               }),
                quads.end());
    if (quads.empty()) return;
    if (!text_prog) {
        std::string error;
        text_prog = build_program(kTextVs, kTextFs, error);
        if (!text_prog) {
            log_line("render: the scene's texts are not drawn: " + error);
            world_font = nullptr;
            return;
        }
        glGenVertexArrays(1, &text_vao);
        glGenBuffers(1, &text_vbo);
        glBindVertexArray(text_vao);
        glBindBuffer(GL_ARRAY_BUFFER, text_vbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    }
    glUseProgram(text_prog);
    if (text_color < 0) text_color = glGetUniformLocation(text_prog, "u_color"); // set once a draw
    glUniformMatrix4fv(glGetUniformLocation(text_prog, "u_viewproj"), 1, GL_FALSE, f.viewproj.m);
    glUniform1i(glGetUniformLocation(text_prog, "u_tex"), 0);
    glUniform3f(glGetUniformLocation(text_prog, "u_eye"), f.eye.x, f.eye.y, f.eye.z);
    glUniform3f(glGetUniformLocation(text_prog, "u_fog_col"), f.fog.r, f.fog.g, f.fog.b);
    glUniform2f(glGetUniformLocation(text_prog, "u_fog"), f.draw_far * 0.35f,
                f.settings && f.settings->fog ? f.draw_far : 0.0f);
    // Ink on a plate takes the light of the scene, a little, so it does not glow at night.
    glUniform1f(glGetUniformLocation(text_prog, "u_light"), 1 - 0.5f * f.night);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, GLuint(world_font->texture()));
    glBindVertexArray(text_vao);
    glBindBuffer(GL_ARRAY_BUFFER, text_vbo);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -2);
    std::vector<float> v;
    // Quads of one colour go in one draw: a plate's name is one call.
    for (std::size_t i = 0; i < quads.size();) {
        const Color c = quads[i].color;
        v.clear();
        for (; i < quads.size() && quads[i].color.r == c.r && quads[i].color.g == c.g && quads[i].color.b == c.b &&
               quads[i].color.a == c.a;
             ++i) {
            const WorldTextQuad& q = quads[i];
            for (int k : {0, 1, 2, 0, 2, 3})
                v.insert(v.end(), {q.corner[k].x, q.corner[k].y, q.corner[k].z, q.uv[k].x, q.uv[k].y});
        }
        glUniform4f(text_color, c.r, c.g, c.b, c.a);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(v.size() / 5));
        ++stats.draw_calls;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

} // namespace eng
