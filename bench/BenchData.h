// What the benchmarks share: the generated databases they run on, the median of their runs
// and how they give up.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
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

// The 10 columns the export benchmarks write of each client, in this order.
inline QStringList exportColumns() {
    using namespace Qt::StringLiterals;
    return {u"客户编号"_s, u"隶属营业厅"_s, u"姓名"_s,     u"性别"_s, u"出生日期"_s,
            u"年龄"_s,     u"身份证号"_s,   u"联系电话"_s, u"地址"_s, u"开户日期"_s};
}

// Makes target (a file, or a database on a server: postgresql://...) with tavrell-db generate:
// 200 branches and that many clients, the account bench as its super user.
inline void generate(const QString& target, qint64 clients) {
    using namespace Qt::StringLiterals;
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TAVRELL_ADMIN_PASSWORD"_s, u"bench-only"_s);
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.start(QString::fromUtf8(TAVRELL_DB_TOOL),
               {u"generate"_s, target, u"--clients"_s, QString::number(clients), u"--admin"_s, u"bench"_s});
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        fail(u"tavrell-db generate failed"_s);
    }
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
    generate(part, clients);
    if (!QFile::rename(part, path)) {
        fail(u"cannot rename "_s + part);
    }
    return path;
}

}  // namespace bench
