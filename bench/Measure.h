// What the benchmarks measure beside the figures of BenchData.h: the event loop's longest
// gap, the statements the program's connection stepped, to run them again bare, and the peak
// memory of a piece of work.
#pragma once

#include <malloc.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace bench {

// The largest gap between the ticks of a 1 ms timer since start(): how long the event loop
// went without running.
class StallWatch {
public:
    StallWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        clock_.start();
        timer_.start(1);
    }
    void start() {
        tick();
        worst_ = 0;
    }
    double stop() {
        tick();
        return worst_ / 1e6;
    }

private:
    void tick() {
        const qint64 now = clock_.nsecsElapsed();
        worst_ = std::max(worst_, now - last_);
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

// The statements a connection steps while recording, with their bound values written in;
// those a trigger runs are left out, as stepping their statement runs them again.
class Recorder {
public:
    explicit Recorder(void* handle) : db_(static_cast<sqlite3*>(handle)) {
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &Recorder::traced, this);
    }
    ~Recorder() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    void start() {
        statements_.clear();
        on_ = true;
    }
    QList<QByteArray> stop() {
        on_ = false;
        return statements_;
    }

private:
    static int traced(unsigned, void* self, void* statement, void* text) {
        auto* r = static_cast<Recorder*>(self);
        if (r->on_ && qstrncmp(static_cast<const char*>(text), "--", 2) != 0) {
            if (char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement))) {
                r->statements_.append(QByteArray(expanded));
                sqlite3_free(expanded);
            }
        }
        return 0;
    }
    sqlite3* db_;
    bool on_ = false;
    QList<QByteArray> statements_;
};

// This process's resident size, in KB.
inline long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return 0;
}

struct Measured {
    double seconds = 0;
    long beforeKb = 0;  // the resident size before the work
    long peakKb = 0;    // the largest one seen while it ran
    double peakMb() const { return double(peakKb - beforeKb) / 1024.0; }
};

// Runs work while a sampler reads the resident size every 5 ms.
template <typename Work>
Measured measure(Work&& work) {
    ::malloc_trim(0);  // what earlier work freed goes back, so that each run starts from the same
    Measured m;
    m.beforeKb = residentKb();
    std::atomic<long> peak{m.beforeKb};
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done.load()) {
            peak.store(std::max(peak.load(), residentKb()));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QElapsedTimer clock;
    clock.start();
    work();
    m.seconds = double(clock.nsecsElapsed()) / 1e9;
    done.store(true);
    sampler.join();
    m.peakKb = std::max(peak.load(), residentKb());
    return m;
}

}  // namespace bench
