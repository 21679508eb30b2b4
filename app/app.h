// The executable's pieces: the command line and the two ways of running the game.
#pragma once
#include <optional>
#include <string>
#include <vector>

struct AppOptions {
    bool help = false;    // print the usage and stop
    bool version = false; // print the version and stop
    bool headless = false;
    bool verbose = false; // windowed: the whole device log on the terminal
    float trace = 0;      // s of game time between car trace lines; 0: no trace
    std::string scene;            // empty: the first scene of the build list
    float seconds = -1;           // < 0: run until quit
    std::string data_dir;         // empty: the default data directory
    std::string content_dir;      // empty: the shipped content
    std::string script;           // timed actions to play (headless or windowed)
    std::string screenshot;       // windowed: write a PNG at the end of the run
    float frame_time = 1.0f / 60; // headless fixed frame time, s
    bool frame_time_given = false; // windowed: every frame advances frame_time, whatever the clock
    std::uint64_t seed = 0;       // random seed; without --seed the clock picks one at start
    bool seed_given = false;
    bool fullscreen = false;
    int width = 1280, height = 720;
    std::vector<std::string> command; // a sub-command such as "analytics"
    std::string run;                  // "career:city:5", "lesson:3", "race:jungle", "free:desert"; empty: the menus
    int weather = 0;                  // with --run: 0 sunny, 1 rainy, 2 night
    bool autopilot = false;           // the reference driver takes the wheel
};

// Parses argv; on a bad argument returns nullopt and writes the reason to `error`.
std::optional<AppOptions> parse_args(int argc, char** argv, std::string& error);
std::string usage();

int run_headless(const AppOptions& o);
// The scene a run opens on: --scene, else the gameplay scene for --run, else the first screen.
std::string scene_for(const AppOptions& o);
int run_windowed(const AppOptions& o); // app/windowed.cpp
