// Road networks (the OpenDRIVE subset of content/worlds/): any XML, then the queries the level loader
// and the traffic make of a network that was accepted.
#include "platform/roads/road_network.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto network = eng::roads::RoadNetwork::parse(fuzz::text(data, size), "fuzz.xodr", error);
    if (!network) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    int asked = 0;
    for (const auto& road : network->roads()) {
        if (++asked > 16) break;
        eng::roads::Pose pose;
        for (double s : {0.0, 1.0, 1e9})
            for (int lane : {0, -1, 1})
                network->pose({road.id, s, 0.0, lane}, pose);
    }
    (void)network->nearest({0, 0, 0});
    return 0;
}
