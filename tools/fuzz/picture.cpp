// Banner pictures come from the network and the cache folder: PNG and JPEG, any bytes.
#include "platform/image/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eng::Picture picture;
    std::string error;
    if (eng::decode_picture({data, size}, picture, error)) {
        // A decoded picture holds exactly its pixels, within the caps.
        if (picture.width <= 0 || picture.height <= 0 || picture.width > eng::kMaxPictureSide ||
            picture.height > eng::kMaxPictureSide ||
            picture.rgba.size() != std::size_t(picture.width) * std::size_t(picture.height) * 4)
            __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap(); // a refusal always says why
    }
    return 0;
}
