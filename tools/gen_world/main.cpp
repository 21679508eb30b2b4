// Builds the places the player drives through from their road networks:
//   gen_world OUT-DIR NETWORK.xodr...
// writes OUT-DIR/<place>.glb (the meshes, chunk by chunk and layer by layer) and OUT-DIR/<place>.world.json
// (chunk bounds, box colliders, lamps, minimap shapes) and OUT-DIR/<place>.colliders (the chunks' static
// colliders with their Bullet trees). The same network always gives the same files.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/roads/road_network.h"
#include "world_builder.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: gen_world OUT-DIR NETWORK.xodr...\n");
        return 2;
    }
    std::string out = argv[1];
    std::filesystem::create_directories(out);
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        std::string error;
        auto net = eng::roads::RoadNetwork::load_file(argv[i], error);
        if (!net) {
            std::fprintf(stderr, "gen_world: %s\n", error.c_str());
            ++failed;
            continue;
        }
        // A place names the network laid over it ("overlay" in its header), which must stay clear.
        std::vector<eng::roads::RoadNetwork> over;
        std::string overlay = net->user("overlay");
        if (!overlay.empty()) {
            std::string path = (std::filesystem::path(argv[i]).parent_path() / (overlay + ".xodr")).string();
            auto o = eng::roads::RoadNetwork::load_file(path, error);
            if (!o) {
                std::fprintf(stderr, "gen_world: %s\n", error.c_str());
                ++failed;
                continue;
            }
            over.push_back(std::move(*o));
        }
        std::vector<const eng::roads::RoadNetwork*> ptrs;
        for (auto& o : over)
            ptrs.push_back(&o);
        gen::World w = gen::build_world(*net, ptrs);
        if (!gen::write_world(w, out, error)) {
            std::fprintf(stderr, "gen_world: %s\n", error.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
