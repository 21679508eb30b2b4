#include <iostream>

#include "app/app.h"

// The windowed front end arrives with the renderer; until then a windowed start runs headless.
int run_windowed(const AppOptions& o) {
    std::cerr << "drivingschool: the window is not available in this build; running --headless\n";
    return run_headless(o);
}
