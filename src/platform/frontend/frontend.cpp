#include "platform/frontend/frontend.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "platform/ads/ads.h"
#include "platform/audio/audio_out.h"
#include "platform/audio/late_audio_out.h"
#include "platform/base/log.h"
#include "platform/base/time.h"
#include "platform/core/render.h"
#include "platform/core/ui.h"
#include "platform/core/world.h"
#include "platform/frontend/follow_camera.h"
#include "platform/frontend/overlays.h"
#include "platform/input/input.h"
#include "platform/input/key_bindings.h"
#include "platform/render/renderer.h"
#include "platform/runtime.h"
#include "platform/script/script.h"
#include "platform/uidraw/ui_draw.h"
#include "platform/uidraw/ui_focus.h"
#include "platform/uidraw/text_layout.h"
#include "platform/uidraw/ui_layout.h"
#include "platform/vehicle/vehicle_controller.h"
#include "platform/window/window.h"

namespace eng {

namespace {

constexpr float kTiltFullScale = 0.5f; // g of sideways pull that counts as full tilt
constexpr float kGravity = 9.81f;      // m/s²
// The car's beams, in the car's frame (m, degrees).
constexpr float kBeamSpacing = 0.6f, kBeamHeight = 0.7f, kBeamForward = 2.2f;
constexpr float kLowBeamDip = 9, kHighBeamDip = 2;
constexpr float kLowBeamRange = 32; // m
constexpr float kLowBeamAngle = 70, kHighBeamAngle = 45;
constexpr float kBeamIntensity = 1.8f;
constexpr float kHighBeamRange = 2.5f; // high beam reaches this many times the low beam
constexpr float kHighBeamIntensity = 1.5f;
constexpr Color kBeamColour{1.0f, 0.95f, 0.82f, 1};
constexpr float kEngineHumIdle = 0.25f; // engine hum volume at idle; full at the top of the rev range
constexpr float kRainVolume = 0.6f;

using Clock = std::chrono::steady_clock;
// Taken while the program's statics are set up, before main: the nearest this process can see of its
// own start, so the launch line counts everything up to the first picture.
const Clock::time_point kProcessStart = Clock::now();

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Where launch goes, phase by phase, for the one log line after the first frame is on screen.
struct LaunchTimes {
    Clock::time_point mark = kProcessStart;
    std::vector<std::pair<const char*, double>> phases;
    void lap(const char* name) {
        auto now = Clock::now();
        phases.emplace_back(name, std::chrono::duration<double, std::milli>(now - mark).count());
        mark = now;
    }
    std::string line() const {
        char buf[64];
        std::snprintf(buf, sizeof buf, "frontend: first frame %.0f ms after launch (", ms_since(kProcessStart));
        std::string out = buf;
        for (std::size_t i = 0; i < phases.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%s%s %.1f", i ? ", " : "", phases[i].first, phases[i].second);
            out += buf;
        }
        return out + " ms)";
    }
};

float axis_value(Sint16 v) {
    return v < 0 ? float(v) / 32768.0f : float(v) / 32767.0f;
}

void push_event(const InjectedEvent& ev, SDL_Window* window, int width, int height) {
    SDL_Event e{};
    Uint32 wid = SDL_GetWindowID(window);
    switch (ev.kind) {
    case InjectedEvent::MouseDown:
    case InjectedEvent::MouseUp:
        e.type = ev.kind == InjectedEvent::MouseDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = wid, e.button.which = 0, e.button.button = SDL_BUTTON_LEFT;
        e.button.state = ev.kind == InjectedEvent::MouseDown ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1, e.button.x = int(ev.x), e.button.y = int(ev.y);
        break;
    case InjectedEvent::MouseMove:
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = wid, e.motion.x = int(ev.x), e.motion.y = int(ev.y);
        break;
    case InjectedEvent::KeyDown:
    case InjectedEvent::KeyUp:
        e.type = ev.kind == InjectedEvent::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = wid, e.key.state = ev.kind == InjectedEvent::KeyDown ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = SDL_GetKeyFromName(ev.name.c_str());
        e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
        break;
    case InjectedEvent::FingerDown:
    case InjectedEvent::FingerUp:
        e.type = ev.kind == InjectedEvent::FingerDown ? SDL_FINGERDOWN : SDL_FINGERUP;
        e.tfinger.fingerId = ev.finger, e.tfinger.x = ev.x / float(std::max(1, width)),
        e.tfinger.y = ev.y / float(std::max(1, height));
        break;
    case InjectedEvent::PadAxis:
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = Uint8(ev.axis);
        e.caxis.value = Sint16(std::clamp(ev.value, -1.0f, 1.0f) * 32767.0f);
        break;
    case InjectedEvent::PadButtonDown:
    case InjectedEvent::PadButtonUp:
        e.type = ev.kind == InjectedEvent::PadButtonDown ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = Uint8(SDL_GameControllerGetButtonFromString(ev.name.c_str()));
        break;
    case InjectedEvent::Quit:
        e.type = SDL_QUIT;
        break;
    }
    SDL_PushEvent(&e);
}

class Frontend {
public:
    explicit Frontend(const FrontendOptions& o) : o_(o) {}
    FrontendResult run();

private:
    void pump_events(bool& quit);
    void take_bindings();
    void run_actions();
    void feed_driving();
    void sync_car_lamps();
    void sync_sounds();
    void attach_sound_device(); // once the worker has opened it (or found none)
    Button* find_button(const std::vector<std::string>& names) const;
    bool routed(const char* action) const { return routed_.count(action) > 0; }
    void render(float dt);
    void draw_interface(int width, int height);
    void scale_pointer(float& x, float& y) const {
        int ww, wh, dw, dh;
        window_->size(ww, wh);
        window_->drawable_size(dw, dh);
        if (ww > 0 && wh > 0) x *= float(dw) / float(ww), y *= float(dh) / float(wh);
    }

