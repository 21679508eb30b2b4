// The analytics settings (<data>/analytics.json), read when the analytics start; the store beside it
// is opened and closed each time, as at every start of the game.
#include "platform/analytics/analytics.h"

#include "fuzz_support.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    static const std::string dir = fuzz::scratch() + "/analytics";
    static const bool made = std::filesystem::create_directories(dir);
    (void)made;
    fuzz::write_file(dir + "/analytics.json", data, size);
    auto analytics = eng::make_local_analytics(dir);
    analytics.reset();
    return 0;
}
