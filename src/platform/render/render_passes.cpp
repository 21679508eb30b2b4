// One frame of the 3D scene, pass by pass: camera, lights, culling, shadow, opaque scene, sky, weather,
// then the scaled picture onto the window. The interface is drawn over it by the front end.
#include <algorithm>
#include <cmath>

#include "platform/core/world.h"
#include "platform/render/renderer_impl.h"
#include "platform/traffic/traffic_system.h"

namespace eng {

namespace {

constexpr float kFogStartFraction = 0.35f; // fog begins at this share of the draw distance
constexpr float kRainBox = 18;             // m: half size of the box of rain around the camera
constexpr float kRainStreak = 0.7f;        // m: length of one drop's streak
constexpr float kMinDrawDistance = 20;     // m: never closer than this, whatever the quality level
constexpr float kTinyPixels = 1.5f;        // an object whose radius would cover fewer pixels is left out
// Triangles wind clockwise seen from outside in the left-handed world; the projection mirrors that to
// counter-clockwise on screen.
constexpr GLenum kFrontFace = GL_CCW;
constexpr Color kDefaultSky{0.45f, 0.65f, 0.92f, 1}; // a clear day when the scene names no sky
// A sky this dark (luma) is night with its stars; this bright, day. In between it dims.
constexpr float kNightLuma = 0.1f, kDayLuma = 0.3f;
constexpr float kFairCloud = 0.3f; // share of a fair sky under cloud; a storm adds to it
constexpr float kMaxCloud = 0.95f;

// Scale of an object in the world: the product of its own and its parents' scales (exact without skew,
// which scene files do not make).
Vec3 world_scale(const Object& o) {
    Vec3 s = o.local_scale();
    for (const Object* p = o.parent(); p; p = p->parent())
        s = scale(s, p->local_scale());
    return s;
}

} // namespace

WeatherMix mix_weather(const World& world) {
    WeatherMix m;
    for (Weather* w : world.find_components<Weather>()) {
        m.storm = std::max(m.storm, clamp01(w->storm));
        if (!w->rain) continue;
        if (!m.rain) m.fall_speed = w->fall_speed;
        m.rain = true;
        m.drops += std::max(0, w->drops);
    }
    return m;
}

SceneProgram* RendererImpl::use_scene_program(const SceneVariant& v) {
    SceneProgram* p = scene_program(v);
    if (!p) return nullptr;
    glUseProgram(p->id);
    if (p->frame != frame_number) {
        p->frame = frame_number;
        p->lamps = ~0u; // none given yet this frame
        const SceneFrame& f = scene_frame;
        glUniformMatrix4fv(p->u_viewproj, 1, GL_FALSE, f.viewproj.m);
        glUniformMatrix4fv(p->u_lightvp, 1, GL_FALSE, f.lightvp.m);
        glUniform3f(p->u_ambient, f.ambient.x, f.ambient.y, f.ambient.z);
        glUniform3f(p->u_sun_dir, f.sun_dir.x, f.sun_dir.y, f.sun_dir.z);
        glUniform3f(p->u_sun_col, f.sun_col.x, f.sun_col.y, f.sun_col.z);
        glUniform1i(p->u_tex, 0);
        glUniform1i(p->u_shadow, 1);
        glUniform1f(p->u_shadow_texel, f.shadow_texel);
        glUniform3f(p->u_eye, f.eye.x, f.eye.y, f.eye.z);
        glUniform3f(p->u_fog_col, f.fog_col.x, f.fog_col.y, f.fog_col.z);
        glUniform2f(p->u_fog, f.fog.x, f.fog.y);
    }
    return p;
}

// The frame's lamps whose reach touches a sphere, a bit each: the shader loops over a draw's own lamps
// only, and a draw no lamp reaches takes the variant without them. A lamp adds nothing past its range,
// so the picture is the same as with every lamp of the frame.
unsigned RendererImpl::lamps_reaching(Vec3 centre, float radius) const {
    unsigned mask = 0;
    const SceneFrame& f = scene_frame;
    for (int i = 0; i < f.nlights; ++i) {
        Vec3 p{f.lpos[i * 4], f.lpos[i * 4 + 1], f.lpos[i * 4 + 2]};
        if (distance(p, centre) < radius + f.lpos[i * 4 + 3]) mask |= 1u << i;
    }
    return mask;
}

void RendererImpl::give_lamps(SceneProgram& p, unsigned mask) {
    if (p.lamps == mask) return;
    p.lamps = mask;
    const SceneFrame& f = scene_frame;
    float pos[kMaxLocalLights * 4], dir[kMaxLocalLights * 4], col[kMaxLocalLights * 4];
    int n = 0;
    for (int i = 0; i < f.nlights; ++i) {
        if (!(mask & (1u << i))) continue;
        std::copy_n(f.lpos + i * 4, 4, pos + n * 4);
        std::copy_n(f.ldir + i * 4, 4, dir + n * 4);
        std::copy_n(f.lcol + i * 4, 4, col + n * 4);
        ++n;
    }
    glUniform1i(p.u_nlights, GLint(n));
    if (n == 0) return;
    glUniform4fv(p.u_lpos, n, pos);
    glUniform4fv(p.u_ldir, n, dir);
    glUniform4fv(p.u_lcol, n, col);
}

void RendererImpl::draw_items() {
    SceneProgram* bound = nullptr;
    int bound_key = -1;
    const Texture* bound_tex = nullptr;
    for (auto& it : items) {
        SceneVariant v = scene_frame.base;
        v.textured = it.texture != nullptr;
        v.unlit = it.material && it.material->unlit;
        const unsigned lamps = v.unlit ? 0 : lamps_reaching(it.centre, it.radius);
        v.lamps = lamps != 0;
        if (v.unlit) v.shadow_taps = 0, v.vertex_light = false;
        if (v.key() != bound_key) {
            bound = use_scene_program(v);
            bound_key = v.key();
        }
        if (!bound) continue;
        if (v.lamps) give_lamps(*bound, lamps);
        glUniformMatrix4fv(bound->u_model, 1, GL_FALSE, it.model.m);
        glUniform4f(bound->u_uv, it.uv_scale.x, it.uv_scale.y, it.uv_offset.x, it.uv_offset.y);
        Color c = it.color;
        if (it.material)
            c = {c.r * it.material->color.r, c.g * it.material->color.g, c.b * it.material->color.b,
                 c.a * it.material->color.a};
        glUniform4f(bound->u_color, c.r, c.g, c.b, c.a);
        if (it.texture && it.texture != bound_tex) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, it.texture->id);
            bound_tex = it.texture;
        }
        bool blend = c.a < 0.999f;
        if (blend) glEnable(GL_BLEND);
        glBindVertexArray(it.mesh->vao);
        glDrawElements(GL_TRIANGLES, it.mesh->count, GL_UNSIGNED_INT, nullptr);
        if (blend) glDisable(GL_BLEND);
        ++stats.draw_calls;
        stats.triangles += it.mesh->count / 3;
    }
}