    FrontendOptions o_;
    std::unique_ptr<World> world_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<UiPainter> painter_;
    InputMap input_;
    int bindings_revision_ = -1; // the key bindings' revision the input map holds
    UiInput ui_;
    UiNavigator nav_;
    std::unique_ptr<ScriptPlayer> script_;
    std::vector<std::string> pending_shots_; // screenshots to write once this frame is drawn
    Overlays overlays_;
    DrivingInput fed_{};           // what the devices said last frame, so scripts may drive in between
    std::set<std::string> routed_; // actions that went through an on-screen button this frame
    std::map<std::string, Handle<Button>> holding_; // buttons an action holds down
    VoiceId hum_ = 0, rain_ = 0;
    LateAudioOut* late_audio_ = nullptr; // the world's sound until and after the device is there
    std::future<std::unique_ptr<AudioOut>> sound_device_;
    std::vector<SDL_GameController*> pads_;
    std::vector<SDL_Joystick*> sticks_;
    SDL_Sensor* accel_ = nullptr;
    float last_dt_ = 0;
    RenderStats last_stats_;
    double render_s_ = 0, swap_s_ = 0; // where the frame time goes, for the closing log line
    LaunchTimes launch_;
};

void Frontend::pump_events(bool& quit) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            quit = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) break;
            bool down = e.type == SDL_KEYDOWN;
            // A binding waiting for its new key takes it before anything else sees it.
            if (down && world_->key_bindings && world_->key_bindings->offer_key(SDL_GetKeyName(e.key.keysym.sym))) {
                take_bindings();
                break;
            }
            if (down && e.key.keysym.sym == SDLK_BACKSPACE) ui_.backspace();
            if (down &&
                (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER ||
                 e.key.keysym.sym == SDLK_ESCAPE) &&
                ui_.focused()) {
                ui_.submit();
                break;
            }
            // Typing into a field is not driving.
            if (ui_.focused() && down) break;
            if (down && overlays_.key_down(*world_, SDL_GetKeyName(e.key.keysym.sym))) break;
            input_.key(SDL_GetKeyName(e.key.keysym.sym), down);
            if (down) world_->note_key_pressed(SDL_GetKeyName(e.key.keysym.sym));
            break;
        }
        case SDL_TEXTINPUT:
            ui_.text_input(e.text.text);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break; // fingers arrive as finger events
            float x = float(e.button.x), y = float(e.button.y);
            scale_pointer(x, y);
            if (e.button.button == SDL_BUTTON_LEFT) {
                if (e.type == SDL_MOUSEBUTTONDOWN) {
                    nav_.pointer_used(ui_);
                    if (!overlays_.pointer_down(*world_, x, y)) ui_.pointer_down(kMousePointer, x, y, false);
                } else {
                    ui_.pointer_up(kMousePointer, x, y);
                }
            } else if (e.button.button == SDL_BUTTON_RIGHT) {
                int dw, dh;
                window_->drawable_size(dw, dh);
                if (e.type == SDL_MOUSEBUTTONDOWN)
                    input_.set_mouse_steer(clamp01(x / float(std::max(1, dw))) * 2 - 1);
                else
                    input_.set_mouse_steer(std::nullopt);
            }
            break;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            float x = float(e.motion.x), y = float(e.motion.y);
            scale_pointer(x, y);
            ui_.pointer_move(kMousePointer, x, y);
            if (e.motion.state & SDL_BUTTON_RMASK) {
                int dw, dh;
                window_->drawable_size(dw, dh);
                input_.set_mouse_steer(clamp01(x / float(std::max(1, dw))) * 2 - 1);
            }
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            int dw, dh;
            window_->drawable_size(dw, dh);
            float x = e.tfinger.x * float(dw), y = e.tfinger.y * float(dh);
            int id = int(e.tfinger.fingerId & 0x3fffffff);
            if (e.type == SDL_FINGERDOWN) {
                nav_.pointer_used(ui_);
                if (!overlays_.pointer_down(*world_, x, y)) ui_.pointer_down(id, x, y, true);
            } else if (e.type == SDL_FINGERUP)
                ui_.pointer_up(id, x, y);
            else
                ui_.pointer_move(id, x, y);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                pads_.push_back(c);
                log_line(std::string("input: game controller ") +
                         (SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?"));
            }
            break;
        case SDL_JOYDEVICEADDED:
            // Joysticks that SDL cannot map as a game controller are taken as steering wheels.
            if (!SDL_IsGameController(e.jdevice.which))
                if (SDL_Joystick* j = SDL_JoystickOpen(e.jdevice.which)) {
                    sticks_.push_back(j);
                    log_line(std::string("input: steering wheel or joystick ") +
                             (SDL_JoystickName(j) ? SDL_JoystickName(j) : "?"));
                }
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (e.caxis.axis <= SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
                input_.pad_axis(PadAxis(e.caxis.axis), axis_value(e.caxis.value));
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (const char* n =
                    SDL_GameControllerGetStringForButton(SDL_GameControllerButton(e.cbutton.button))) {
                if (e.type == SDL_CONTROLLERBUTTONDOWN && world_->key_bindings &&
                    world_->key_bindings->offer_pad_button(n)) {
                    take_bindings();
                    break;
                }
                input_.pad_button(n, e.type == SDL_CONTROLLERBUTTONDOWN);
            }
            break;
        case SDL_JOYAXISMOTION:
            if (!SDL_GameControllerFromInstanceID(e.jaxis.which))
                input_.wheel_axis(e.jaxis.axis, axis_value(e.jaxis.value));
            break;
        case SDL_SENSORUPDATE:
            if (accel_ && e.sensor.which == SDL_SensorGetInstanceID(accel_))
                input_.set_tilt(e.sensor.data[0] / (kGravity * kTiltFullScale));
            break;
        default:
            break;
        }
    }
}

