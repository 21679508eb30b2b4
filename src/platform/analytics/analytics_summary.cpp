/*
 * Tallies the stored analytics events by name and, under each name, by parameter value. The store
 * is opened read-only and walks its events through a callback that fills sorted maps; the tally is
 * printed only after the whole walk has succeeded. An event whose parameters cannot be parsed
 * still counts towards the total and its name. A missing file, a failed open or a failed read
 * gives exit code 1.
 */
#include "platform/analytics/analytics.h"

#include "platform/analytics/event_store.h"
#include "platform/base/log.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <map>

namespace eng {
namespace {

constexpr const char* kStoreFile = "analytics.sqlite";

struct NameCounts {
    std::size_t events = 0;
    std::map<std::string, std::size_t> by_param; // "name=value" -> count
};

// Keeps one event per output line whatever its texts hold.
std::string printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A line break becomes a visible backslash and n, and other control characters such as a
        // tab become a question mark. The cast matters where char is signed: bytes of UTF-8 text
        // from 0x80 up would be negative and be replaced too.
        if (c == '\n')
            out += "\\n";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            out += '?';
        else
            out += c;
    }
    return out;
}

// Reads [["name","value"], ...]; false when the stored text is not of that shape.
bool read_params(const std::string& text, std::vector<std::string>& pairs) {
    // The false turns off exceptions, so bad JSON comes back as a discarded value. [["Stars","5"]]
    // yields "Stars=5", and an empty array is valid and yields nothing.
    const nlohmann::json params = nlohmann::json::parse(text, nullptr, false);
    if (params.is_discarded() || !params.is_array()) return false;
    for (const auto& p : params) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_string() || !p[1].is_string()) return false;
        pairs.push_back(p[0].get<std::string>() + "=" + p[1].get<std::string>());
    }
    return true;
}

} // namespace

int run_analytics_summary(const std::string& data_dir) {
    const std::string path = data_dir + "/" + kStoreFile;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        std::printf("no analytics events: %s does not exist\n", path.c_str());
        return 1;
    }
    EventStore store;
    std::string error;
    if (!store.open_read_only(path, error)) {
        log_warning("analytics: cannot read " + path + ": " + error);
        return 1;
    }

    std::map<std::string, NameCounts> by_name;
    std::size_t total = 0;
    std::size_t waiting = 0;
    std::size_t unreadable = 0;
    std::int64_t first_unreadable = 0;
    const bool read_all = store.for_each(
        [&](const StoredEvent& e) {
            ++total;
            if (!e.uploaded) ++waiting;
            NameCounts& counts = by_name[e.name];
            ++counts.events;
            // Collected per event first, because read_params may have added some pairs before it
            // meets a bad one; returning early then drops them all.
            std::vector<std::string> pairs;
            if (!read_params(e.params_json, pairs)) {
                // Events arrive in rising id order, so the first one met has the lowest id.
                if (unreadable++ == 0) first_unreadable = e.id;
                return;
            }
            // Counts occurrences, so an event that carries the same pair twice adds two.
            for (const std::string& p : pairs)
                ++counts.by_param[p];
        },
        error);
    if (!read_all) {
        log_warning("analytics: cannot read the events in " + path + ": " + error);
        return 1;
    }
    if (unreadable > 0)
        log_line("analytics: " + path + ": " + std::to_string(unreadable) +
                 " events have unreadable parameters (first id " + std::to_string(first_unreadable) +
                 "); counted by name only");

    std::printf("events: %zu (waiting for upload: %zu)\n", total, waiting);
    for (const auto& [name, counts] : by_name) {
        std::printf("%s: %zu\n", printable(name).c_str(), counts.events);
        for (const auto& [pair, count] : counts.by_param)
            std::printf("  %s: %zu\n", printable(pair).c_str(), count);
    }
    std::fflush(stdout);
    return 0;
}

} // namespace eng
