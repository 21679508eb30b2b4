// Device log: plain text lines to stderr and, once a data directory is known, to a log file in it.
// Safe to call from any thread; lines are written whole.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace eng {

void log_line(std::string_view line);

// Opens (appends to) the log file; an empty path closes it. Returns false with a line in the log on failure.
bool log_open_file(const std::string& path);

// Tests and the headless runner read the log through a sink; nullptr removes it.
void log_set_sink(std::function<void(std::string_view)> sink);

// Silences stderr (the file and the sink still get every line).
void log_set_quiet(bool quiet);

} // namespace eng