void RendererImpl::draw_rain(const WeatherMix& w, float fraction, Vec3 eye, const Mat4& viewproj, float dt,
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
    glUniformMatrix4fv(line_viewproj, 1, GL_FALSE, viewproj.m);
    glUniform4f(line_color, 0.8f * light, 0.85f * light, 0.95f * light, 0.6f);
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
    const Object* hidden_now = r.hidden; // the opaque pass lets it go
    FrameView f = r.pass_camera(world, width, height);
    r.pass_lights(world, f);
    r.pass_culling(world, f);
    r.pass_shadow(world, f);
    r.pass_opaque(f);
    r.pass_world_text(world, f, hidden_now);
    r.pass_sky(f);
    r.pass_weather(f, dt);
    r.sky_clock += dt;
    r.pass_present(f);
}

// The camera: enabled and active, highest depth wins.
FrameView RendererImpl::pass_camera(World& world, int width, int height) {
    FrameView f;
    f.width = width, f.height = height;
    f.q = quality_profile(world.quality().level);
    f.settings = &world.render_settings();
    Camera* cam = nullptr;
    for (Camera* c : world.find_components<Camera>())
        if (c->enabled() && (!cam || c->depth >= cam->depth)) cam = c;
    f.weather = mix_weather(world);
    f.light_scale = 1 - 0.6f * f.weather.storm;

    float fov = 60, near_m = 0.3f, far_m = 1000;
    if (cam) {
        f.eye = cam->object().position();
        f.eye_rot = cam->object().rotation();
        fov = cam->field_of_view, near_m = cam->near_clip, far_m = cam->far_clip;
    }
    f.draw_far = std::max(kMinDrawDistance, far_m * f.q.draw_distance);
    near_m = std::clamp(near_m, 0.01f, f.draw_far * 0.5f);

    f.sw = std::max(1, int(float(width) * f.q.resolution_scale));
    f.sh = std::max(1, int(float(height) * f.q.resolution_scale));
    f.scaled = f.sw != width || f.sh != height;
    Mat4 proj = Mat4::perspective(fov, float(width) / float(height), near_m, f.draw_far);
    f.proj_scale = proj.at(1, 1) * 0.5f; // screen heights per unit of radius over distance
    Mat4 view = Mat4::view(f.eye, f.eye_rot);
    f.viewproj = proj * view;
    return f;
}

