// A real full disk without root or a small file system: caps the size any file of this process may grow
// to, so the kernel refuses writes past it (a short write, then EFBIG) as a full disk refuses them.
// Only for test programs that run one test per process: the cap is the whole process's.
#pragma once
#include <csignal>
#include <sys/resource.h>

namespace test {

class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN); // fail the write instead of killing the process
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit capped = old_;
        capped.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileSizeCap() { lift(); }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;
    void lift() {
        if (lifted_) return;
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
        lifted_ = true;
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
    bool lifted_ = false;
};

} // namespace test
