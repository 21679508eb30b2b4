// A full disk without root or a small file system: a pass-through SQLite file layer, installed as the
// default on first use, whose writes answer SQLITE_FULL while a FullDisk is alive (and not lifted).
// Reads, locks and syncs go on as usual, as they do on a real full disk.
#pragma once

namespace prefs_test {

class FullDisk {
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    void lift(); // the disk has room again
};

} // namespace prefs_test