// The strongest directional light is the sun; point and spot lights up to what the shader takes.
void RendererImpl::pass_lights(World& world, FrameView& f) {
    for (Light* l : world.find_components<Light>()) {
        if (!l->enabled()) continue;
        if (l->kind == Light::Directional) {
            if (!f.sun || l->intensity > f.sun->intensity) f.sun = l;
        } else if (int(f.locals.size()) < kMaxLocalLights) {
            f.locals.push_back(l);
        }
    }
    stats.lights = int(f.locals.size()) + (f.sun ? 1 : 0);
    f.sun_dir = f.sun ? f.sun->object().forward() : Vec3{0.3f, -1, 0.2f}.normalized();
    f.shadows = f.sun && f.sun->shadows && world.quality().shadows && f.q.shadow_map > 0;
    if (f.shadows) {
        // The sun's box: the shadow range ahead of the eye, seen from far up the sun's rays.
        Vec3 centre = f.eye + f.eye_rot * Vec3{0, 0, f.q.shadow_range * 0.5f};
        Quat lrot =
            Quat::look_rotation(f.sun_dir, std::fabs(f.sun_dir.y) > 0.99f ? Vec3::forward() : Vec3::up());
        f.lightvp = Mat4::orthographic(f.q.shadow_range, f.q.shadow_range, 0.5f, 600) *
                    Mat4::view(centre - f.sun_dir * 300, lrot);
    }
}

// What to draw: within the draw distance and inside the view (road traffic only within the quality
// level's traffic distance), and, for the shadow map, what casts into the sun's box — which includes
// things out of view whose shadows fall into it.
void RendererImpl::pass_culling(World& world, FrameView& f) {
    items.clear();
    casters.clear();
    const Frustum view = Frustum::from(f.viewproj);
    const Frustum sun_box = Frustum::from(f.lightvp);
    const float px_per_rad = float(f.sh) * f.proj_scale;
    std::vector<const Object*> far_traffic;
    for (TrafficCar* t : world.find_components<TrafficCar>())
        if (distance(t->object().position(), f.eye) > f.q.traffic_distance)
            far_traffic.push_back(&t->object());
    for (MeshRenderer* m : world.find_components<MeshRenderer>()) {
        if (!m->enabled()) continue;
        const GpuMesh* g = mesh(m->mesh);
        if (!g) continue;
        Object& o = m->object();
        if (hidden || !far_traffic.empty()) {
            bool own = false, far = false;
            for (const Object* p = &o; p && !own && !far; p = p->parent()) {
                own = p == hidden;
                far = std::find(far_traffic.begin(), far_traffic.end(), p) != far_traffic.end();
            }
            if (far) ++stats.culled;
            if (own || far) continue;
        }
        Vec3 s = world_scale(o);
        Mat4 model = Mat4::trs(o.position(), o.rotation(), s);
        Vec3 c = model.transform_point(g->centre);
        float radius = g->radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
        float d = distance(c, f.eye);
        bool seen = d - radius <= f.draw_far && view.sees(c, radius);
        // Far enough that it would cover less than a pixel or two: not worth its triangles.
        if (seen && d > radius && radius / (d - radius) * px_per_rad < kTinyPixels) seen = false;
        bool casts = f.shadows && m->cast_shadows && sun_box.sees(c, radius);
        if (!seen && !casts) {
            ++stats.culled;
            continue;
        }
        const Material* mat = m->material.empty() ? nullptr : material(m->material.name);
        Vec2 tiling = mat ? mat->tiling : Vec2{1, 1};
        const Texture* tex =
            mat && !mat->texture.empty() ? texture(content + "/textures/" + mat->texture) : nullptr;
        DrawItem item{g,
                      model,
                      m->color,
                      mat,
                      tex,
                      {m->texture_scale.x * tiling.x, m->texture_scale.y * tiling.y},
                      m->texture_offset,
                      m->cast_shadows,
                      d,
                      c,
                      radius};
        if (casts && !item.translucent() && !(mat && mat->unlit)) casters.push_back(item);
        if (seen)
            items.push_back(item);
        else
            ++stats.culled;
    }
    // Opaque front to back (cheap on a software renderer), see-through ones last, back to front.
    std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        bool ta = a.translucent(), tb = b.translucent();
        if (ta != tb) return tb;
        return ta ? a.depth > b.depth : a.depth < b.depth;
    });
}

