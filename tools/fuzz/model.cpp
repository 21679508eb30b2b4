// The game's own model files (content/models/<name>.json), read as the renderer reads them: a value
// of the wrong type deep in the file is an error of that file.
#include "platform/core/describe.h"
#include "platform/render/mesh.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    static const std::string path = fuzz::scratch() + "/model.json";
    fuzz::write_file(path, data, size);
    std::string error;
    const eng::Json doc = eng::read_json_file(path, error);
    if (doc.is_discarded()) return 0;
    try {
        const auto model = eng::parse_model(doc, error);
        if (!model && error.empty()) __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
