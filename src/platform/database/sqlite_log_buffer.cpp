#include "platform/database/sqlite_log_buffer.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace tallyvo::sqlite_log {
namespace {

constexpr const char* kName = "tallyvo-log";
// Large enough that a commit's pages go in a few writes, small enough to
// stay a detail beside the page cache of each connection.
constexpr std::size_t kGather = 512 * 1024;
// The unix layer writes at most 128 KB in one call (it keeps 17 bits of a
// length, its pages being at most 64 KB): larger runs go in pieces.
constexpr std::size_t kPiece = 124 * 1024;

struct File {
    sqlite3_file base;  // first: SQLite holds a File as its sqlite3_file
    sqlite3_file* real = nullptr;
    bool log = false;             // the write-ahead log, whose appends are gathered
    File* database = nullptr;     // a log's database file (of the same connection)
    File* openLog = nullptr;      // a database file's log, while it is open
    const char* name = nullptr;   // a database file's name, as SQLite gave it
    std::vector<char> gathered;  // only a log's: writing it out is a no-op for any other file
    sqlite3_int64 gatheredAt = 0;

    int flush() {
        for (std::size_t from = 0; from < gathered.size(); from += kPiece) {
            const std::size_t n = std::min(kPiece, gathered.size() - from);
            const int rc = real->pMethods->xWrite(real, gathered.data() + from, static_cast<int>(n),
                                                  gatheredAt + static_cast<sqlite3_int64>(from));
            // Kept on failure: the next read, sync or size tries again and reports it.
            if (rc != SQLITE_OK) return rc;
        }
        gathered.clear();
        return SQLITE_OK;
    }
};

constexpr std::size_t realOffset() {
    constexpr std::size_t a = alignof(std::max_align_t);
    return (sizeof(File) + a - 1) / a * a;
}

sqlite3_vfs* realVfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }
File* fileOf(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

// The tables below are never destroyed: a database held until the program
// ends (in a static) closes its files after every static of this file is gone.

// Each connection's database file by the name pointer SQLite gave it: a
// log's name leads back to that very pointer (sqlite3_filename_database).
std::mutex& pairsMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::unordered_map<const char*, File*>& databases() {
    static auto* map = new std::unordered_map<const char*, File*>;
    return *map;
}

int fileClose(sqlite3_file* f) {
    File* file = fileOf(f);
    int rc = file->flush();
    const int closed = file->real->pMethods->xClose(file->real);
    if (rc == SQLITE_OK) rc = closed;
    {
        std::lock_guard lock(pairsMutex());
        if (file->database) file->database->openLog = nullptr;
        if (file->openLog) file->openLog->database = nullptr;
        if (file->name) {
            const auto it = databases().find(file->name);
            if (it != databases().end() && it->second == file) databases().erase(it);
        }
    }
    file->~File();
    return rc;
}

int fileRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    File* file = fileOf(f);
    if (const int rc = file->flush(); rc != SQLITE_OK) return rc;
    return file->real->pMethods->xRead(file->real, out, amount, offset);
}

int fileWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    File* file = fileOf(f);
    if (!file->log) return file->real->pMethods->xWrite(file->real, data, amount, offset);
    const auto size = static_cast<std::size_t>(amount);
    const bool follows =
        !file->gathered.empty() && offset == file->gatheredAt + static_cast<sqlite3_int64>(file->gathered.size());
    if (!follows || file->gathered.size() + size > kGather) {
        // Anything else (a frame written again, the log begun anew) goes
        // after what was gathered, in order.
        if (const int rc = file->flush(); rc != SQLITE_OK) return rc;
        if (size >= kPiece) return file->real->pMethods->xWrite(file->real, data, amount, offset);
        file->gatheredAt = offset;
    }
    if (file->gathered.capacity() < kGather) file->gathered.reserve(kGather);
    const auto* bytes = static_cast<const char*>(data);
    file->gathered.insert(file->gathered.end(), bytes, bytes + size);
    return SQLITE_OK;
}

