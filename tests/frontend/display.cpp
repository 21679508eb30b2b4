#include "display.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace test {
namespace {

bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        if (std::filesystem::exists(p.substr(start, end - start) + "/" + program)) return true;
        start = end + 1;
    }
    return false;
}

// The virtual display this program started, stopped at exit by its process id.
pid_t g_xvfb = -1;
void stop_xvfb() {
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
        g_xvfb = -1;
    }
}

bool start_xvfb(std::string& why) {
    int fds[2];
    if (pipe(fds) != 0) return why = "no pipe for Xvfb", false;
    pid_t pid = fork();
    if (pid < 0) return why = "cannot start Xvfb", false;
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        // -noreset: when its last client leaves, Xvfb otherwise resets itself, and a test that opens its
        // next window in that moment (slow on a busy machine) finds no display.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display number it chose once it accepts clients.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return why = "Xvfb did not start", false;
    }
    g_xvfb = pid;
    std::atexit(stop_xvfb);
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

} // namespace

bool ensure_display(std::string& why) {
    static int state = 0; // 0 unknown, 1 usable, 2 not
    static std::string reason;
    if (state == 0) {
        const char* d = std::getenv("DISPLAY");
        if (d && *d)
            state = 1;
        else if (on_path("Xvfb"))
            state = start_xvfb(reason) ? 1 : 2;
        else {
            state = 2;
            reason = "no display and no Xvfb (install xvfb, or run under xvfb-run)";
        }
    }
    why = reason;
    return state == 1;
}

std::string display_wrapper() {
    const char* d = std::getenv("DISPLAY");
    if (d && *d) return "";
    // Our own Xvfb, which picks a free display itself (-displayfd), serves every run of this program.
    // xvfb-run -a guesses a free number from the lock files and starts the server after: runs of
    // several programs at once (a loaded machine) can guess the same one, and one of them then fails
    // to start at all.
    std::string why;
    if (ensure_display(why)) return "";
    if (on_path("xvfb-run")) return "xvfb-run -a -s \"-screen 0 1280x720x24\" ";
    return "";
}

} // namespace test
