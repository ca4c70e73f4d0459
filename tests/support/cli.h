#pragma once
// Runs nemuralto-cli as a process and keeps what it printed.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace nemu::testing {

struct CliRun {
    int code = -1; // exit status; -1 when it crashed or did not finish
    QByteArray out;
    QString err;
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
};

inline CliRun run_cli_command(const QString& command, const QStringList& args,
                              const QString& program = QStringLiteral(NEMU_CLI_PATH))
{
    QProcess p;
    p.start(program, QStringList{command} + args);
    CliRun r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The whole numbers of a JSON list.
inline QList<int> ints(const QJsonValue& v)
{
    QList<int> out;
    for (const QJsonValue& x : v.toArray())
        out << x.toInt();
    return out;
}

} // namespace nemu::testing
