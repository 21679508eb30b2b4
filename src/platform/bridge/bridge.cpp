// The registry of bridge classes and the desktop's own classes behind it.
#include "platform/bridge/bridge.h"

#include "platform/base/log.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace eng {
namespace {

// A stall asked of generateANROnMainThreadTEST beyond this is surely a typo, and would hang the game.
constexpr double kMaxTestStallSeconds = 60.0;

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::map<std::string, BridgeMethod, std::less<>>, std::less<>> classes;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::string call_name(std::string_view class_name, std::string_view method) {
    return std::string(class_name) + "." + std::string(method);
}

std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool is_package_name(std::string_view s) {
    for (char c : s)
        if (c == ',' || c == ' ' || c == '\t') return false;
    return !s.empty();
}

// Reads the list afresh on every call: installing a game while ours runs must show up in its filter.
std::string installed_packages_with_prefix(const std::filesystem::path& file, std::string_view prefix) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return "";
    std::ifstream in(file);
    if (!in || std::filesystem::is_directory(file, ec)) {
        log_warning("bridge: " + file.string() + ": cannot be read; no installed packages listed");
        return "";
    }
    std::string answer;
    std::string bad_lines;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string_view name = trim(line);
        if (name.empty() || name.front() == '#') continue;
        if (!is_package_name(name)) {
            bad_lines += (bad_lines.empty() ? "" : ", ") + std::to_string(number);
            continue;
        }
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

std::optional<double> parse_seconds(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || !std::isfinite(v) || v < 0 || v > kMaxTestStallSeconds)
        return std::nullopt;
    return v;
}

} // namespace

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
    r.classes[std::move(class_name)][std::move(method)] = std::move(fn);
}

void bridge_clear() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.classes.clear();
}

void register_desktop_bridge(const DesktopBridgeSettings& settings) {
    const std::filesystem::path packages = std::filesystem::path(settings.data_dir) / kInstalledPackagesFile;
    bridge_register(std::string(kPackageListerClass), std::string(kPackageListerMethod),
                    [packages](const BridgeArgs& args) -> std::optional<std::string> {
                        const std::string prefix = args.empty() ? "" : args.back();
                        return installed_packages_with_prefix(packages, prefix);
                    });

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
    const double default_stall = settings.watchdog_test_stall;
    bridge_register(wd, "generateANROnMainThreadTEST",
                    [default_stall](const BridgeArgs& args) -> std::optional<std::string> {
                        double stall = default_stall;
                        if (!args.empty()) {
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
                        std::this_thread::sleep_for(std::chrono::duration<double>(stall));
                        return "";
                    });
}

} // namespace eng