int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    File* file = fileOf(f);
    if (const int rc = file->flush(); rc != SQLITE_OK) return rc;
    return file->real->pMethods->xTruncate(file->real, size);
}

int fileSync(sqlite3_file* f, int flags) {
    File* file = fileOf(f);
    if (const int rc = file->flush(); rc != SQLITE_OK) return rc;
    return file->real->pMethods->xSync(file->real, flags);
}

int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    File* file = fileOf(f);
    if (const int rc = file->flush(); rc != SQLITE_OK) return rc;
    return file->real->pMethods->xFileSize(file->real, size);
}

int fileLock(sqlite3_file* f, int level) { return fileOf(f)->real->pMethods->xLock(fileOf(f)->real, level); }
int fileUnlock(sqlite3_file* f, int level) { return fileOf(f)->real->pMethods->xUnlock(fileOf(f)->real, level); }
int fileCheckReservedLock(sqlite3_file* f, int* out) {
    return fileOf(f)->real->pMethods->xCheckReservedLock(fileOf(f)->real, out);
}

int fileControl(sqlite3_file* f, int op, void* arg) {
    File* file = fileOf(f);
    if (const int rc = file->flush(); rc != SQLITE_OK) return rc;
    return file->real->pMethods->xFileControl(file->real, op, arg);
}

int fileSectorSize(sqlite3_file* f) { return fileOf(f)->real->pMethods->xSectorSize(fileOf(f)->real); }
int fileDeviceCharacteristics(sqlite3_file* f) {
    return fileOf(f)->real->pMethods->xDeviceCharacteristics(fileOf(f)->real);
}

int fileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return fileOf(f)->real->pMethods->xShmMap(fileOf(f)->real, region, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return fileOf(f)->real->pMethods->xShmLock(fileOf(f)->real, offset, n, flags);
}
// A commit's new log header is made visible just after this barrier: the
// frames it names are written first, whatever the sync setting. A barrier
// cannot report a failed write; with synchronous=FULL the commit's sync
// has already written them (and reported any failure), so this writes
// nothing then.
void fileShmBarrier(sqlite3_file* f) {
    File* file = fileOf(f);
    if (file->openLog) file->openLog->flush();
    file->real->pMethods->xShmBarrier(file->real);
}
int fileShmUnmap(sqlite3_file* f, int deleteFlag) {
    return fileOf(f)->real->pMethods->xShmUnmap(fileOf(f)->real, deleteFlag);
}
int fileFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    File* file = fileOf(f);
    if (const int rc = file->flush(); rc != SQLITE_OK) return rc;
    return file->real->pMethods->xFetch(file->real, offset, amount, out);
}
int fileUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return fileOf(f)->real->pMethods->xUnfetch(fileOf(f)->real, offset, page);
}

// The real file's own methods decide which of these SQLite may call.
sqlite3_io_methods methodsFor(const sqlite3_io_methods& real) {
    sqlite3_io_methods m{};
    m.iVersion = real.iVersion < 3 ? real.iVersion : 3;
    m.xClose = fileClose;
    m.xRead = fileRead;
    m.xWrite = fileWrite;
    m.xTruncate = fileTruncate;
    m.xSync = fileSync;
    m.xFileSize = fileSize;
    m.xLock = fileLock;
    m.xUnlock = fileUnlock;
    m.xCheckReservedLock = fileCheckReservedLock;
    m.xFileControl = fileControl;
    m.xSectorSize = fileSectorSize;
    m.xDeviceCharacteristics = fileDeviceCharacteristics;
    if (m.iVersion >= 2) {
        m.xShmMap = real.xShmMap ? fileShmMap : nullptr;
        m.xShmLock = real.xShmLock ? fileShmLock : nullptr;
        m.xShmBarrier = real.xShmBarrier ? fileShmBarrier : nullptr;
        m.xShmUnmap = real.xShmUnmap ? fileShmUnmap : nullptr;
    }
    if (m.iVersion >= 3) {
        m.xFetch = real.xFetch ? fileFetch : nullptr;
        m.xUnfetch = real.xUnfetch ? fileUnfetch : nullptr;
    }
    return m;
}

