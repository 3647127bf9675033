/*
 * Wraps the process's default SQLite file layer so that a test can simulate a power cut. Every
 * named main store file and write-ahead log is tracked by path in one shared map, guarded by one
 * mutex. For each file the map keeps the size at its last successful sync and the old bytes of
 * every range written or truncated since then. A successful sync clears that history. losePower
 * writes the old bytes back, cuts each file to its synced size, removes the main store's -shm
 * index and exits.
 */
#include "tests/ZelvoKit/model/PowerLossVfs.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace modeltest {

namespace {

// What a file held at its last sync: its size then, and the bytes each later write replaced.
struct FileHistory {
    // Set at the first open of a path, then at each successful sync.
    sqlite3_int64 syncedSize = 0;
    struct Overwrite {
        sqlite3_int64 offset;
        std::vector<char> bytes;
    };
    // Kept in write order, and ranges may overlap. Restoring them newest first leaves the oldest
    // bytes. For example, if O is overwritten by A and then A by B, the entries are O and then A;
    // writing A and then O back yields O.
    std::vector<Overwrite> overwrites;
    // Reassigned on every open of the path; decides whether losePower removes the -shm file.
    bool mainStore = false;
};

// SQLite allocates szOsFile bytes for each open file and treats them as an sqlite3_file. base must
// come first, and the real file's memory follows directly after this struct.
struct Tracked {
    sqlite3_file base;
    sqlite3_file* real;
    // SQLite hands over raw memory, so open constructs this string with placement new and
    // fileClose destroys it by hand.
    std::string path;
    // A store file or log; other files (temporary ones) are only passed through.
    bool kept;
};

std::mutex& historyMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, FileHistory>& histories() {
    static std::map<std::string, FileHistory> files;
    return files;
}

// Null until installPowerLossVfs runs; it also marks the layer as installed.
sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs vfs;

sqlite3_file* real(sqlite3_file* file) {
    return reinterpret_cast<Tracked*>(file)->real;
}

sqlite3_int64 sizeOf(sqlite3_file* file) {
    sqlite3_int64 size = 0;
    file->pMethods->xFileSize(file, &size);
    return size;
}

// Keeps the bytes of the range that the file holds now, before they are replaced.
void keepOverwritten(Tracked* file, sqlite3_int64 offset, sqlite3_int64 end) {
    if (!file->kept) {
        return;
    }
    const sqlite3_int64 size = sizeOf(file->real);
    FileHistory& history = histories()[file->path];
    // Bytes past the current end did not exist before the write, so nothing is kept for them. For
    // example, with size 4096, a 200-byte write at 4000 keeps 96 bytes.
    if (end > size) {
        end = size;
    }
    // A write that lies wholly past the end, or a truncation that grows the file, keeps nothing.
    if (offset >= end) {
        return;
    }
    FileHistory::Overwrite kept{offset, std::vector<char>(static_cast<std::size_t>(end - offset))};
    file->real->pMethods->xRead(file->real, kept.bytes.data(), static_cast<int>(end - offset),
                                offset);
    history.overwrites.push_back(std::move(kept));
}

int fileClose(sqlite3_file* file) {
    auto* tracked = reinterpret_cast<Tracked*>(file);
    const int rc = tracked->real->pMethods->xClose(tracked->real);
    tracked->path.~basic_string();
    return rc;
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}

int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    auto* tracked = reinterpret_cast<Tracked*>(file);
    const std::lock_guard lock(historyMutex());
    // The old bytes are read before the real write, and under the lock, so the history matches the
    // file.
    keepOverwritten(tracked, offset, offset + amount);
    return tracked->real->pMethods->xWrite(tracked->real, buffer, amount, offset);
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    auto* tracked = reinterpret_cast<Tracked*>(file);
    const std::lock_guard lock(historyMutex());
    // Keeps the tail that the truncation is about to drop.
    keepOverwritten(tracked, size, sizeOf(tracked->real));
    return tracked->real->pMethods->xTruncate(tracked->real, size);
}

