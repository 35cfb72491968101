// A workbook as a real reader sees it: tests/support/read_xlsx.py (openpyxl), run as a process.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

struct ReadSheet {
    QString name;
    // Each cell as "type:value" with openpyxl's type (s text, n number, d date, b true/false);
    // an empty cell as an empty string.
    QList<QStringList> rows;
};

struct ReadBook {
    QList<ReadSheet> sheets;
    bool isTemplate = false;  // declared a template (.xltx), which opens as a new document
};

inline ReadBook readBook(const QString& path) {
    using namespace Qt::StringLiterals;
    QProcess reader;
    reader.start(QString::fromUtf8(TAVRELL_PYTHON3),
                 {qEnvironmentVariable("TAVRELL_SOURCE_DIR") + u"/tests/support/read_xlsx.py"_s, path});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        qWarning("read_xlsx.py failed: %s", reader.readAllStandardError().constData());
        return {};
    }
    ReadBook out;
    const QJsonDocument book = QJsonDocument::fromJson(reader.readAllStandardOutput());
    out.isTemplate = book[u"template"_s].toBool();
    const QJsonArray sheets = book[u"sheets"_s].toArray();
    for (const QJsonValue& s : sheets) {
        ReadSheet sheet{s[u"name"_s].toString(), {}};
        for (const QJsonValue& r : s[u"rows"_s].toArray()) {
            QStringList row;
            for (const QJsonValue& c : r.toArray()) {
                if (c.isNull()) {
                    row.append(QString());
                    continue;
                }
                const QJsonValue v = c[1];
                row.append(
                    c[0].toString() + u':' +
                    (v.isDouble() ? QString::number(v.toDouble(), 'g', 17) : v.toVariant().toString()));
            }
            sheet.rows.append(row);
        }
        out.sheets.append(sheet);
    }
    return out;
}

inline QList<ReadSheet> readBack(const QString& path) {
    return readBook(path).sheets;
}
