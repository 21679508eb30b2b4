// Banner pictures come from the network and the cache folder, textures from the content folder: PNG
// and JPEG, any bytes.
#include "platform/image/picture.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eng::Picture picture;
    std::string error;
    if (eng::decode_picture({data, size}, picture, error)) {
        // A decoded picture holds exactly its pixels, within the caps.
        if (picture.width <= 0 || picture.height <= 0 || picture.width > eng::kMaxPictureSide ||
            picture.height > eng::kMaxPictureSide ||
            picture.rgba.size() != std::size_t(picture.width) * std::size_t(picture.height) * 4)
            __builtin_trap();
        // Textures are read with their mipmap chain made here, from whatever sizes the file gave.
        for (eng::Picture level = picture; level.width > 1 || level.height > 1;) {
            eng::Picture next = eng::half_size(level);
            if (next.width != std::max(1, level.width / 2) || next.height != std::max(1, level.height / 2) ||
                next.rgba.size() != std::size_t(next.width) * std::size_t(next.height) * 4)
                __builtin_trap();
            level = std::move(next);
        }
    } else if (error.empty()) {
        __builtin_trap(); // a refusal always says why
    }
    return 0;
}
