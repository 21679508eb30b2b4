// The phone bridge: game code calls static methods of named platform classes with string arguments,
// as it would call into the phone's runtime. On the desktop the classes are our own, registered
// explicitly at start-up by register_desktop_bridge: the installed-package lister and the main-thread
// watchdog "ANRSupervisor".
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

using BridgeArgs = std::vector<std::string>;
// A method's text answer (empty for methods that answer nothing), or nullopt when the call failed;
// a failing method logs its own line.
using BridgeMethod = std::function<std::optional<std::string>(const BridgeArgs& args)>;

// Calls class_name.method(args). An unknown class or method, or a method that throws, gives nullopt and
// one log line naming the call. Safe from any thread; the method runs on the calling thread.
std::optional<std::string> call_static(std::string_view class_name, std::string_view method,
                                       const BridgeArgs& args = {});

// Adds (or replaces) one static method of a class.
void bridge_register(std::string class_name, std::string method, BridgeMethod fn);
// Forgets every class (tests start from a clean registry).
void bridge_clear();

// The lister of installed packages: GetPackageList(prefix) answers the names of the installed packages
// that begin with prefix, each followed by ",". A leading argument before the prefix (the caller's
// context on a phone) is accepted and ignored.
inline constexpr std::string_view kPackageListerClass = "com.lumtar.PackageLister.PackageLister";
inline constexpr std::string_view kPackageListerMethod = "GetPackageList";
// On the desktop the installed applications are the desktop entries of the XDG application folders:
// an entry's file name without ".desktop" is its application identifier, which Flatpak and many
// packaged apps write in reverse-DNS form ("com.krenn.bus.desktop"). A file in the data folder adds
// names by hand: one package name per line; blank lines and lines starting with '#' are skipped.
inline constexpr std::string_view kInstalledPackagesFile = "installed_packages.txt";

// The user's and the system's application folders, then Flatpak's export folders (user, system):
// $XDG_DATA_HOME/applications (or ~/.local/share/applications), each of $XDG_DATA_DIRS (or
// /usr/local/share:/usr/share) followed by /applications, and the two flatpak/exports/share/applications.
std::vector<std::string> desktop_application_dirs();

// The watchdog: "create" and "start" (which also creates), "stop", and "generateANROnMainThreadTEST"
// with an optional stall in seconds, which blocks the calling thread to prove the watchdog speaks.
inline constexpr std::string_view kWatchdogClass = "ANRSupervisor";

struct DesktopBridgeSettings {
    std::string data_dir; // where installed_packages.txt is read from
    // Folders whose desktop entries count as installed applications; unset: desktop_application_dirs().
    std::optional<std::vector<std::string>> application_dirs;
    float watchdog_threshold = 5.0f;  // seconds without a frame before the watchdog logs a stall
    float watchdog_test_stall = 6.0f; // seconds generateANROnMainThreadTEST blocks when given no stall
};

// Registers the package lister and the watchdog, configured by settings.
void register_desktop_bridge(const DesktopBridgeSettings& settings);

// --- the main-thread watchdog ------------------------------------------------------------------------
// A thread that logs one line when the frame loop has not ticked it for the threshold, and one more
// when frames resume. The frame loop calls watchdog_tick() once a frame; it costs one atomic store.

void watchdog_tick();
void watchdog_set_threshold(float seconds);
// Arms the watchdog without its thread: the next start counts from now.
void watchdog_create();
void watchdog_start();
// Stops and joins the thread; nothing is logged after it returns.
void watchdog_stop();
bool watchdog_running();

} // namespace eng
