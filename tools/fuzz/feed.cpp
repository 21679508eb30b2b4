// The cross-promotion feed, which comes from the network: any bytes, fetched and sorted as a run of
// the game does (the feed is a content address here, so no network is needed; the pictures it names
// are the shipped banners or refused addresses).
#include "fuzz_support.h"
#include "world_support.h"

#include "crosspromo/IAS_Manager.h"
#include "platform/base/log.h"
#include "platform/base/main_thread.h"

#include <atomic>
#include <chrono>
#include <thread>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    static const std::string content = fuzz::content_overlay({"crosspromo"});
    static const eng::Json scene = eng::Json::parse(R"({"objects": [{"name": "IAS", "components": {"IAS_Manager": {
        "IAS_AdURL": "content:crosspromo/fuzz_feed.json",
        "IAS_AdURL_Backscreen": "content:crosspromo/fuzz_feed.json", "UseCaching": false}}}]})");
    fuzz::write_file(content + "/crosspromo/fuzz_feed.json", data, size);

    // The manager says in the log when it gives a feed up; a good feed ends with both sets ready.
    static std::atomic<int> gave_up{0};
    eng::log_set_sink([](std::string_view line) {
        if (line.find("feed") != std::string_view::npos) ++gave_up;
    });
    gave_up = 0;
    auto world = fuzz::make_world(content);
    (void)world->instantiate(scene, "fuzz.json");
    auto* manager = world->find_component<IAS_Manager>();
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (manager && !(manager->Main_IASReady() && manager->Backscreen_IASReady()) && gave_up < 2 &&
           std::chrono::steady_clock::now() < guard) {
        world->run_frames(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    world.reset();
    eng::drain_main_queue();
    eng::log_set_sink(nullptr);
    return 0;
}