// The input map follows the player's bindings as they change in the settings.
void Frontend::take_bindings() {
    const KeyBindings* kb = world_->key_bindings.get();
    if (!kb || kb->revision() == bindings_revision_) return;
    input_.set_bindings(kb->current());
    bindings_revision_ = kb->revision();
}

Button* Frontend::find_button(const std::vector<std::string>& names) const {
    for (auto& n : names)
        for (auto& b : ui_.layout()) {
            if (b.object->name() != n || !b.object->active_in_hierarchy()) continue;
            if (Button* btn = b.object->get_component<Button>(); btn && btn->usable()) return btn;
        }
    return nullptr;
}

void Frontend::run_actions() {
    if (input_.pressed(action::kFullscreen)) window_->toggle_fullscreen();
    if (input_.pressed(action::kCameraView))
        for (FollowCamera* c : world_->find_components<FollowCamera>())
            c->toggle_view();
    // An action with an on-screen button of its own goes through that button, so a key does exactly
    // what the finger does (the cockpit's operation, its sound and its look); the driving input then
    // leaves it alone.
    routed_.clear();
    for (auto& [act, names] : input_.bindings().buttons)
        if (Button* btn = find_button(names)) {
            routed_.insert(act);
            if (input_.pressed(act)) btn->press();
        }
    for (auto& [act, names] : input_.bindings().button_holds) {
        Button* btn = find_button(names);
        if (btn) routed_.insert(act);
        Handle<Button>& holding = holding_[act];
        if (input_.held(act) && !holding && btn && input_.pressed(act)) {
            btn->pointer_down();
            holding = btn->handle<Button>();
        } else if (!input_.held(act) && holding) {
            holding->pointer_up(false);
            holding.reset();
        }
    }
    for (auto& [act, names] : input_.bindings().hold_buttons)
        for (auto& n : names) {
            bool held = false;
            for (auto& b : ui_.layout())
                if (b.object->name() == n && b.object->active_in_hierarchy())
                    if (Button* btn = b.object->get_component<Button>(); btn && btn->held()) held = true;
            input_.set_action_from(n, act, held);
        }
}

