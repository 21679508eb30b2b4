/*
 * Opens a file, measures it by seeking to its end, and rewinds it so the caller's read starts at
 * byte 0.
 */
#include "platform/base/sized_file.h"

#include <cstdint>
#include <limits>

namespace eng {

bool open_sized(const std::string& path, const char* kind, SizedFile& out, std::string& why) {
    out.file.reset(std::fopen(path.c_str(), "rb"));
    if (!out.file) {
        why = "cannot open the file";
        return false;
    }
    long size = -1;
    if (std::fseek(out.file.get(), 0, SEEK_END) == 0) size = std::ftell(out.file.get());
    if (size < 0 || std::fseek(out.file.get(), 0, SEEK_SET) != 0) {
        why = "cannot read the file";
        return false;
    }
    // A length of exactly 4294967295 still passes. On this and the earlier failures out.size is
    // left unchanged.
    if (std::uint64_t(size) > std::numeric_limits<std::uint32_t>::max()) {
        why = std::string("too large for ") + kind;
        return false;
    }
    out.size = std::size_t(size);
    return true;
}

} // namespace eng