int fileSync(sqlite3_file* file, int flags) {
    auto* tracked = reinterpret_cast<Tracked*>(file);
    const std::lock_guard lock(historyMutex());
    const int rc = tracked->real->pMethods->xSync(tracked->real, flags);
    // A failed sync leaves the history as it was, so those writes can still be undone.
    if (rc == SQLITE_OK && tracked->kept) {
        FileHistory& history = histories()[tracked->path];
        history.overwrites.clear();
        history.syncedSize = sizeOf(tracked->real);
    }
    return rc;
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    return real(file)->pMethods->xFileSize(real(file), size);
}
int fileLock(sqlite3_file* file, int lock) {
    return real(file)->pMethods->xLock(real(file), lock);
}
int fileUnlock(sqlite3_file* file, int lock) {
    return real(file)->pMethods->xUnlock(real(file), lock);
}
int fileCheckReservedLock(sqlite3_file* file, int* out) {
    return real(file)->pMethods->xCheckReservedLock(real(file), out);
}
int fileControl(sqlite3_file* file, int op, void* argument) {
    return real(file)->pMethods->xFileControl(real(file), op, argument);
}
int fileSectorSize(sqlite3_file* file) {
    return real(file)->pMethods->xSectorSize(real(file));
}
int fileDeviceCharacteristics(sqlite3_file* file) {
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}
int fileShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
    return real(file)->pMethods->xShmMap(real(file), page, size, extend, out);
}
int fileShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* file) {
    real(file)->pMethods->xShmBarrier(real(file));
}
int fileShmUnmap(sqlite3_file* file, int deleteFlag) {
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}
// No memory-mapped reads: every byte read goes through xRead.
int fileFetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    return SQLITE_OK;
}
int fileUnfetch(sqlite3_file*, sqlite3_int64, void*) {
    return SQLITE_OK;
}

// Version 3 of the method table includes the shared-memory and fetch members. All of them are
// forwarded, except fetch.
const sqlite3_io_methods kMethods{
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* tracked = reinterpret_cast<Tracked*>(file);
    // The real file occupies the bytes SQLite reserved right after the Tracked part (see
    // szOsFile).
    tracked->real = reinterpret_cast<sqlite3_file*>(tracked + 1);
    const int rc = realVfs->xOpen(realVfs, name, tracked->real, flags, outFlags);
    if (rc != SQLITE_OK || !tracked->real->pMethods) {
        // A null pMethods tells SQLite not to call xClose. path is never constructed on this path,
        // so fileClose never destroys it.
        file->pMethods = nullptr;
        return rc;
    }
    new (&tracked->path) std::string(name ? name : "");
    // Only named main stores and logs are tracked; journals and temporary files pass straight
    // through.
    tracked->kept = name && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)) != 0;
    file->pMethods = &kMethods;
    if (tracked->kept) {
        const std::lock_guard lock(historyMutex());
        auto [entry, added] = histories().try_emplace(tracked->path);
        if (added) {
            // What is on the disk when a store is first opened counts as synced.
            entry->second.syncedSize = sizeOf(tracked->real);
        }
        entry->second.mainStore = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    }
    return rc;
}

}  // namespace

void installPowerLossVfs() {
    if (realVfs) {
        return;
    }
    // Whatever file layer is the default at install time becomes the real one.
    realVfs = sqlite3_vfs_find(nullptr);
    vfs = *realVfs;
    vfs.zName = "power-loss";
    // The copy inherits every other method; only the per-file size and open change.
    vfs.szOsFile = static_cast<int>(sizeof(Tracked)) + realVfs->szOsFile;
    vfs.xOpen = open;
    // The second argument, 1, makes this layer the default for stores opened afterwards.
    sqlite3_vfs_register(&vfs, 1);
}

void losePower() {
    // Held until the end: no thread writes a file while it is put back, nor after.
    historyMutex().lock();
    for (auto& [path, history] : histories()) {
        // Files that cannot be opened are skipped.
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Restoring newest first leaves each range with its bytes from the last sync.
        for (auto it = history.overwrites.rbegin(); it != history.overwrites.rend(); ++it) {
            if (::pwrite(fd, it->bytes.data(), it->bytes.size(), it->offset) < 0) {
                std::abort();
            }
        }
        // Drops anything appended since the last sync.
        if (::ftruncate(fd, history.syncedSize) != 0) {
            std::abort();
        }
        ::close(fd);
        if (history.mainStore) {
            ::unlink((path + "-shm").c_str());
        }
    }
    // Ends the process without running exit handlers or static destructors.
    std::_Exit(0);
}

}  // namespace modeltest
