// Templates (content/prefabs/<name>.json): any bytes, placed by a scene as the shipped scenes place
// them, and placed again with overrides so the override paths meet the fuzzed children.
#include "fuzz_support.h"
#include "world_support.h"

#include "platform/core/describe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    static const std::string content = fuzz::content_overlay({"prefabs"});
    static const eng::Json scene = eng::Json::parse(R"({"objects": [
        {"name": "A", "prefab": "fuzz_template"},
        {"name": "B", "prefab": "fuzz_template", "position": [1, 2, 3],
         "override": {"": {"tag": "Player"}, "Child": {"active": false}}}]})");
    fuzz::write_file(content + "/prefabs/fuzz_template.json", data, size);
    auto world = fuzz::make_world(content);
    (void)world->instantiate(scene, "fuzz.json");
    world->run_frames(1);
    return 0;
}
