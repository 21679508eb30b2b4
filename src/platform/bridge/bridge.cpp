// The registry of bridge classes and the desktop's own classes behind it.
#include "platform/bridge/bridge.h"

#include "platform/base/log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace eng {
namespace {

// A stall asked of generateANROnMainThreadTEST beyond this is surely a typo, and would hang the game.
constexpr double kMaxTestStallSeconds = 60.0;

// Class name to method name to function. The mutex guards the maps only, not the methods while
// they run.
struct Registry {
    std::mutex mutex;
    // std::less<> lets find() take a string_view without building a string for each lookup.
    std::map<std::string, std::map<std::string, BridgeMethod, std::less<>>, std::less<>> classes;
};

Registry& registry() {
    // Built on first use, so registering during start-up does not depend on the order in which
    // globals are constructed.
    static Registry r;
    return r;
}

std::string call_name(std::string_view class_name, std::string_view method) {
    return std::string(class_name) + "." + std::string(method);
}

// The result is a view into the caller's text and lives only as long as that text. Dropping '\r'
// lets a list saved with Windows line ends match.
std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// A comma inside a name would split it in two in the comma-separated answer, so such names are
// refused, as is an empty one.
bool is_package_name(std::string_view s) {
    for (char c : s)
        if (c == ',' || c == ' ' || c == '\t') return false;
    return !s.empty();
}

// Reads the list afresh on every call: installing a game while ours runs must show up in its filter.
std::string installed_packages_with_prefix(const std::filesystem::path& file, std::string_view prefix) {
    std::error_code ec;
    // The list is optional: a missing file gives an empty answer without a log line, while one
    // that exists but cannot be read is logged.
    if (!std::filesystem::exists(file, ec)) return "";
    std::ifstream in(file);
    // On some systems a folder opens as a stream without error and fails only when read, hence the
    // separate test.
    if (!in || std::filesystem::is_directory(file, ec)) {
        log_warning("bridge: " + file.string() + ": cannot be read; no installed packages listed");
        return "";
    }
    std::string answer;
    std::string bad_lines;
    std::string line;
    // Counts from 1 and includes blank and comment lines, so the numbers logged match those a text
    // editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string_view name = trim(line);
        if (name.empty() || name.front() == '#') continue;
        if (!is_package_name(name)) {
            // Bad lines are gathered into one log line, such as "3, 7", and do not stop the good
            // names from being listed.
            bad_lines += (bad_lines.empty() ? "" : ", ") + std::to_string(number);
            continue;
        }
        // An empty prefix matches every name.
        if (name.substr(0, prefix.size()) == prefix) {
            answer += name;
            answer += ',';
        }
    }
    if (!bad_lines.empty())
        log_line("bridge: " + file.string() + ": line " + bad_lines +
                 " not a package name (one name per line, no spaces or commas); skipped");
    return answer;
}

// Names of the desktop entries directly in each folder, in folder order and, within one, sorted.
// A folder that is missing or cannot be read lists nothing.
void add_desktop_entries(const std::vector<std::string>& dirs, std::string_view prefix, std::string& answer,
                         std::set<std::string>& seen) {
    constexpr std::string_view kSuffix = ".desktop";
    for (const std::string& dir : dirs) {
        std::error_code ec;
        // The error_code forms keep a missing folder from throwing, which would lose the whole
        // answer.
        std::filesystem::directory_iterator it(dir, ec), end;
        if (ec) continue;
        std::vector<std::string> names;
        for (; it != end; it.increment(ec)) {
            if (ec) break;
            // Kept apart from ec, so one broken link skips that entry without ending the walk of
            // the folder.
            std::error_code kind;
            if (!it->is_regular_file(kind)) continue; // Flatpak's exports are links to files: followed
            const std::string file = it->path().filename().string();
            // The length test comes first so the subtraction cannot wrap. It also refuses a file
            // named just ".desktop", whose identifier would be empty.
            if (file.size() <= kSuffix.size() || file.compare(file.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
                continue;
            const std::string name = file.substr(0, file.size() - kSuffix.size());
            if (is_package_name(name) && name.substr(0, prefix.size()) == prefix) names.push_back(name);
        }
        // Directory iteration order is unspecified; sorting makes the answer repeatable.
        std::sort(names.begin(), names.end());
        // seen is shared across the folders and with the hand-written list, so an application
        // found in several places is added once, at its first place.
        for (const std::string& name : names)
            if (seen.insert(name).second) answer += name + ",";
    }
}

// The whole text must be a number: "2.5" gives 2.5, but "2.5s" stops at the 's' and is refused.
// Empty text, "nan", "inf", negatives and values above 60 are refused too; 0 and 60 themselves
// pass.
std::optional<double> parse_seconds(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || !std::isfinite(v) || v < 0 || v > kMaxTestStallSeconds)
        return std::nullopt;
    return v;
}

} // namespace

// Looks the method up and copies it under the lock, then runs the copy after the lock is released.
// A method replaced or cleared meanwhile still finishes this call.
std::optional<std::string> call_static(std::string_view class_name, std::string_view method,
                                       const BridgeArgs& args) {
    BridgeMethod fn;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto cls = r.classes.find(class_name);
        if (cls == r.classes.end()) {
            log_line("bridge: no class \"" + std::string(class_name) + "\" is registered; call of " +
                     call_name(class_name, method) + " ignored");
            return std::nullopt;
        }
        auto m = cls->second.find(method);
        if (m == cls->second.end()) {
            log_line("bridge: class \"" + std::string(class_name) + "\" has no static method \"" +
                     std::string(method) + "\"; call ignored");
            return std::nullopt;
        }
        fn = m->second; // called outside the lock, so a method may itself call through the bridge
    }
    // Nothing thrown by a method reaches the caller. This includes std::bad_function_call from an
    // empty function that was registered.
    try {
        return fn(args);
    } catch (const std::exception& e) {
        log_warning("bridge: " + call_name(class_name, method) + " failed: " + e.what());
    } catch (...) {
        log_warning("bridge: " + call_name(class_name, method) + " failed");
    }
    return std::nullopt;
}