// The depth of every shadow caster seen from the sun, into the shadow map.
void RendererImpl::pass_shadow(World&, FrameView& f) {
    glEnable(GL_DEPTH_TEST);
    // Back faces are skipped: half the work on a software renderer, and a cockpit camera inside the
    // car's body sees out through it.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(kFrontFace);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (f.shadows) {
        ensure_shadow(f.q.shadow_map);
        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
        glViewport(0, 0, f.q.shadow_map, f.q.shadow_map);
        glClear(GL_DEPTH_BUFFER_BIT);
        glUseProgram(depth);
        glUniformMatrix4fv(depth_lightvp, 1, GL_FALSE, f.lightvp.m);
        const GLint u_model = depth_model;
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(2, 4);
        for (auto& it : casters) {
            glUniformMatrix4fv(u_model, 1, GL_FALSE, it.model.m);
            glBindVertexArray(it.mesh->vao);
            glDrawElements(GL_TRIANGLES, it.mesh->count, GL_UNSIGNED_INT, nullptr);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        stats.shadows = true;
        stats.shadow_casters = int(casters.size());
    }
}

// The scene: opaque items front to back, then the see-through ones.
void RendererImpl::pass_opaque(FrameView& f) {
    if (f.scaled) {
        ensure_offscreen(f.sw, f.sh);
        glBindFramebuffer(GL_FRAMEBUFFER, offscreen_fbo);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    glViewport(0, 0, f.sw, f.sh);
    // The horizon and the fog take the sky's brightness, so a night sky does not sit on a daylight haze.
    const RenderSettings& rs = *f.settings;
    f.sky = rs.skybox.empty() ? nullptr : material(rs.skybox);
    f.sky_colour = f.sky ? f.sky->color : kDefaultSky;
    auto luma = [](Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; };
    float haze = std::clamp(luma(f.sky_colour) / luma(kDefaultSky), 0.0f, 1.0f) * f.light_scale;
    f.night = 1 - std::clamp((luma(f.sky_colour) - kNightLuma) / (kDayLuma - kNightLuma), 0.0f, 1.0f);
    f.fog = Color{rs.fog_color.r * haze, rs.fog_color.g * haze, rs.fog_color.b * haze, 1};
    glClearColor(f.fog.r, f.fog.g, f.fog.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    ++frame_number;
    SceneFrame& sf = scene_frame;
    sf = SceneFrame{};
    sf.viewproj = f.viewproj;
    sf.lightvp = f.lightvp;
    Color amb = rs.ambient;
    sf.ambient = {amb.r * f.light_scale, amb.g * f.light_scale, amb.b * f.light_scale};
    sf.sun_dir = f.sun_dir;
    Color sunc = f.sun ? f.sun->color : Color::black();
    float si = f.sun ? f.sun->intensity * f.light_scale : 0;
    sf.sun_col = {sunc.r * si, sunc.g * si, sunc.b * si};
    sf.shadow_texel = f.shadows ? 1.0f / float(f.q.shadow_map) : 0;
    sf.base.shadow_taps = f.shadows ? f.q.shadow_taps : 0;
    if (f.shadows) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadow_tex);
        glActiveTexture(GL_TEXTURE0);
    }
    float* lpos = sf.lpos;
    float* ldir = sf.ldir;
    float* lcol = sf.lcol;
    for (std::size_t i = 0; i < f.locals.size(); ++i) {
        Light* l = f.locals[i];
        Vec3 p = l->object().position(), fw = l->object().forward();
        lpos[i * 4] = p.x, lpos[i * 4 + 1] = p.y, lpos[i * 4 + 2] = p.z,
                 lpos[i * 4 + 3] = std::max(0.1f, l->range);
        ldir[i * 4] = fw.x, ldir[i * 4 + 1] = fw.y, ldir[i * 4 + 2] = fw.z;
        ldir[i * 4 + 3] = l->kind == Light::Spot ? std::cos(l->spot_angle * 0.5f * 3.14159265f / 180) : -2.0f;
        lcol[i * 4] = l->color.r * l->intensity, lcol[i * 4 + 1] = l->color.g * l->intensity,
                 lcol[i * 4 + 2] = l->color.b * l->intensity;
    }
    int nlights = int(f.locals.size());
    for (const FrameLight& l : frame_lights) {
        if (nlights >= kMaxLocalLights) break;
        int i = nlights++;
        Vec3 fw = l.direction.normalized();
        lpos[i * 4] = l.position.x, lpos[i * 4 + 1] = l.position.y, lpos[i * 4 + 2] = l.position.z;
        lpos[i * 4 + 3] = std::max(0.1f, l.range);
        ldir[i * 4] = fw.x, ldir[i * 4 + 1] = fw.y, ldir[i * 4 + 2] = fw.z;
        ldir[i * 4 + 3] = l.spot_angle > 0 ? std::cos(l.spot_angle * 0.5f * 3.14159265f / 180) : -2.0f;
        lcol[i * 4] = l.color.r * l.intensity, lcol[i * 4 + 1] = l.color.g * l.intensity,
                 lcol[i * 4 + 2] = l.color.b * l.intensity;
    }
    frame_lights.clear();
    hidden = nullptr;
    stats.lights += nlights - int(f.locals.size());
    sf.nlights = nlights;
    sf.base.vertex_light = !f.q.pixel_light;
    sf.eye = f.eye;
    sf.fog_col = {f.fog.r, f.fog.g, f.fog.b};
    sf.fog = {f.draw_far * kFogStartFraction, f.draw_far};
    sf.base.fog = rs.fog;
    draw_items();
}

