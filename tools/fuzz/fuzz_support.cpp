/*
 * Gives the fuzz targets their place on disk: one folder per process, made on the first call of
 * scratch() and deleted by the destructor of a function-local static when the process exits
 * normally. content_overlay() builds a tree of real folders and symbolic links under it, and
 * write_file() then replaces a file there for each input. The tree is costly to build, so targets
 * keep its path in a static and call only write_file() again.
 */
#include "build_paths.h"
#include "fuzz_support.h"

#include "platform/base/log.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fuzz {

std::string shipped_content() {
    return std::string(DS_SOURCE_DIR) + "/content";
}

namespace {
// /dev/shm keeps the per-input file writes in memory when the machine has it.
fs::path scratch_root() {
    std::error_code ec;
    if (const char* t = std::getenv("FUZZ_SCRATCH"); t && *t) return t;
    if (fs::is_directory("/dev/shm", ec)) return "/dev/shm";
    return fs::temp_directory_path();
}

struct Scratch {
    std::string path;
    Scratch() {
        path = (scratch_root() / ("ds-fuzz-" + std::to_string(::getpid()))).string();
        std::error_code ec;
        // A killed process never runs the destructor, and process ids are reused, so an old folder
        // of the same name is cleared first.
        fs::remove_all(path, ec);
        fs::create_directories(path);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};
} // namespace

const std::string& scratch() {
    static Scratch s;
    return s.path;
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string content_overlay(const std::vector<std::string>& own_dirs) {
    const fs::path shipped = shipped_content();
    const fs::path root = fs::path(scratch()) / "content";
    fs::create_directories(root);
    for (const auto& dir : own_dirs) {
        // Every folder on the way down is our own; beside it, the shipped entries are links.
        fs::path at = root, from = shipped;
        for (const auto& part : fs::path(dir)) {
            std::error_code ec;
            if (fs::exists(from, ec) && fs::is_directory(from, ec))
                for (const auto& e : fs::directory_iterator(from)) {
                    const fs::path link = at / e.path().filename();
                    // symlink_status() looks at the link itself, so a real folder made for an
                    // earlier entry of own_dirs is left alone.
                    if (!fs::exists(fs::symlink_status(link))) fs::create_directory_symlink(e.path(), link);
                }
            at /= part;
            from /= part;
            // The loop above may just have linked this folder to the shipped one. If the link
            // stayed, create_directories() would accept it and the target's files would land in
            // the source tree.
            if (fs::is_symlink(fs::symlink_status(at))) fs::remove(at);
            fs::create_directories(at);
        }
        std::error_code ec;
        if (fs::is_directory(from, ec))
            for (const auto& e : fs::directory_iterator(from)) {
                const fs::path link = at / e.path().filename();
                if (!fs::exists(fs::symlink_status(link))) fs::create_symlink(e.path(), link);
            }
    }
    return root.string();
}

void quiet_log() {
    static const bool once = [] {
        // FUZZ_VERBOSE=1 keeps the log on stderr, to see what a target makes of one input.
        if (const char* v = std::getenv("FUZZ_VERBOSE"); v && *v == '1') return true;
        eng::log_set_console(eng::ConsoleLog::none);
        return true;
    }();
    (void)once;
}

} // namespace fuzz
