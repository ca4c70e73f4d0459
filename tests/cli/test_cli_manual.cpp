// The manual page of nemuralto-cli follows the tool: every command has its section, and every
// option, settings key and output field that a command's --help names is in the page. Every
// command's help also says which data file it uses without --data.

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include "support/cli.h"

using nemu::testing::CliRun;
using nemu::testing::run_cli_command;

namespace {

// The page as it reads, without roff's escaped hyphens.
QString manual_text()
{
    QFile f(QStringLiteral(NEMU_SOURCE_DIR "/packaging/nemuralto-cli.1.in"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

// The commands the tool's usage lists: "  name   what it does" under "commands:".
QStringList commands()
{
    const QString usage = QString::fromUtf8(run_cli_command(QStringLiteral("--help"), {}).out);
    QStringList names;
    bool in_list = false;
    for (const QString& line : usage.split(QLatin1Char('\n'))) {
        if (line == QLatin1String("commands:"))
            in_list = true;
        else if (line.isEmpty())
            in_list = false;
        else if (in_list)
            names << line.trimmed().section(QLatin1Char(' '), 0, 0);
    }
    return names;
}

} // namespace

class CliManualTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void every_command_is_documented()
    {
        const QString manual = manual_text();
        QVERIFY(!manual.isEmpty());
        const QStringList names = commands();
        QVERIFY(names.contains(QStringLiteral("predict")));
        for (const QString& command : names) {
            QVERIFY2(manual.contains(QStringLiteral(".SS \"%1 ").arg(command)), qPrintable(command));
            const CliRun help = run_cli_command(command, {QStringLiteral("--help")});
            QCOMPARE(help.code, 0);
            QString text = QString::fromUtf8(help.out);
            // Every command says where it looks without --data: here, beside the build's tool.
            QVERIFY2(text.contains(QStringLiteral("\nwithout --data: %1 (beside the program)\n")
                                       .arg(QFileInfo(QStringLiteral(NEMU_CLI_PATH)).absolutePath() +
                                            QStringLiteral("/loto6.dat"))),
                     qPrintable(text));
            // That line holds a path of the machine, which may hold anything.
            text.remove(QRegularExpression(QStringLiteral("^without --data:.*$"),
                                           QRegularExpression::MultilineOption));
            // Options, and identifiers such as settings keys and JSON fields.
            static const QRegularExpression words(QStringLiteral("--[a-z][a-z-]*|\\b[a-z][a-z0-9]*_[a-z0-9_]+\\b"));
            for (auto it = words.globalMatch(text); it.hasNext();) {
                const QString word = it.next().captured();
                QVERIFY2(manual.contains(word), qPrintable(command + QStringLiteral(": ") + word));
            }
        }
    }
};

QTEST_GUILESS_MAIN(CliManualTest)
#include "test_cli_manual.moc"
