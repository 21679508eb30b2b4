// The player's saved data: named int, float and string values that survive restarts (balances, progress,
// best times, options). Reads come from memory; writes are committed to disk by a writer thread so a frame
// never waits for the storage device. Main thread only.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace eng {

class PrefStore {
public:
    // The durability promise: a write is durable on disk within this long of being made, as long as
    // frames keep ending (end_frame()) and the disk commits a batch in well under half of it, so a process
    // killed at any moment loses at most the writes of its last quarter second.
    static constexpr std::chrono::milliseconds kDurableWithin{250};

    // Opens or creates the store file. Never fails. A file SQLite finds corrupt or not a database is moved
    // aside as "<file>.corrupt-YYYYMMDD-HHMMSS" (plus its -wal/-shm), one clear log line (eng::log_line
    // from platform/base/log.h) names the file and the reason, and a fresh store starts. A file that is
    // merely out of reach (permissions, a lock held by another program, a read-only file or folder, a full
    // disk) is left untouched: the session runs on values in memory, starting from what can be read of
    // it, with one log line and cannot_save_reason() saying why.
    static std::unique_ptr<PrefStore> open(const std::string& file_path);
    static std::unique_ptr<PrefStore> in_memory(); // tests: no file at all
    ~PrefStore();                                  // flushes
    int get_int(std::string_view key, int absent = 0) const;
    float get_float(std::string_view key, float absent = 0.0f) const;
    std::string get_string(std::string_view key, const std::string& absent = "") const;
    void set_int(std::string_view key, int value);
    void set_float(std::string_view key, float value);
    void set_string(std::string_view key, std::string_view value);
    bool has_key(std::string_view key) const;
    // Changes with every write, and no other store, in this process, ever has the same one: code that
    // keeps something it read from the store (a unit setting asked every frame) reads again only when
    // the stamp of the store it reads from is no longer the one it saw.
    std::uint64_t stamp() const { return stamp_; } // kept on the store itself: asked every frame
    // Called by the frame loop at the end of every frame: hands the frame's writes to the writer thread,
    // or keeps them for a later frame while the previous commit is still on its way to the disk. Never
    // waits for the disk; writes are durable within kDurableWithin. A frame's writes are committed whole
    // and in order with the frames before it.
    void end_frame();
    void flush(); // wait until every write so far is durable (for closing and tests, not per frame)
    const std::string& path() const;
    // Empty while values go to the store file; otherwise, for the player, why this session's progress
    // cannot be saved ("the disk is full"). Stores made by in_memory() have no file to miss. A store that
    // could not be opened says so for the whole session; one whose commits start failing later says so
    // from the end_frame() after the first failed commit until the one after a commit works again (its
    // values wait in memory meanwhile and go into that commit, the newest of each).
    const std::string& cannot_save_reason() const;
    // How many times this session saving has stopped working (opening without a usable file counts
    // once), so the player can be told again when it stops working after it had worked again.
    std::uint32_t times_saving_failed() const;

    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

private:
    struct State;
    explicit PrefStore(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    std::uint64_t stamp_;
};

} // namespace eng
