// The ads settings (<data>/ads.json): any bytes give settings, never an abort.
#include "platform/ads/ads.h"

#include "fuzz_support.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    static const std::string dir = fuzz::scratch();
    fuzz::write_file(dir + "/ads.json", data, size);
    const eng::HouseAdsSettings s = eng::load_house_ads_settings(dir);
    if (!std::isfinite(s.rewarded_countdown) || !std::isfinite(s.reward_amount)) __builtin_trap();
    return 0;
}
