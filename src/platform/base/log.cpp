/*
 * Passes each line to stderr, the log file and the sink, in that order, under one mutex that also
 * guards the settings and the open file. Functions ending in _locked expect the caller to hold it.
 * The file's size is counted as lines are written, so rotation needs no file query per line.
 */
#include "platform/base/log.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace eng {
namespace {
std::mutex g_mutex;
std::FILE* g_file = nullptr;
std::string g_path;
std::uintmax_t g_file_bytes = 0;
std::function<void(std::string_view)> g_sink;
ConsoleLog g_console = ConsoleLog::all;

// Moves path.2 to path.3, path.1 to path.2, path to path.1; the oldest copy goes. Called with the lock held.
void rotate_locked() {
    std::error_code ec;
    // Counting down frees each name before the next file moves into it; counting up would
    // overwrite .1 before it reached .2.
    for (int i = log_kept_files; i >= 1; --i) {
        const std::string from = i == 1 ? g_path : g_path + "." + std::to_string(i - 1);
        const std::string to = g_path + "." + std::to_string(i);
        if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, to, ec);
    }
}

std::FILE* open_locked() {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(g_path, ec);
    if (!ec && size >= log_rotate_bytes) {
        rotate_locked();
        size = 0;
    }
    // A file that does not exist yet sets ec, and its count starts at 0.
    g_file_bytes = ec ? 0 : size;
    return std::fopen(g_path.c_str(), "a");
}

void write_locked(std::string_view line, bool warning) {
    if (g_console == ConsoleLog::all || (warning && g_console == ConsoleLog::warnings)) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (g_file) {
        std::fwrite(line.data(), 1, line.size(), g_file);
        std::fputc('\n', g_file);
        // Flushed per line so the last lines survive a crash.
        std::fflush(g_file);
        g_file_bytes += line.size() + 1;
        // Checked after the write, so a line is never split between two files.
        if (g_file_bytes >= log_rotate_bytes) {
            std::fclose(g_file);
            rotate_locked();
            g_file = std::fopen(g_path.c_str(), "a");
            g_file_bytes = 0;
        }
    }
    // The sink runs with g_mutex held, so it must not log or change log settings itself.
    if (g_sink) g_sink(line);
}

} // namespace

void log_line(std::string_view line) {
    std::lock_guard lock(g_mutex);
    write_locked(line, false);
}

void log_warning(std::string_view line) {
    std::lock_guard lock(g_mutex);
    write_locked(line, true);
}

bool log_open_file(const std::string& path) {
    std::FILE* f = nullptr;
    {
        std::lock_guard lock(g_mutex);
        if (g_file) std::fclose(g_file);
        g_file = nullptr;
        g_path = path;
        if (path.empty()) return true;
        f = open_locked();
        g_file = f;
    }
    // Warns only after the block has released the mutex, which log_warning takes again.
    if (!f) log_warning("log: cannot open log file " + path);
    return f != nullptr;
}

void log_set_sink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

void log_set_console(ConsoleLog mode) {
    std::lock_guard lock(g_mutex);
    g_console = mode;
}

void log_set_quiet(bool quiet) {
    log_set_console(quiet ? ConsoleLog::none : ConsoleLog::all);
}

} // namespace eng
