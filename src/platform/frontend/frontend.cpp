#include "platform/frontend/frontend.h"

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "platform/core/log.h"
#include "platform/core/ui.h"
#include "platform/frontend/follow_camera.h"
#include "platform/frontend/script.h"
#include "platform/input/input.h"
#include "platform/render/renderer.h"
#include "platform/runtime.h"
#include "platform/uidraw/ui_draw.h"
#include "platform/uidraw/ui_layout.h"
#include "platform/window/window.h"

namespace eng {

void register_all_types();

namespace {

constexpr float kTiltFullScale = 0.5f;     // g of sideways pull that counts as full tilt
constexpr float kGravity = 9.81f;          // m/s²
constexpr int kFirstScriptFinger = 1000;   // pointer ids for scripted touches
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Things to do a little later: releases after a press, the end of a scripted touch.
struct Later {
    float seconds;
    int frames; // also wait at least this many frames, so a press is seen by one whole frame
    std::function<void()> fn;
};

float axis_value(Sint16 v) { return v < 0 ? float(v) / 32768.0f : float(v) / 32767.0f; }

class Frontend {
public:
    explicit Frontend(const FrontendOptions& o) : o_(o) {}
    FrontendResult run();

private:
    void pump_events(bool& quit);
    void run_script(float dt, bool& quit);
    void run_actions();
    void press_named_button(const std::vector<std::string>& names);
    void render(float dt);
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
    UiInput ui_;
    std::unique_ptr<ScriptPlayer> script_;
    std::vector<Later> later_;
    std::vector<SDL_GameController*> pads_;
    std::vector<SDL_Joystick*> sticks_;
    SDL_Sensor* accel_ = nullptr;
    float last_dt_ = 0;
    int next_finger_ = kFirstScriptFinger;
};

void Frontend::pump_events(bool& quit) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: quit = true; break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) break;
            bool down = e.type == SDL_KEYDOWN;
            if (down && e.key.keysym.sym == SDLK_BACKSPACE) ui_.backspace();
            if (down && (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) && ui_.focused()) {
                ui_.submit();
                break;
            }
            // Typing into a field is not driving.
            if (ui_.focused() && down) break;
            input_.key(SDL_GetKeyName(e.key.keysym.sym), down);
            break;
        }
        case SDL_TEXTINPUT: ui_.text_input(e.text.text); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break; // fingers arrive as finger events
            float x = float(e.button.x), y = float(e.button.y);
            scale_pointer(x, y);
            if (e.button.button == SDL_BUTTON_LEFT) {
                if (e.type == SDL_MOUSEBUTTONDOWN) ui_.pointer_down(kMousePointer, x, y, false);
                else ui_.pointer_up(kMousePointer, x, y);
            } else if (e.button.button == SDL_BUTTON_RIGHT) {
                int dw, dh;
                window_->drawable_size(dw, dh);
                if (e.type == SDL_MOUSEBUTTONDOWN) input_.set_mouse_steer(clamp01(x / float(std::max(1, dw))) * 2 - 1);
                else input_.set_mouse_steer(std::nullopt);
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
            if (e.type == SDL_FINGERDOWN) ui_.pointer_down(id, x, y, true);
            else if (e.type == SDL_FINGERUP) ui_.pointer_up(id, x, y);
            else ui_.pointer_move(id, x, y);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                pads_.push_back(c);
                log_line(std::string("input: game controller ") + (SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?"));
            }
            break;
        case SDL_JOYDEVICEADDED:
            // Joysticks that SDL cannot map as a game controller are taken as steering wheels.
            if (!SDL_IsGameController(e.jdevice.which))
                if (SDL_Joystick* j = SDL_JoystickOpen(e.jdevice.which)) {
                    sticks_.push_back(j);
                    log_line(std::string("input: steering wheel or joystick ") + (SDL_JoystickName(j) ? SDL_JoystickName(j) : "?"));
                }
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (e.caxis.axis <= SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
                input_.pad_axis(PadAxis(e.caxis.axis), axis_value(e.caxis.value));
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (const char* n = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(e.cbutton.button)))
                input_.pad_button(n, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_JOYAXISMOTION:
            if (!SDL_GameControllerFromInstanceID(e.jaxis.which)) input_.wheel_axis(e.jaxis.axis, axis_value(e.jaxis.value));
            break;
        case SDL_SENSORUPDATE:
            if (accel_ && e.sensor.which == SDL_SensorGetInstanceID(accel_))
                input_.set_tilt(e.sensor.data[0] / (kGravity * kTiltFullScale));
            break;
        default: break;
        }
    }
}

