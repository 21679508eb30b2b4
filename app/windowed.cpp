#include <iostream>

#include "app/app.h"
#include "app/registry.h"
#include "platform/frontend/frontend.h"

int run_windowed(const AppOptions& o) {
    eng::FrontendOptions f;
    f.scene = o.scene;
    f.seconds = o.seconds;
    f.script = o.script;
    f.screenshot = o.screenshot;
    f.content_dir = o.content_dir;
    f.data_dir = o.data_dir;
    f.seed = o.seed;
    f.fullscreen = o.fullscreen;
    f.width = o.width;
    f.height = o.height;
    f.game = eng::game_setup();
    auto r = eng::run_frontend(f);
    if (r.exit_code == 0 && r.frames > 0)
        std::cout << "drivingschool: " << r.frames << " frames, " << r.fps() << " fps\n";
    return r.exit_code;
}