void Frontend::feed_driving() {
    DrivingInput now;
    now.throttle = std::max(input_.throttle(), input_.held(action::kAccelerate) ? 1.0f : 0.0f);
    now.brake = std::max(input_.brake(), input_.held(action::kBrake) ? 1.0f : 0.0f);
    now.hand_brake = !routed(action::kHandBrake) && input_.held(action::kHandBrake);
    now.steer_left = input_.held(action::kSteerLeft);
    now.steer_right = input_.held(action::kSteerRight);
    now.steering_wheel = input_.steering();
    now.tilt = input_.tilt();
    DrivingInput& in = VehicleController::input();
    // Only what changed is written, so a script's held pedal is not undone by an idle keyboard.
    if (now.throttle != fed_.throttle) in.throttle = now.throttle;
    if (now.brake != fed_.brake) in.brake = now.brake;
    if (now.hand_brake != fed_.hand_brake) in.hand_brake = now.hand_brake;
    if (now.steer_left != fed_.steer_left) in.steer_left = now.steer_left;
    if (now.steer_right != fed_.steer_right) in.steer_right = now.steer_right;
    if (now.steering_wheel != fed_.steering_wheel) in.steering_wheel = now.steering_wheel;
    if (now.tilt != fed_.tilt) in.tilt = now.tilt;
    fed_ = now;
    // Dashboard shortcuts are one-frame requests the controller consumes.
    if (input_.pressed(action::kEngine) && !routed(action::kEngine)) in.toggle_engine = true;
    if (input_.pressed(action::kLowBeam)) in.toggle_low_beam = true;
    if (input_.pressed(action::kIndicatorLeft)) in.indicator_left = true;
    if (input_.pressed(action::kIndicatorRight)) in.indicator_right = true;
    if (input_.pressed(action::kHazard)) in.hazard = true;
    if (input_.pressed(action::kHighBeam) && !routed(action::kHighBeam))
        if (VehicleController* v = VehicleController::active()) v->highBeamOn = !v->highBeamOn;
}

void Frontend::sync_car_lamps() {
    // The beams light the road in front of the driven car: the low beam short and dipped, the high
    // beam long and level. The game's own head-light object, when it shows one, draws as a scene light.
    VehicleController* v = VehicleController::active();
    if (!v || (!v->lowBeamOn && !v->highBeamOn)) return;
    Object& car = v->object();
    std::vector<FrameLight> beams;
    for (float side : {-1.0f, 1.0f}) {
        FrameLight l;
        l.position = car.transform_point(Vec3{side * kBeamSpacing, kBeamHeight, kBeamForward});
        Quat dip = Quat::euler(v->highBeamOn ? kHighBeamDip : kLowBeamDip, 0, 0);
        l.direction = (car.rotation() * dip) * Vec3::forward();
        l.color = kBeamColour;
        l.range = v->highBeamOn ? kLowBeamRange * kHighBeamRange : kLowBeamRange;
        l.intensity = v->highBeamOn ? kBeamIntensity * kHighBeamIntensity : kBeamIntensity;
        l.spot_angle = v->highBeamOn ? kHighBeamAngle : kLowBeamAngle;
        beams.push_back(l);
    }
    renderer_->set_frame_lights(std::move(beams));
}

