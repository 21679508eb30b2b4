// A binary file opened for a single whole read, with its length taken first so the reader allocates
// once. Our binary formats count their length in 32 bits, so anything longer (or a folder's reported
// size taken for a file) is refused before any memory is asked for.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace eng {

struct SizedFile {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};
    std::size_t size = 0;
};

// False with `why` set ("cannot open the file", "cannot read the file", or "too large for <kind>"); the
// caller names the path.
bool open_sized(const std::string& path, const char* kind, SizedFile& out, std::string& why);

} // namespace eng
