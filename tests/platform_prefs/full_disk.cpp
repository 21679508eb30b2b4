/*
 * Wraps SQLite's default VFS so that writes can be made to fail on demand. The first FullDisk
 * registers the wrapper; from then on a file opened through it gets a small header whose method
 * table points at the shims, and each shim passes its call to the real file stored behind that
 * header. One process-wide flag, set and cleared by FullDisk, is what the write shim checks. The
 * wrapper stays registered afterwards and simply forwards while the flag is clear.
 */
#include "full_disk.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace prefs_test {
namespace {

// Read on every write rather than at open, so a change also reaches files that are already open.
std::atomic<bool> g_full{false};
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

// Our file header, followed in the same allocation by the real file of the wrapped VFS.
struct ShimFile {
    sqlite3_file base;
    // Steps over exactly one header, which is valid only because install() enlarges szOsFile to
    // make room for both parts.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ShimFile* shim(sqlite3_file* f) {
    return reinterpret_cast<ShimFile*>(f);
}
sqlite3_file* real(sqlite3_file* f) {
    return shim(f)->real();
}

int shim_close(sqlite3_file* f) {
    return real(f)->pMethods->xClose(real(f));
}
int shim_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
    return real(f)->pMethods->xRead(real(f), buf, n, at);
}
int shim_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    // Refuses before the real file is touched, so no part of the buffer lands on disk.
    if (g_full) return SQLITE_FULL;
    return real(f)->pMethods->xWrite(real(f), buf, n, at);
}
int shim_truncate(sqlite3_file* f, sqlite3_int64 size) {
    return real(f)->pMethods->xTruncate(real(f), size);
}
int shim_sync(sqlite3_file* f, int flags) {
    return real(f)->pMethods->xSync(real(f), flags);
}
int shim_file_size(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int shim_lock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xLock(real(f), level);
}
int shim_unlock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xUnlock(real(f), level);
}
int shim_check_reserved(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int shim_control(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int shim_sector(sqlite3_file* f) {
    return real(f)->pMethods->xSectorSize(real(f));
}
int shim_device(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int shim_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int shim_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void shim_shm_barrier(sqlite3_file* f) {
    real(f)->pMethods->xShmBarrier(real(f));
}
int shim_shm_unmap(sqlite3_file* f, int drop) {
    return real(f)->pMethods->xShmUnmap(real(f), drop);
}
int shim_fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
    return real(f)->pMethods->xFetch(real(f), at, n, out);
}
int shim_unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
    return real(f)->pMethods->xUnfetch(real(f), at, p);
}

int shim_open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out_flags) {
    ShimFile* s = shim(f);
    // SQLite calls xClose after a failed open if pMethods is set, so it must stay null until the
    // real open succeeds.
    s->base.pMethods = nullptr;
    const int rc = g_real->xOpen(g_real, name, s->real(), flags, out_flags);
    // The wrapped file's methods decide which optional calls exist; a failed open has none.
    if (rc == SQLITE_OK && s->real()->pMethods) {
        // SQLite looks at iVersion before using the shared-memory (2) and fetch (3) methods;
        // copying it keeps the shims from calling entries the real file lacks.
        g_methods.iVersion = s->real()->pMethods->iVersion;
        s->base.pMethods = &g_methods;
    }
    return rc;
}

void install() {
    g_real = sqlite3_vfs_find(nullptr);
    // The copy keeps the real entries for everything but opening, such as delete and access.
    g_vfs = *g_real;
    g_vfs.zName = "full-disk-test";
    g_vfs.pNext = nullptr;
    // With an 8-byte header and a 120-byte real file, SQLite would allocate 128 bytes.
    g_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real->szOsFile;
    g_vfs.xOpen = shim_open;
    g_methods = {3,
                 shim_close,
                 shim_read,
                 shim_write,
                 shim_truncate,
                 shim_sync,
                 shim_file_size,
                 shim_lock,
                 shim_unlock,
                 shim_check_reserved,
                 shim_control,
                 shim_sector,
                 shim_device,
                 shim_shm_map,
                 shim_shm_lock,
                 shim_shm_barrier,
                 shim_shm_unmap,
                 shim_fetch,
                 shim_unfetch};
    sqlite3_vfs_register(&g_vfs, 1);
}

} // namespace

FullDisk::FullDisk() {
    // A second install would find the wrapper as the default and make shim_open call itself
    // without end.
    static std::once_flag once;
    std::call_once(once, install);
    g_full = true;
}

FullDisk::~FullDisk() {
    lift();
}

void FullDisk::lift() {
    g_full = false;
}

} // namespace prefs_test
