// The player's key bindings (input.json in the config folder): any bytes.
#include "platform/input/input.h"

#include "fuzz_support.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    static const std::string path = fuzz::scratch() + "/input.json";
    fuzz::write_file(path, data, size);
    const eng::InputBindings b = eng::load_bindings(path);
    if (!std::isfinite(b.stick_dead_zone) || !std::isfinite(b.menu_stick_threshold)) __builtin_trap();
    return 0;
}
