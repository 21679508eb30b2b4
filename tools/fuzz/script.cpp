// Scripts given with --script: any text.
#include "platform/script/script.h"

#include "fuzz_support.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const eng::Script script = eng::parse_script(fuzz::text(data, size), "fuzz.script");
    // Each action must carry a finite value and a line counted from 1; a script without actions
    // passes.
    for (const auto& a : script.actions)
        if (!std::isfinite(a.value) || a.line < 1) __builtin_trap();
    return 0;
}
