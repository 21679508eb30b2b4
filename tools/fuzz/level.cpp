// Level templates (content/levels/<place>/<nn>.json): any bytes, expanded as the scene loader does,
// and the expansion then built into a world when the template was accepted.
#include "fuzz_support.h"
#include "world_support.h"

#include "course/level_template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    static const std::string content = fuzz::content_overlay({"levels/fuzz", "scenes"});
    static const bool scene_written = [] {
        const std::string s = R"({"objects": [{"name": "Level", "level": "fuzz/01"}]})";
        fuzz::write_file(content + "/scenes/fuzz_level.json", reinterpret_cast<const std::uint8_t*>(s.data()),
                         s.size());
        return true;
    }();
    (void)scene_written;
    fuzz::write_file(content + "/levels/fuzz/01.json", data, size);
    std::vector<std::string> problems;
    const auto expanded = course::expand_level("fuzz/01", content, problems);
    if (!expanded && problems.empty()) __builtin_trap(); // a refusal names what is wrong
    if (expanded) {
        auto world = fuzz::make_world(content);
        (void)world->load_scene_now("fuzz_level");
        world->run_frames(1);
    }
    return 0;
}
