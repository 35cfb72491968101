// crash_writer FILE ROWS: leaves FILE as a writer killed in the middle of its commit does.
//
// It adds ROWS clients in one transaction, all pages held in a page cache big enough that
// nothing reaches the database file before COMMIT. A VFS over the default one lets the
// commit's first write (the header page, which carries the grown page count) through and
// ends the process before the next, so the file is left shorter than its header says, beside
// its hot journal. Exit status 42: ended as planned; anything else: it did not get there.

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kEndedAtCommit = 42;
constexpr int kFailed = 1;

sqlite3_vfs* realVfs = nullptr;
bool committing = false;

// Our file: the methods' table first, as SQLite expects, then the real file after it.
struct ShimFile {
    sqlite3_file base;
    bool mainDatabase;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ShimFile* shim(sqlite3_file* file) {
    return reinterpret_cast<ShimFile*>(file);
}
sqlite3_file* real(sqlite3_file* file) {
    return shim(file)->real();
}

int shimWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    if (shim(file)->mainDatabase) {
        if (!committing) {
            std::fprintf(stderr, "crash_writer: the database file was written before COMMIT\n");
            _exit(kFailed);
        }
        const int rc = real(file)->pMethods->xWrite(real(file), data, amount, offset);
        _exit(offset == 0 && rc == SQLITE_OK ? kEndedAtCommit : kFailed);
    }
    return real(file)->pMethods->xWrite(real(file), data, amount, offset);
}

int shimClose(sqlite3_file* file) {
    return real(file)->pMethods->xClose(real(file));
}
int shimRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
    return real(file)->pMethods->xRead(real(file), data, amount, offset);
}
int shimTruncate(sqlite3_file* file, sqlite3_int64 size) {
    return real(file)->pMethods->xTruncate(real(file), size);
}
int shimSync(sqlite3_file* file, int flags) {
    return real(file)->pMethods->xSync(real(file), flags);
}
int shimFileSize(sqlite3_file* file, sqlite3_int64* size) {
    return real(file)->pMethods->xFileSize(real(file), size);
}
int shimLock(sqlite3_file* file, int lock) {
    return real(file)->pMethods->xLock(real(file), lock);
}
int shimUnlock(sqlite3_file* file, int lock) {
    return real(file)->pMethods->xUnlock(real(file), lock);
}
int shimCheckReservedLock(sqlite3_file* file, int* out) {
    return real(file)->pMethods->xCheckReservedLock(real(file), out);
}
int shimFileControl(sqlite3_file* file, int op, void* arg) {
    return real(file)->pMethods->xFileControl(real(file), op, arg);
}
int shimSectorSize(sqlite3_file* file) {
    return real(file)->pMethods->xSectorSize(real(file));
}
int shimDeviceCharacteristics(sqlite3_file* file) {
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

// Rollback-journal files only: no shared memory, no memory map (version 1 methods).
const sqlite3_io_methods shimMethods = {
    1,
    shimClose,
    shimRead,
    shimWrite,
    shimTruncate,
    shimSync,
    shimFileSize,
    shimLock,
    shimUnlock,
    shimCheckReservedLock,
    shimFileControl,
    shimSectorSize,
    shimDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    ShimFile* f = shim(file);
    f->base.pMethods = nullptr;
    f->mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const int rc = realVfs->xOpen(realVfs, name, f->real(), flags, outFlags);
    if (rc == SQLITE_OK && f->real()->pMethods) {
        f->base.pMethods = &shimMethods;
    }
    return rc;
}

bool run(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "crash_writer: %s: %s\n", sql, message ? message : "?");
        sqlite3_free(message);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: crash_writer FILE ROWS\n");
        return kFailed;
    }
    const long rows = std::strtol(argv[2], nullptr, 10);
    realVfs = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs vfs = *realVfs;
    vfs.zName = "crash-at-commit";
    vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + realVfs->szOsFile;
    vfs.xOpen = shimOpen;
    vfs.pNext = nullptr;
    sqlite3_vfs_register(&vfs, 0);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, vfs.zName) != SQLITE_OK) {
        std::fprintf(stderr, "crash_writer: %s\n", sqlite3_errmsg(db));
        return kFailed;
    }
    if (!run(db, "PRAGMA cache_size = -262144") || !run(db, "PRAGMA cache_spill = OFF") ||
        !run(db, "PRAGMA mmap_size = 0") || !run(db, "BEGIN IMMEDIATE")) {
        return kFailed;
    }
    sqlite3_stmt* insert = nullptr;
    const char* sql =
        "INSERT INTO \"客户详细资料\" (\"客户编号\", \"姓名\", \"隶属营业厅\", \"备注\") VALUES (?, '崩溃', "
        "1, ?)";
    if (sqlite3_prepare_v2(db, sql, -1, &insert, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "crash_writer: %s\n", sqlite3_errmsg(db));
        return kFailed;
    }
    const std::string remark(600, 'x');
    for (long i = 0; i < rows; ++i) {
        const std::string number = "K" + std::to_string(i);
        sqlite3_bind_text(insert, 1, number.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, remark.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            std::fprintf(stderr, "crash_writer: %s\n", sqlite3_errmsg(db));
            return kFailed;
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    committing = true;
    run(db, "COMMIT");
    std::fprintf(stderr, "crash_writer: the commit ended without writing the database file\n");
    return kFailed;
}
