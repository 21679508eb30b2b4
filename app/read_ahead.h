// A launch's first places read while the program starts: the gameplay scene switches its place on in the
// first frame, and reading the place's meshes (the city's are 17 MB) took as long as opening the window.
#pragma once
#include <future>

struct AppOptions;

// Starts a worker that reads the scene the options open, guesses the places its first frame switches on
// and starts reading them (eng::read_place_ahead). An empty future when the launch opens no such scene.
// Keep the future until the run ends; a wrong guess costs only the reading.
std::future<void> read_first_places_ahead(const AppOptions& o);