void Frontend::run_script(float dt, bool& quit) {
    // Due releases first, so a press made on the last frame is released before new steps run.
    for (auto& l : later_) {
        l.seconds -= dt;
        --l.frames;
    }
    std::vector<Later> due;
    std::erase_if(later_, [&](Later& l) {
        if (l.seconds > 0 || l.frames > 0) return false;
        due.push_back(std::move(l));
        return true;
    });
    for (auto& l : due) l.fn();
    if (!script_) return;
    for (const ScriptStep& s : script_->advance(dt)) {
        auto centre_of = [&](const std::string& name, float& x, float& y) {
            Object* obj = world_->find_by_name(name);
            const UiBox* b = obj ? ui_.box_of(obj) : nullptr;
            if (!b) {
                log_line("script: line " + std::to_string(s.line) + ": no interface object '" + name + "' on screen");
                return false;
            }
            x = (b->x0 + b->x1) / 2, y = (b->y0 + b->y1) / 2;
            return true;
        };
        float x = 0, y = 0;
        switch (s.kind) {
        case ScriptStep::Hold: input_.set_action(s.name, true); break;
        case ScriptStep::Release: input_.set_action(s.name, false); break;
        case ScriptStep::Press:
            input_.set_action(s.name, true);
            later_.push_back({0, 1, [this, n = s.name] { input_.set_action(n, false); }});
            break;
        case ScriptStep::Key:
            input_.key(s.name, true);
            later_.push_back({0, 1, [this, n = s.name] { input_.key(n, false); }});
            break;
        case ScriptStep::Steer: input_.pad_axis(PadAxis::LeftX, s.value); break;
        case ScriptStep::Tilt: input_.set_tilt(s.value); break;
        case ScriptStep::Click:
            if (centre_of(s.name, x, y)) {
                ui_.pointer_down(kMousePointer, x, y, false);
                later_.push_back({0, 1, [this, x, y] { ui_.pointer_up(kMousePointer, x, y); }});
            }
            break;
        case ScriptStep::Touch:
            if (centre_of(s.name, x, y)) {
                int id = next_finger_++;
                ui_.pointer_down(id, x, y, true);
                later_.push_back({s.value, 1, [this, id, x, y] { ui_.pointer_up(id, x, y); }});
            }
            break;
        case ScriptStep::Quit: quit = true; break;
        case ScriptStep::Wait: break;
        }
    }
}

void Frontend::press_named_button(const std::vector<std::string>& names) {
    for (auto& n : names) {
        for (auto& b : ui_.layout()) {
            if (b.object->name() != n || !b.object->active_in_hierarchy()) continue;
            if (Button* btn = b.object->get_component<Button>(); btn && btn->usable()) {
                btn->press();
                return;
            }
        }
    }
}

void Frontend::run_actions() {
    if (input_.pressed(action::kFullscreen)) window_->toggle_fullscreen();
    if (input_.pressed(action::kCameraView))
        for (FollowCamera* c : world_->find_components<FollowCamera>()) c->toggle_view();
    for (auto& a : input_.pressed_actions())
        if (auto it = input_.bindings().buttons.find(a); it != input_.bindings().buttons.end()) press_named_button(it->second);
}

void Frontend::render(float dt) {
    int w, h;
    window_->drawable_size(w, h);
    renderer_->draw(*world_, w, h, dt);
    auto boxes = layout_ui(*world_, w, h);
    painter_->draw(boxes, ui_, w, h, world_->time().real_time, nullptr);
}

