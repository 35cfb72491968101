// What the benchmarks share: the generated databases they run on, the median of their runs
// and how they give up.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

[[noreturn]] inline void fail(const QString& what) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(what));
    std::exit(1);
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// build/bench-data/clients-N.mdb, made with tavrell-db generate unless it is there. It is
// written under a temporary name first, so a stopped run leaves no half-made file behind.
inline QString database(qint64 clients) {
    using namespace Qt::StringLiterals;
    const QString folder = QString::fromUtf8(TAVRELL_BENCH_DATA);
    const QString path = folder + u"/clients-%1.mdb"_s.arg(clients);
    if (QFileInfo::exists(path)) {
        return path;
    }
    QDir().mkpath(folder);
    const QString part = path + u".part"_s;
    QFile::remove(part);
    std::fprintf(stderr, "making %s ...\n", qPrintable(path));
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TAVRELL_ADMIN_PASSWORD"_s, u"bench-only"_s);
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QString::fromUtf8(TAVRELL_DB_TOOL),
               {u"generate"_s, part, u"--clients"_s, QString::number(clients), u"--admin"_s, u"bench"_s});
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0 ||
        !QFile::rename(part, path)) {
        fail(u"tavrell-db generate failed"_s);
    }
    return path;
}

}  // namespace bench