void Frontend::sync_sounds() {
    AudioOut& out = world_->audio();
    VehicleController* v = VehicleController::active();
    bool hum = v && v->engine_running();
    if (hum && !hum_) {
        if (ClipRef c = world_->clip("engine_hum")) hum_ = out.start(c, kEngineHumIdle, true);
    } else if (!hum && hum_) {
        out.stop(hum_);
        hum_ = 0;
    }
    if (hum_ && v) {
        float t = clamp01((v->rpm() - v->idleRpm) / std::max(1.0f, v->maxRpm - v->idleRpm));
        out.set_volume(hum_, kEngineHumIdle + (1 - kEngineHumIdle) * t);
    }
    // Rain is heard when any active weather rains, whichever object of the scene carries it.
    bool rain = mix_weather(*world_).rain;
    if (rain && !rain_) {
        if (ClipRef c = world_->clip("rain")) rain_ = out.start(c, kRainVolume, true);
    } else if (!rain && rain_) {
        out.stop(rain_);
        rain_ = 0;
    }
}

void Frontend::attach_sound_device() {
    if (!sound_device_.valid() || sound_device_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    late_audio_->attach(sound_device_.get());
}

void Frontend::render(float dt) {
    int w, h;
    window_->drawable_size(w, h);
    // From the driver's seat the car's own body is left out of the picture.
    for (FollowCamera* f : world_->find_components<FollowCamera>())
        if (f->view == FollowCamera::Cockpit && f->enabled())
            if (auto* cam = f->camera(); cam && cam->enabled())
                renderer_->set_hidden_object(f->target.get());
    renderer_->draw(*world_, w, h, dt);
    draw_interface(w, h);
}

// The interface pass: canvases, then the minimap and ad overlays, over the 3D picture.
void Frontend::draw_interface(int w, int h) {
    auto boxes = layout_ui(*world_, w, h);
    painter_->draw(
        boxes, ui_, w, h, world_->time().real_time, [&](UiCanvas& c) { overlays_.draw(*world_, c, boxes, w, h); },
        [&](UiCanvas& c, const UiBox& b) { overlays_.draw_in_box(*world_, c, boxes, b, w, h); });
}

FrontendResult Frontend::run() {
    FrontendResult result;
    RuntimeOptions ro;
    ro.content_dir = o_.content_dir;
    ro.data_dir = o_.data_dir;
    ro.seed = o_.seed;
    ro.headless = false;
    ro.game = o_.game;
    launch_.lap("before the game");
    world_ = make_world(ro);
    launch_.lap("world");
    std::string content = world_->config().content_dir;
    // The game plays into the stand-in until the sound device is there (opened below).
    {
        auto late = std::make_unique<LateAudioOut>();
        late_audio_ = late.get();
        world_->set_audio(std::move(late));
    }
    world_->set_listener_volume(world_->listener_volume());
    if (o_.quality >= 0) world_->quality().level = o_.quality;
    if (o_.prepare) o_.prepare(*world_);
    const std::string scene = o_.scene.empty() ? opening_scene(*world_) : o_.scene;
    const bool scene_exists = std::filesystem::exists(world_->scene_path(scene));
    // The scene loads on a worker while the window, the GL context and the renderer are made: they
    // need nothing of the world, and the main thread touches the world again only once the load is
    // taken below. Its errors are told after the window opens, as they always were.
    std::future<std::vector<std::string>> loading;
    if (scene_exists) loading = std::async(std::launch::async, [this, scene] { return world_->load_scene_now(scene); });

    std::string error;
    WindowDef wd;
    wd.width = o_.width, wd.height = o_.height, wd.fullscreen = o_.fullscreen, wd.vsync = o_.vsync;
    wd.hidden = o_.hidden;
    window_ = Window::open(wd, error);
    if (!window_) {
        std::cerr << no_display_message(error) << '\n';
        result.exit_code = 4;
        return result;
    }
    launch_.lap("window");
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK | SDL_INIT_SENSOR);
    for (int i = 0; i < SDL_NumSensors(); ++i)
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL && (accel_ = SDL_SensorOpen(i))) break;
    // The sound device opens on a worker and nothing waits for it: finding (or failing to find) one
    // takes up to a tenth of a second on some machines, and the game plays into a stand-in that keeps
    // its voices until the device is attached, between two frames. The controllers' subsystems are
    // started above, before the worker starts the audio one, so no two SDL subsystems start at once;
    // the worker is always joined before SDL is shut down.
    {
        auto open = o_.open_sound ? o_.open_sound : std::function<std::unique_ptr<AudioOut>()>(make_sdl_audio_out);
        sound_device_ = std::async(std::launch::async, std::move(open));
    }
    launch_.lap("devices");
    renderer_ = Renderer::create(content, error);
    if (renderer_) painter_ = UiPainter::create(*renderer_, interface_font_file(), error);
    launch_.lap("renderer");
    if (!renderer_ || !painter_) {
        std::cerr << "drivingschool: the renderer did not start: " << error << '\n';
        result.exit_code = 5;
        return result;
    }
    renderer_->set_world_font(&painter_->world_font());

    if (!o_.script.empty()) {
        Script script = load_script_file(o_.script);
        if (!script.errors.empty()) {
            std::cerr << "drivingschool: script refused:\n";
            for (auto& e : script.errors)
                std::cerr << "  " << e << '\n';
            result.exit_code = 2;
            return result;
        }
        script_ = std::make_unique<ScriptPlayer>(std::move(script));
        script_->on_screenshot = [this](const std::string& file) { pending_shots_.push_back(file); };
        script_->on_key = [this](const std::string& name) {
            auto* win = static_cast<SDL_Window*>(window_->native_window());
            int ww, wh;
            window_->size(ww, wh);
            if (SDL_GetKeyFromName(name.c_str()) == SDLK_UNKNOWN)
                return log_line("script: no key named '" + name + "'");
            push_event({InjectedEvent::KeyDown, 0, 0, name}, win, ww, wh);
            push_event({InjectedEvent::KeyUp, 0, 0, name}, win, ww, wh);
        };
    }

    if (!scene_exists) {
        std::cerr << "drivingschool: unknown scene '" << scene << "' (no " << world_->scene_path(scene)
                  << ")\n";
        result.exit_code = 2;
        return result;
    }
    auto errors = loading.get();
    // The player's own bindings (config folder, or an older data folder) over the shipped ones; a world
    // made without them drives by the built-in keys.
    take_bindings();
    if (!errors.empty()) {
        std::cerr << "drivingschool: scene '" << scene << "' refused:\n";
        for (auto& e : errors)
            std::cerr << "  " << e << '\n';
        result.exit_code = 3;
        return result;
    }
    launch_.lap("scene");
    // Text input only while a field has the focus, so a phone shows its keyboard only then.
    SDL_StopTextInput();

    bool quit = false;
    world_->on_input = [&] {
        int w, h;
        window_->drawable_size(w, h);
        // Laid out again before input: last frame's boxes may name objects destroyed since.
        ui_.set_layout(layout_ui(*world_, w, h));
        input_.set_menu_mode(UiNavigator::menu_in_front(*world_, ui_));
        take_bindings();
        pump_events(quit);
        if (ui_.focused() && !SDL_IsTextInputActive())
            SDL_StartTextInput();
        else if (!ui_.focused() && SDL_IsTextInputActive())
            SDL_StopTextInput();
        if (script_) script_->tick(*world_);
        nav_.update(input_, ui_, last_dt_);
        run_actions();
        feed_driving();
        if (o_.drive) o_.drive(*world_);
    };
    int sleep_timeout = world_->screen_sleep_timeout - 1; // forces the first frame to apply it
    world_->on_render = [&] {
        // A negative screen sleep time-out keeps the screen awake while the game runs.
        if (world_->screen_sleep_timeout != sleep_timeout) {
            sleep_timeout = world_->screen_sleep_timeout;
            if (sleep_timeout < 0)
                SDL_DisableScreenSaver();
            else
                SDL_EnableScreenSaver();
        }
        auto t0 = std::chrono::steady_clock::now();
        sync_car_lamps();
        sync_sounds();
        render(last_dt_);
        last_stats_ = renderer_->stats();
        if (o_.on_drawn) o_.on_drawn(last_stats_);
        render_s_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };

    auto start = Clock::now(), prev = start;
    while (!quit && !world_->quit_requested) {
        auto now = Clock::now();
        last_dt_ = o_.frame_time > 0 ? o_.frame_time : std::chrono::duration<float>(now - prev).count();
        prev = now;
        attach_sound_device();
        world_->frame(last_dt_);
        input_.end_frame();
        ++result.frames;
        // The game clock takes at most Time::kMaxFrame of a longer frame.
        double elapsed = o_.frame_time > 0 ? double(std::min(o_.frame_time, Time::kMaxFrame)) * result.frames
                                           : std::chrono::duration<double>(Clock::now() - start).count();
        if (o_.seconds >= 0 && elapsed >= o_.seconds) quit = true;
        if ((quit || world_->quit_requested) && !o_.screenshot.empty()) pending_shots_.push_back(o_.screenshot);
        for (const std::string& file : pending_shots_) {
            int w, h;
            window_->drawable_size(w, h);
            std::vector<std::uint8_t> px;
            if (renderer_->read_pixels(w, h, px) && save_png(file, w, h, px))
                log_line("frontend: screenshot " + file);
            else
                log_warning("frontend: could not write the screenshot " + file);
        }
        pending_shots_.clear();
        auto t0 = Clock::now();
        if (result.frames == 1) {
            launch_.phases.emplace_back("game logic", ms_since(launch_.mark) - 1000 * render_s_);
            launch_.phases.emplace_back("drawing", 1000 * render_s_);
            launch_.mark = t0;
        }
        window_->swap();
        swap_s_ += std::chrono::duration<double>(Clock::now() - t0).count();
        if (result.frames == 1) {
            launch_.lap("presenting");
            result.launch_ms = ms_since(kProcessStart);
            log_line(launch_.line());
        }
        if (o_.on_frame) {
            std::vector<InjectedEvent> push;
            o_.on_frame(*world_, result.frames, push);
            int ww, wh;
            window_->size(ww, wh);
            for (auto& ev : push)
                push_event(ev, static_cast<SDL_Window*>(window_->native_window()), ww, wh);
        }
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.render = last_stats_;
    int w, h;
    window_->drawable_size(w, h);
    log_line("frontend: " + std::to_string(result.frames) + " frames in " + std::to_string(result.seconds) +
             " s, " + std::to_string(result.fps()) + " fps at " + std::to_string(w) + "x" +
             std::to_string(h) + ", quality " + world_->quality().name() + "; per frame: drawing " +
             std::to_string(1000 * render_s_ / std::max(1, result.frames)) + " ms, presenting " +
             std::to_string(1000 * swap_s_ / std::max(1, result.frames)) + " ms");
    world_->on_input = nullptr;
    world_->on_render = nullptr;
    if (hum_) world_->audio().stop(hum_);
    if (rain_) world_->audio().stop(rain_);
    // A device still opening is waited for here, so it is closed before SDL is.
    if (sound_device_.valid()) sound_device_.get();
    SDL_StopTextInput();
    for (auto* c : pads_)
        SDL_GameControllerClose(c);
    for (auto* j : sticks_)
        SDL_JoystickClose(j);
    if (accel_) SDL_SensorClose(accel_);
    painter_.reset();
    renderer_.reset();
    // The world goes before the window closes the video system: its destructor lets the preference
    // store finish its writes.
    world_.reset();
    window_.reset();
    SDL_Quit();
    return result;
}

} // namespace

FrontendResult run_frontend(const FrontendOptions& o) {
    return Frontend(o).run();
}

} // namespace eng