FrontendResult Frontend::run() {
    FrontendResult result;
    RuntimeOptions ro;
    ro.content_dir = o_.content_dir;
    ro.data_dir = o_.data_dir;
    ro.seed = o_.seed;
    ro.headless = false;
    register_all_types();
    world_ = make_world(ro);
    std::string content = world_->config().content_dir;

    std::string error;
    WindowDef wd;
    wd.width = o_.width, wd.height = o_.height, wd.fullscreen = o_.fullscreen, wd.vsync = o_.vsync;
    window_ = Window::open(wd, error);
    if (!window_) {
        std::cerr << no_display_message(error) << '\n';
        result.exit_code = 4;
        return result;
    }
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK | SDL_INIT_SENSOR);
    for (int i = 0; i < SDL_NumSensors(); ++i)
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL && (accel_ = SDL_SensorOpen(i))) break;
    renderer_ = Renderer::create(content, error);
    if (renderer_) painter_ = UiPainter::create(*renderer_, kFontFile, error);
    if (!renderer_ || !painter_) {
        std::cerr << "drivingschool: the renderer did not start: " << error << '\n';
        result.exit_code = 5;
        return result;
    }
    input_.set_bindings(load_bindings(content + "/input.json"));
    if (o_.quality >= 0) world_->quality().level = o_.quality;

    if (!o_.script.empty()) {
        std::ifstream in(o_.script);
        if (!in) {
            std::cerr << "drivingschool: cannot read script " << o_.script << '\n';
            result.exit_code = 2;
            return result;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        auto steps = parse_script(ss.str(), o_.script, error);
        if (!steps) {
            std::cerr << "drivingschool: " << error << '\n';
            result.exit_code = 2;
            return result;
        }
        script_ = std::make_unique<ScriptPlayer>(std::move(*steps));
    }

    std::string scene = o_.scene.empty() ? world_->build_list().front() : o_.scene;
    if (!std::filesystem::exists(world_->scene_path(scene))) {
        std::cerr << "drivingschool: unknown scene '" << scene << "' (no " << world_->scene_path(scene) << ")\n";
        result.exit_code = 2;
        return result;
    }
    auto errors = world_->load_scene_now(scene);
    if (!errors.empty()) {
        std::cerr << "drivingschool: scene '" << scene << "' refused:\n";
        for (auto& e : errors) std::cerr << "  " << e << '\n';
        result.exit_code = 3;
        return result;
    }
    SDL_StartTextInput();

    bool quit = false;
    world_->on_input = [&] {
        int w, h;
        window_->drawable_size(w, h);
        // Laid out again before input: last frame's boxes may name objects destroyed since.
        ui_.set_layout(layout_ui(*world_, w, h));
        pump_events(quit);
        run_script(last_dt_, quit);
        run_actions();
    };
    world_->on_render = [&] { render(last_dt_); };

    using Clock = std::chrono::steady_clock;
    auto start = Clock::now(), prev = start;
    while (!quit && !world_->quit_requested) {
        auto now = Clock::now();
        last_dt_ = std::chrono::duration<float>(now - prev).count();
        prev = now;
        world_->frame(last_dt_);
        input_.end_frame();
        ++result.frames;
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (o_.seconds >= 0 && elapsed >= o_.seconds) quit = true;
        if (quit && !o_.screenshot.empty()) {
            int w, h;
            window_->drawable_size(w, h);
            std::vector<std::uint8_t> px;
            if (renderer_->read_pixels(w, h, px) && save_png(o_.screenshot, w, h, px))
                log_line("frontend: screenshot " + o_.screenshot);
        }
        window_->swap();
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    int w, h;
    window_->drawable_size(w, h);
    log_line("frontend: " + std::to_string(result.frames) + " frames in " + std::to_string(result.seconds) + " s, " +
             std::to_string(result.fps()) + " fps at " + std::to_string(w) + "x" + std::to_string(h) + ", quality " +
             Quality::kNames[std::clamp(world_->quality().level, 0, 3)]);
    world_->on_input = nullptr;
    world_->on_render = nullptr;
    SDL_StopTextInput();
    for (auto* c : pads_) SDL_GameControllerClose(c);
    for (auto* j : sticks_) SDL_JoystickClose(j);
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

FrontendResult run_frontend(const FrontendOptions& o) { return Frontend(o).run(); }

} // namespace eng
