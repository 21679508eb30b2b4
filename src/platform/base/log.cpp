#include "platform/base/log.h"

#include <cstdio>
#include <mutex>

namespace eng {
namespace {
std::mutex g_mutex;
std::FILE* g_file = nullptr;
std::function<void(std::string_view)> g_sink;
bool g_quiet = false;
} // namespace

void log_line(std::string_view line) {
    std::lock_guard lock(g_mutex);
    if (!g_quiet) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (g_file) {
        std::fwrite(line.data(), 1, line.size(), g_file);
        std::fputc('\n', g_file);
        std::fflush(g_file);
    }
    if (g_sink) g_sink(line);
}

bool log_open_file(const std::string& path) {
    std::FILE* f = nullptr;
    {
        std::lock_guard lock(g_mutex);
        if (g_file) std::fclose(g_file);
        g_file = nullptr;
        if (path.empty()) return true;
        f = std::fopen(path.c_str(), "a");
        g_file = f;
    }
    if (!f) log_line("log: cannot open log file " + path);
    return f != nullptr;
}

void log_set_sink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

void log_set_quiet(bool quiet) {
    std::lock_guard lock(g_mutex);
    g_quiet = quiet;
}

} // namespace eng
