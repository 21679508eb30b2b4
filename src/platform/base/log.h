// Device log: plain text lines to the console and, once a folder for it is known, to a log file.
// Safe to call from any thread; lines are written whole.
//
// Every line goes to the file and to the sink. The console shows what its mode lets through: a windowed
// game shows only warnings, so a player's terminal stays quiet while the file keeps the whole story.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace eng {

void log_line(std::string_view line);
// Something went wrong that a player or a developer should hear about (a file refused, a device missing).
void log_warning(std::string_view line);

// Opens (appends to) the log file; an empty path closes it. Returns false with a line in the log on failure.
// A file past `log_rotate_bytes` is moved to "<path>.1" (older copies to .2 and .3) when opened and
// whenever it grows past the limit, so the log never takes more than four times the limit.
bool log_open_file(const std::string& path);
inline constexpr std::uintmax_t log_rotate_bytes = 1u << 20; // bytes
inline constexpr int log_kept_files = 3;                     // rotated copies beside the live file

// Tests and the headless runner read the log through a sink; nullptr removes it.
void log_set_sink(std::function<void(std::string_view)> sink);

enum class ConsoleLog {
    all,      // every line on stderr
    warnings, // only warnings
    none,     // nothing (the sink or the file has them)
};
void log_set_console(ConsoleLog mode);
// Silences stderr (the file and the sink still get every line); the same as log_set_console(none / all).
void log_set_quiet(bool quiet);

} // namespace eng
