/*
 * Connects the game to the system: hands addresses to xdg-open, looks for a running network
 * interface, works out the memory size and stores the screen sleep value. open_address runs each
 * address through refusal, which uses url_scheme and mail_attaches, and then gives it either to
 * the installed recorder or to a new process. The recorder is shared behind a mutex; the
 * reachability override and the sleep value are atomics, so their setters and readers may run on
 * different threads.
 */
#include "platform/os/os.h"

#include "platform/base/log.h"
#include "platform/net/http.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace eng {
namespace {

constexpr std::array kAllowedSchemes = {"http", "https", "market", "mailto"};
// Addresses in log lines are cut to this many characters; a hostile feed should not flood the log.
constexpr std::size_t kLoggedAddressChars = 200;

std::mutex g_recorder_mutex;
std::function<void(const std::string&)> g_recorder;
std::atomic<int> g_screen_sleep{kScreenSleepSystem};

std::string for_log(const std::string& url) {
    std::string shown = url.substr(0, kLoggedAddressChars);
    // Control characters become '?', so an address cannot break up the log line.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return url.size() > kLoggedAddressChars ? shown + "..." : shown;
}

// Some mail programs attach the file a "mailto:" address names (attach=, attachment=, in any case or
// percent-encoded): a page could then send the player's files away. Such addresses are never opened.
bool mail_attaches(const std::string& url) {
    const auto q = url.find('?');
    if (q == std::string::npos) return false;
    // Decoding comes before the split at '&', so that an encoded separator or name is seen too:
    // "?a=1%26Attach=x" decodes to "a=1&attach=x" and gives the names "a" and "attach".
    std::string decoded;
    for (std::size_t i = q + 1; i < url.size(); ++i) {
        char c = url[i];
        if (c == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
            c = static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        decoded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::size_t start = 0;
    while (start <= decoded.size()) {
        std::size_t end = decoded.find('&', start);
        if (end == std::string::npos) end = decoded.size();
        // The name ends at '=' only if that lies within this piece; a piece without one is all
        // name. Searching for "attach" as a part of it covers "attachment" too.
        const std::string name = decoded.substr(start, decoded.find('=', start) < end ? decoded.find('=', start) - start
                                                                                         : end - start);
        if (name.find("attach") != std::string::npos) return true;
        start = end + 1;
    }
    return false;
}

// Why the address may not be opened, or empty when it may.
std::string refusal(const std::string& url) {
    const bool has_control = std::any_of(
        url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (has_control) return "control characters in the address";
    const std::string scheme = url_scheme(url);
    if (scheme.empty()) return "no scheme";
    if (std::find(kAllowedSchemes.begin(), kAllowedSchemes.end(), scheme) == kAllowedSchemes.end())
        return "scheme not allowed: " + scheme;
    // The 1 is the colon: "https:" has 6 characters and its scheme 5, so it is refused.
    if (url.size() == scheme.size() + 1) return "nothing after the scheme";
    if (scheme == "mailto" && mail_attaches(url)) return "a mail address may not ask for an attachment";
    return {};
}

} // namespace

bool open_address(const std::string& url) {
    if (const std::string why = refusal(url); !why.empty()) {
        log_warning("open_address: refused \"" + for_log(url) + "\": " + why);
        return false;
    }
    std::function<void(const std::string&)> recorder;
    {
        // The recorder is copied under the lock and called after its release, so it may itself
        // call set_open_address_recorder without a deadlock.
        std::lock_guard lock(g_recorder_mutex);
        recorder = g_recorder;
    }
    if (recorder) {
        recorder(url);
        return true;
    }
    // The address is one argv element of xdg-open: no shell ever sees it.
    std::string program = "xdg-open";
    std::string address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns its error code instead of setting errno, hence strerror(err) below.
    const int err = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (err != 0) {
        log_warning("open_address: cannot start xdg-open for \"" + for_log(url) + "\": " + std::strerror(err));
        return false;
    }
    // xdg-open hands over to the browser and exits; reap it so no zombie stays behind.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

void set_open_address_recorder(std::function<void(const std::string&)> recorder) {
    std::lock_guard lock(g_recorder_mutex);
    g_recorder = std::move(recorder);
}

namespace {
std::atomic<int> g_reachable_override{-1}; // -1: ask the device; 0 or 1: the fixed answer
}

// true is kept as 1, false as 0 and nullopt as -1, so one atomic holds all three states.
void set_network_reachable_override(std::optional<bool> reachable) {
    g_reachable_override = reachable ? int(*reachable) : -1;
}

bool network_reachable() {
    if (const int fixed = g_reachable_override; fixed >= 0) return fixed == 1;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool reachable = false;
    for (ifaddrs* a = list; a && !reachable; a = a->ifa_next) {
        // getifaddrs can list an interface with a null ifa_addr, so this test must come before the
        // family is read.
        if (!a->ifa_addr) continue;
        const int family = a->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        const unsigned flags = a->ifa_flags;
        reachable = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return reachable;
}

std::uint64_t system_memory_mb() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 when it cannot tell, and the caller then gets 0.
    if (pages <= 0 || page_size <= 0) return 0;
    // Both factors are widened before multiplying, because long may have only 32 bits: 1048576
    // pages of 4096 bytes are 4294967296 bytes, giving 4096. The division rounds down.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / (1024u * 1024u);
}

void set_screen_sleep_timeout(int timeout) {
    g_screen_sleep.store(timeout);
}

int screen_sleep_timeout() {
    return g_screen_sleep.load();
}

} // namespace eng
