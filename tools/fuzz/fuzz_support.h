// What the fuzz targets share: a scratch folder per process (the readers under test take paths, as
// the game hands them files), a content folder that is the shipped one with one file swapped for the
// fuzzer's bytes, and a quiet log (a line per input would cost more than the reader itself).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The shipped content folder of the source tree.
std::string shipped_content();

// A fresh empty folder for this process, removed at exit; the same one on every call.
const std::string& scratch();

// Writes the bytes to `path` (whole, replacing the file).
void write_file(const std::string& path, const std::uint8_t* data, std::size_t size);

// A content folder inside scratch() that shows the shipped content, except that each folder in
// `own_dirs` (relative, e.g. "scenes" or "levels/fuzz") is a real folder of its own, where the target
// may put its files beside links to the shipped ones.
std::string content_overlay(const std::vector<std::string>& own_dirs);

// Silences the log's console once (unless FUZZ_VERBOSE=1); the log keeps working (a sink can still be set).
void quiet_log();

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace fuzz