void bridge_register(std::string class_name, std::string method, BridgeMethod fn) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Indexing creates the class at its first method and overwrites a method of the same name.
    r.classes[std::move(class_name)][std::move(method)] = std::move(fn);
}

void bridge_clear() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.classes.clear();
}

// Order matters: the package lister answers in the order of these folders. Folders are not checked
// for existence here, since the lister skips those it cannot open.
std::vector<std::string> desktop_application_dirs() {
    const auto env = [](const char* name) -> std::string {
        // getenv gives null for an unset variable, which a std::string must not be built from;
        // unset and empty are then treated alike.
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    std::string user_data = env("XDG_DATA_HOME");
    // With neither variable set there is no user folder, and both user entries below are left out.
    if (user_data.empty() && !env("HOME").empty()) user_data = env("HOME") + "/.local/share";
    std::string system_data = env("XDG_DATA_DIRS");
    if (system_data.empty()) system_data = "/usr/local/share:/usr/share";

    std::vector<std::string> dirs;
    const auto add = [&dirs](const std::string& d) {
        // A repeated folder keeps its first position, so it is scanned once.
        if (!d.empty() && std::find(dirs.begin(), dirs.end(), d) == dirs.end()) dirs.push_back(d);
    };
    if (!user_data.empty()) add(user_data + "/applications");
    std::size_t start = 0;
    // "/a:/b" gives "/a" with start moving to 3, then "/b" with start moving to 6, past the size
    // of 5. Using <= lets a trailing colon yield one last empty piece, which is skipped.
    while (start <= system_data.size()) {
        const std::size_t colon = std::min(system_data.find(':', start), system_data.size());
        const std::string d = system_data.substr(start, colon - start);
        if (!d.empty() && d.front() == '/') add(d + "/applications"); // relative entries are ignored
        start = colon + 1;
    }
    if (!user_data.empty()) add(user_data + "/flatpak/exports/share/applications");
    add("/var/lib/flatpak/exports/share/applications");
    return dirs;
}

// Settings are copied into the registered functions, so the caller's object need not outlive this
// call. The watchdog thread is not started here; that waits for a call of "start".
void register_desktop_bridge(const DesktopBridgeSettings& settings) {
    const std::filesystem::path packages = std::filesystem::path(settings.data_dir) / kInstalledPackagesFile;
    // The environment is read once, at registration, while the folders themselves are read on each
    // call. An explicitly empty list means no folders are scanned.
    const std::vector<std::string> app_dirs = settings.application_dirs.value_or(desktop_application_dirs());
    bridge_register(std::string(kPackageListerClass), std::string(kPackageListerMethod),
                    [packages, app_dirs](const BridgeArgs& args) -> std::optional<std::string> {
                        // The prefix is the last argument, so a context passed before it is
                        // ignored. With no arguments everything is listed.
                        const std::string prefix = args.empty() ? "" : args.back();
                        std::string answer = installed_packages_with_prefix(packages, prefix);
                        std::set<std::string> seen;
                        // Splits the hand-written names back out so desktop entries do not repeat
                        // them: "a.b,c.d," gives "a.b", then "c.d", and ends at 8. It relies on
                        // the comma after each name; without one, find() gives npos and at would
                        // wrap to 0 and loop forever.
                        for (std::size_t at = 0; at < answer.size();) {
                            const std::size_t comma = answer.find(',', at);
                            seen.insert(answer.substr(at, comma - at));
                            at = comma + 1;
                        }
                        add_desktop_entries(app_dirs, prefix, answer, seen);
                        return answer;
                    });

    // A threshold that is not finite and positive is logged and the previous one kept.
    watchdog_set_threshold(settings.watchdog_threshold);
    const std::string wd(kWatchdogClass);
    bridge_register(wd, "create", [](const BridgeArgs&) -> std::optional<std::string> {
        watchdog_create();
        return "";
    });
    bridge_register(wd, "start", [](const BridgeArgs&) -> std::optional<std::string> {
        watchdog_start();
        return "";
    });
    bridge_register(wd, "stop", [](const BridgeArgs&) -> std::optional<std::string> {
        watchdog_stop();
        return "";
    });
    // The default of 6 s exceeds the default threshold of 5 s, so a plain test call lasts long
    // enough to be reported.
    const double default_stall = settings.watchdog_test_stall;
    bridge_register(wd, "generateANROnMainThreadTEST",
                    [default_stall](const BridgeArgs& args) -> std::optional<std::string> {
                        double stall = default_stall;
                        if (!args.empty()) {
                            // Only the first argument counts here, unlike the lister, which takes
                            // the last. Bad text fails the call instead of falling back to the
                            // default stall.
                            auto parsed = parse_seconds(args.front());
                            if (!parsed) {
                                log_line("ANRSupervisor: generateANROnMainThreadTEST: \"" + args.front() +
                                         "\" is not a stall from 0 to 60 seconds; nothing done");
                                return std::nullopt;
                            }
                            stall = *parsed;
                        }
                        log_line("ANRSupervisor: blocking the main thread for " + std::to_string(stall) +
                                 " s to test the watchdog");
                        // Sleeps on the calling thread, so the frame loop stalls only when the
                        // call comes from the main thread. The registry lock is not held, and
                        // other threads can still use the bridge.
                        std::this_thread::sleep_for(std::chrono::duration<double>(stall));
                        return "";
                    });
}

} // namespace eng
