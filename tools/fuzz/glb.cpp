// The built places' models (binary glTF, rebuilt or replaced beside the road networks): any bytes.
#include "platform/render/gltf.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    static const std::string path = fuzz::scratch() + "/fuzz.glb";
    fuzz::write_file(path, data, size);
    std::string error;
    const auto meshes = eng::read_glb(path, error);
    if (!meshes && error.empty()) __builtin_trap();
    return 0;
}
