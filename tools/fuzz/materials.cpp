// content/materials.json, read as the renderer and the world read it.
#include "platform/core/describe.h"
#include "platform/render/renderer.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    static const std::string path = fuzz::scratch() + "/materials.json";
    fuzz::write_file(path, data, size);
    std::string error;
    const eng::Json doc = eng::read_json_file(path, error);
    if (doc.is_discarded()) return 0;
    std::vector<std::string> errors;
    // Anything derived from std::exception counts as a refusal of the input and the run goes on; a
    // crash or an exception of another type still stops the fuzzer.
    try {
        (void)eng::parse_materials(doc, errors);
    } catch (const std::exception&) {
    }
    return 0;
}