// Drawn after the scene at the far plane, so the depth test skips every pixel already covered.
void RendererImpl::pass_sky(FrameView& f) {
    const Texture* st =
        f.sky && !f.sky->texture.empty() ? texture(content + "/textures/" + f.sky->texture) : nullptr;
    SkyVariant v;
    v.fine_clouds = f.q.fine_sky;
    v.stars = f.night > 0;
    v.textured = st != nullptr;
    SkyProgram* p = sky_program(v);
    if (!p) return;
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glUseProgram(p->id);
    Mat4 inv = inverse(f.viewproj);
    glUniformMatrix4fv(p->u_inv_viewproj, 1, GL_FALSE, inv.m);
    glUniform3f(p->u_eye, f.eye.x, f.eye.y, f.eye.z);
    glUniform3f(p->u_sky, f.sky_colour.r, f.sky_colour.g, f.sky_colour.b);
    glUniform3f(p->u_horizon, f.fog.r, f.fog.g, f.fog.b);
    glUniform1f(p->u_light, f.light_scale);
    // The sun shows where the scene's sun shines from; a night or rain scene has it switched off.
    Vec3 to_sun = -f.sun_dir;
    glUniform3f(p->u_to_sun, to_sun.x, to_sun.y, to_sun.z);
    glUniform1f(p->u_sun_on, f.sun ? 1.0f : 0.0f);
    glUniform1f(p->u_night, f.night);
    glUniform1f(p->u_cloud, std::clamp(kFairCloud + f.weather.storm, 0.0f, kMaxCloud));
    glUniform1f(p->u_storm, f.weather.storm);
    glUniform1f(p->u_time, sky_clock);
    if (st) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, st->id);
    }
    if (!v.fine_clouds) {
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, cloud_texture());
        glActiveTexture(GL_TEXTURE0);
    }
    glBindVertexArray(sky_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    ++stats.draw_calls;
}

void RendererImpl::pass_weather(FrameView& f, float dt) {
    if (f.weather.rain) draw_rain(f.weather, f.q.rain_fraction, f.eye, f.viewproj, dt, f.light_scale);
}

// The scaled scene drawn up to the window's size; state left as the interface painter expects it.
void RendererImpl::pass_present(const FrameView& f) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, f.width, f.height);
    if (f.scaled) {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDepthMask(GL_FALSE);
        glUseProgram(upscale);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, offscreen_tex);
        glBindVertexArray(sky_vao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
    }
    glDisable(GL_CULL_FACE);
    glBindVertexArray(0);
    glUseProgram(0);
}

} // namespace eng
