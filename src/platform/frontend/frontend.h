// The windowed game: opens the window, draws the world and its interface every frame, turns keyboard,
// mouse, touch, gamepad, steering-wheel and tilt events into actions and on-screen presses, plays a
// script of timed actions, and writes a screenshot at the end of a timed run.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/audio_out.h"
#include "platform/render/renderer.h"
#include "platform/runtime.h"

namespace eng {

class World;

// A device event put into the window's event queue, so it takes the same path as the player's hands
// (automation and tests). Positions are window points.
struct InjectedEvent {
    enum Kind {
        MouseDown,
        MouseUp,
        MouseMove,
        KeyDown,
        KeyUp,
        FingerDown,
        FingerUp,
        PadAxis,
        PadButtonDown,
        PadButtonUp,
        Quit
    };
    Kind kind = MouseDown;
    float x = 0, y = 0;
    std::string name; // key name ("Up", "C") or controller button name ("a")
    int axis =
        0; // controller axis: 0 left x, 1 left y, 2 right x, 3 right y, 4 left trigger, 5 right trigger
    float value = 0; // axis position, −1..1
    int finger = 0;
};

struct FrontendOptions {
    std::string scene;      // empty: the first scene of the build list
    float seconds = -1;     // < 0: until the player quits
    // > 0: each frame advances this much game time whatever the clock, and `seconds` counts game time,
    // so a slow renderer draws fewer frames of the same run instead of a different run.
    float frame_time = 0;
    std::string script;     // file of timed actions (see script.h)
    std::string screenshot; // PNG written from the last frame
    std::string content_dir;
    std::string data_dir;
    std::uint64_t seed = 12345;
    bool fullscreen = false;
    int width = 1280, height = 720;
    bool vsync = true;
    int quality = -1;    // −1: the stored choice
    bool hidden = false; // no window on screen (drawing still happens)
    GameSetup game;      // the game's types, scenes and tags, from the composition root
    // Called once the world exists, before the first scene loads (a run chosen on the command line).
    std::function<void(World&)> prepare;
    // Called every frame after the devices and the script were read: a driver standing in for the player.
    std::function<void(World&)> drive;
    // Called after each frame is drawn with its figures (benchmarks, tests).
    std::function<void(const RenderStats&)> on_drawn;
    // Opens the sound device, on a worker while the game starts; empty: the default device through SDL.
    std::function<std::unique_ptr<AudioOut>()> open_sound;
    // Called after every frame with the frame number; events pushed go into the queue for the next.
    std::function<void(World&, int frame, std::vector<InjectedEvent>& push)> on_frame;
};

struct FrontendResult {
    int exit_code = 0;
    int frames = 0;
    double seconds = 0; // real time of the frame loop
    RenderStats render; // the last drawn frame's figures
    double launch_ms = 0; // from the process's start to the first frame on screen
    double fps() const { return seconds > 0 ? frames / seconds : 0; }
};

FrontendResult run_frontend(const FrontendOptions& o);

} // namespace eng
