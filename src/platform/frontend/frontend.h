// The windowed game: opens the window, draws the world and its interface every frame, turns keyboard,
// mouse, touch, gamepad, steering-wheel and tilt events into actions and on-screen presses, plays a
// script of timed actions, and writes a screenshot at the end of a timed run.
#pragma once
#include <cstdint>
#include <string>

namespace eng {

struct FrontendOptions {
    std::string scene;          // empty: the first scene of the build list
    float seconds = -1;         // < 0: until the player quits
    std::string script;         // file of timed actions (see script.h)
    std::string screenshot;     // PNG written from the last frame
    std::string content_dir;
    std::string data_dir;
    std::uint64_t seed = 12345;
    bool fullscreen = false;
    int width = 1280, height = 720;
    bool vsync = true;
    int quality = -1;           // −1: the stored choice
};

struct FrontendResult {
    int exit_code = 0;
    int frames = 0;
    double seconds = 0;         // real time of the frame loop
    double fps() const { return seconds > 0 ? frames / seconds : 0; }
};

FrontendResult run_frontend(const FrontendOptions& o);

} // namespace eng
