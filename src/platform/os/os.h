// What the game asks of the operating system: opening store pages and links, whether a network is there,
// how much memory the device has (the first-launch quality choice) and keeping the screen awake.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace eng {

// Opens the address in the system browser or store. Only http, https, market and mailto addresses are
// opened, never through a shell; anything else is refused with a log line. Returns whether it was handed on.
bool open_address(const std::string& url);

// Headless runs and tests install a recorder: allowed addresses go to it instead of a browser.
// nullptr removes it.
void set_open_address_recorder(std::function<void(const std::string&)> recorder);

// A cheap guess: some interface other than loopback is up and has an address.
bool network_reachable();
// Tests and scripted runs fix the answer (true or false); nullopt asks the device again.
void set_network_reachable_override(std::optional<bool> reachable);

// Physical memory of the device in megabytes (MiB).
std::uint64_t system_memory_mb();

// Screen sleep time-out in seconds, or one of the two marker values below.
constexpr int kScreenSleepNever = -1;  // keep the screen awake while the game runs
constexpr int kScreenSleepSystem = -2; // the system's own setting (the start value)
void set_screen_sleep_timeout(int timeout);
int screen_sleep_timeout();

} // namespace eng