// One table of methods per kind of real file met (the unix layer has a few).
const sqlite3_io_methods* methodsOf(const sqlite3_io_methods* real) {
    static auto* mutex = new std::mutex;
    static auto* made = new std::unordered_map<const sqlite3_io_methods*, sqlite3_io_methods>;
    std::lock_guard lock(*mutex);
    auto it = made->find(real);
    if (it == made->end()) it = made->emplace(real, methodsFor(*real)).first;
    return &it->second;
}

int vfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = new (f) File();
    file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + realOffset());
    file->real->pMethods = nullptr;
    const int rc = realVfs(vfs)->xOpen(realVfs(vfs), name, file->real, flags, outFlags);
    if (rc != SQLITE_OK || file->real->pMethods == nullptr) {
        if (file->real->pMethods) file->real->pMethods->xClose(file->real);
        file->~File();
        f->pMethods = nullptr;
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    {
        std::lock_guard lock(pairsMutex());
        if ((flags & SQLITE_OPEN_MAIN_DB) && name) {
            file->name = name;
            databases()[name] = file;
        } else if ((flags & SQLITE_OPEN_WAL) && name) {
            // Gathered only when the commit barrier can write it out: a log
            // whose database file is unknown is written as it comes.
            const auto it = databases().find(sqlite3_filename_database(name));
            if (it != databases().end()) {
                file->log = true;
                file->database = it->second;
                it->second->openLog = file;
            }
        }
    }
    f->pMethods = methodsOf(file->real->pMethods);
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    return realVfs(vfs)->xDelete(realVfs(vfs), name, syncDir);
}
int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return realVfs(vfs)->xAccess(realVfs(vfs), name, flags, out);
}
int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return realVfs(vfs)->xFullPathname(realVfs(vfs), name, size, out);
}
void* vfsDlOpen(sqlite3_vfs* vfs, const char* name) { return realVfs(vfs)->xDlOpen(realVfs(vfs), name); }
void vfsDlError(sqlite3_vfs* vfs, int size, char* out) { realVfs(vfs)->xDlError(realVfs(vfs), size, out); }
void (*vfsDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    return realVfs(vfs)->xDlSym(realVfs(vfs), handle, symbol);
}
void vfsDlClose(sqlite3_vfs* vfs, void* handle) { realVfs(vfs)->xDlClose(realVfs(vfs), handle); }
int vfsRandomness(sqlite3_vfs* vfs, int size, char* out) {
    return realVfs(vfs)->xRandomness(realVfs(vfs), size, out);
}
int vfsSleep(sqlite3_vfs* vfs, int micros) { return realVfs(vfs)->xSleep(realVfs(vfs), micros); }
int vfsCurrentTime(sqlite3_vfs* vfs, double* out) { return realVfs(vfs)->xCurrentTime(realVfs(vfs), out); }
int vfsGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    return realVfs(vfs)->xGetLastError(realVfs(vfs), size, out);
}
int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return realVfs(vfs)->xCurrentTimeInt64(realVfs(vfs), out);
}

sqlite3_vfs* registered() {
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    if (real == nullptr) throw std::runtime_error("no SQLite file system layer");
    static sqlite3_vfs vfs{};
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(realOffset()) + real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = kName;
    vfs.pAppData = real;
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xDlOpen = vfsDlOpen;
    vfs.xDlError = vfsDlError;
    vfs.xDlSym = vfsDlSym;
    vfs.xDlClose = vfsDlClose;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsGetLastError;
    vfs.xCurrentTimeInt64 = real->iVersion >= 2 && real->xCurrentTimeInt64 ? vfsCurrentTimeInt64 : nullptr;
    if (const int rc = sqlite3_vfs_register(&vfs, 0); rc != SQLITE_OK)
        throw std::runtime_error(std::string("cannot register the log layer: ") + sqlite3_errstr(rc));
    return &vfs;
}

}  // namespace

const char* bufferedLogVfs() {
    static sqlite3_vfs* vfs = registered();
    return vfs->zName;
}

}  // namespace tallyvo::sqlite_log
