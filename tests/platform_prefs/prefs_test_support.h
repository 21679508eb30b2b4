// Helpers shared by the preference store tests: a scratch folder per test and a log recorder.
#pragma once
#include "build_paths.h"
#include "platform/base/log.h"
#include "platform/prefs/prefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace prefs_test {

namespace fs = std::filesystem;
using eng::PrefStore;

// The store's file name in a test's scratch folder, and how the name of a damaged one moved aside begins.
inline constexpr const char* store_name = "prefs.db";
inline constexpr const char* aside_prefix = "prefs.db.corrupt-";

// Where a scratch folder lives. Disk: under the build tree, so fsync is real. Memory: a RAM-backed
// folder (/dev/shm) where there is one, for tests that time the store's own hand-over to its writer: on
// a disk shared with other busy programs a single fsync can take longer than the durability bound, which
// the promise leaves out, and a killed process keeps on disk whatever it had written either way.
enum class Backing { Disk, Memory };

// A fresh folder, removed when the test ends. The process id keeps copies of the test program running at
// the same time apart.
class ScratchDir {
public:
    explicit ScratchDir(Backing backing = Backing::Disk) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        fs::path base = fs::path(DS_BINARY_DIR) / "test-scratch";
        std::error_code ec;
        if (backing == Backing::Memory && fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0)
            base = fs::path("/dev/shm") / ("drivingschool-test-" + std::to_string(getuid()));
        dir_ = base / "platform_prefs" / (name + "-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& dir() const { return dir_; }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }

    // Names in the folder starting with `prefix`, sorted.
    std::vector<std::string> names_starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0) out.push_back(name);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    fs::path dir_;
};

// Records every log line (from any thread) while alive and keeps them off the test output.
class LogRecorder {
public:
    LogRecorder() {
        eng::log_set_quiet(true);
        eng::log_set_sink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~LogRecorder() {
        eng::log_set_sink(nullptr);
        eng::log_set_quiet(false);
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline constexpr const char* kCannotBecomeNobody = "cannot become the unprivileged user nobody";

// Permissions do not bind root, and the tests may run as root: `check` runs in a forked child that has
// become the user "nobody" (when the tests run as anyone else, in this process as it is). Returns what
// `check` returned, empty for success; kCannotBecomeNobody when the switch is refused.
inline std::string as_unprivileged(const std::function<std::string()>& check) {
    constexpr uid_t nobody = 65534;
    if (geteuid() != 0) return check();
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        close(fds[0]);
        std::string verdict = setgid(nobody) == 0 && setuid(nobody) == 0 ? check() : kCannotBecomeNobody;
        if (verdict.empty()) verdict = "ok";
        const ssize_t written = write(fds[1], verdict.data(), verdict.size());
        _exit(written == static_cast<ssize_t>(verdict.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string verdict;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        verdict.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "the unprivileged check died (status " + std::to_string(status) + ")";
    return verdict == "ok"   ? std::string()
           : verdict.empty() ? "the unprivileged check said nothing"
                             : verdict;
}

} // namespace prefs_test
