// Scene files (content/scenes/<name>.json): any bytes, loaded as the game loads a scene, then a few
// frames run so that what the load built also starts.
#include "fuzz_support.h"
#include "world_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    static const std::string content = fuzz::content_overlay({"scenes"});
    fuzz::write_file(content + "/scenes/fuzz_scene.json", data, size);
    auto world = fuzz::make_world(content);
    (void)world->load_scene_now("fuzz_scene");
    world->run_frames(2);
    return 0;
}
