// steady_writer FILE commit MIN_MS MAX_MS | FILE lock MS: another program on a database file.
//
// commit: adds a client in a transaction of its own every MIN_MS to MAX_MS milliseconds, each
// waiting up to 10 s for a lock, as a busy program does; says "ready" after its first commit.
// lock: holds the file's exclusive lock (a write begun and not committed) for MS milliseconds,
// or, with MS 0, until its standard input closes; says "ready" once it holds it, "released"
// when it lets it go.
// Either ends when its standard input closes, saying "commits N failures M".
#include <poll.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

// Waits up to ms for the standard input to close; true when it has.
bool inputClosed(int ms) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, ms) <= 0) {
        return false;
    }
    char buffer[64];
    return read(STDIN_FILENO, buffer, sizeof buffer) <= 0;
}

void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool commit = argc == 5 && std::strcmp(argv[2], "commit") == 0;
    const bool lock = argc == 4 && std::strcmp(argv[2], "lock") == 0;
    if (!commit && !lock) {
        std::fprintf(stderr, "usage: steady_writer FILE commit MIN_MS MAX_MS | FILE lock MS\n");
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "steady_writer: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_busy_timeout(db, 10000);
    long commits = 0;
    long failures = 0;
    if (lock) {
        const char* sql =
            "BEGIN EXCLUSIVE; INSERT INTO \"Note\" (\"Note\") VALUES ('held'); DELETE FROM \"Note\" WHERE "
            "\"Note\" = 'held'";
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "steady_writer: %s\n", sqlite3_errmsg(db));
            return 1;
        }
        say("ready\n");
        const int ms = std::atoi(argv[3]);
        const bool closed = inputClosed(ms > 0 ? ms : -1);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        say("released\n");
        while (!closed && !inputClosed(-1)) {
        }
    } else {
        const int low = std::atoi(argv[3]);
        const int high = std::atoi(argv[4]);
        std::mt19937 random(20240612);
        std::uniform_int_distribution<int> pause(low, high);
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(
                db,
                "INSERT INTO \"客户详细资料\" (\"客户编号\", \"姓名\", \"隶属营业厅\") VALUES (?, "
                "'写入', 1)",
                -1, &insert, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "steady_writer: %s\n", sqlite3_errmsg(db));
            return 1;
        }
        do {
            char number[32];
            std::snprintf(number, sizeof number, "W%06ld", commits + failures);
            sqlite3_bind_text(insert, 1, number, -1, SQLITE_TRANSIENT);
            const bool done = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
                              sqlite3_step(insert) == SQLITE_DONE &&
                              sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
            sqlite3_reset(insert);
            if (done) {
                ++commits;
            } else {
                ++failures;
                std::fprintf(stderr, "steady_writer: %s\n", sqlite3_errmsg(db));
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
            if (commits + failures == 1) {
                say("ready\n");
            }
        } while (!inputClosed(pause(random)));
        sqlite3_finalize(insert);
    }
    std::printf("commits %ld failures %ld\n", commits, failures);
    sqlite3_close(db);
    return 0;
}
