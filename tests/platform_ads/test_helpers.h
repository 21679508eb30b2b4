// Shared fixtures of the ads and bridge tests: a captured device log, a clean main queue and a
// scratch data directory.
#pragma once
#include "platform/base/log.h"
#include "platform/base/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace eng::testing {

class LogCapture {
public:
    LogCapture() {
        log_set_quiet(true);
        log_set_sink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~LogCapture() {
        log_set_sink(nullptr);
        log_set_quiet(false);
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> lines_with(std::string_view part) const {
        std::vector<std::string> out;
        for (const auto& l : lines())
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    // Lines written by another thread arrive when they arrive; give up after a generous while.
    bool wait_for(std::string_view part, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (!lines_with(part).empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !lines_with(part).empty();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A fresh directory under the system's temporary folder, removed again at the end.
class ScratchDir {
public:
    ScratchDir() {
        static std::atomic<int> counter{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "ds-ads-";
        if (info) name += std::string(info->test_suite_name()) + "-" + info->name();
        for (auto& c : name)
            if (c == '/') c = '_';
        path_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    void write(const std::string& file, const std::string& text) const {
        std::ofstream out(path_ / file, std::ios::binary | std::ios::trunc);
        out << text;
    }

private:
    std::filesystem::path path_;
};

// Every ads test starts and ends with an empty main queue, so no answer leaks between tests.
class MainQueueTest : public ::testing::Test {
protected:
    void SetUp() override { drain_main_queue(); }
    void TearDown() override { drain_main_queue(); }
    LogCapture log;
};

} // namespace eng::testing
