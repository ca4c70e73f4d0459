// The report of the command-line tool is the report that the program saves for the same settings.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "history/draw_file.h"
#include "support/cli.h"
#include "support/fake_dialogs.h"
#include "support/files.h"
#include "support/program.h"

using namespace nemu;
using nemu::testing::FakeDialogs;

namespace {

// Returns the whole file, or an empty array when it cannot be opened. A missing file and an empty
// file therefore read the same, so checks that must tell them apart also call QFile::exists.
QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each slot that has a _data twin runs once per row the twin adds, and reads that row's columns
// with QFETCH.
class CliReportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void window_and_tool_write_the_same_report_data();
    void window_and_tool_write_the_same_report();
    void tool_writes_over_none_of_the_programs_files_data();
    void tool_writes_over_none_of_the_programs_files();
};

// One row drives both runs: its values are set on the settings window's widgets and also written
// into the tool's settings file. The second row, for example, selects combo index 1, level index
// 0, mode index 1 and clears the cycle check box.
void CliReportTest::window_and_tool_write_the_same_report_data()
{
    QTest::addColumn<int>("target_index");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("cycle_on");
    QTest::newRow("defaults") << 0 << 2 << 0 << true;
    QTest::newRow("next draw, level I, affinity, no cycle") << 1 << 0 << 1 << false;
}

void CliReportTest::window_and_tool_write_the_same_report()
{
    QFETCH(int, target_index);
    QFETCH(int, level);
    QFETCH(int, mode);
    QFETCH(bool, cycle_on);
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("loto6.dat"));
    // Both runs read this copy in the temporary directory. QFile::copy fails if the target already
    // exists, and a fresh QTemporaryDir rules that out.
    QVERIFY(QFile::copy(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6.dat"), data));

    // The program, just started: its first prediction from the settings window, then Ctrl+S.
    FakeDialogs dialogs;
    nemu::testing::TestProgram p;
    p.session.set_data_path(data);
    // The session gets the same draws that the tool later reads through --data, so the two
    // predictions start from identical history.
    QCOMPARE(load_draw_file(p.session.history(), p.session.data_path()), LoadResult::Loaded);
    p.main->show();
    p.menu("yosou_start");
    QWidget* settings = p.window("yosou_set");
    QVERIFY(settings);
    settings->findChild<QComboBox*>(QStringLiteral("com_yosou"))->setCurrentIndex(target_index);
    settings->findChild<QComboBox*>(QStringLiteral("com_ken1"))->setCurrentIndex(level);
    settings->findChild<QComboBox*>(QStringLiteral("com_kumi"))->setCurrentIndex(mode);
    settings->findChild<QCheckBox*>(QStringLiteral("chk_sw_1"))->setChecked(cycle_on);
    QTest::mouseClick(settings->findChild<QPushButton*>(QStringLiteral("bot_ok")), Qt::LeftButton);
    // The OK click must have produced a prediction, or the save below would have nothing to
    // report.
    QVERIFY(p.session.prediction_state() == Session::PredictionState::Made);
    const QString window_report = dir.filePath(QStringLiteral("window.txt"));
    // The name is queued in dialogs.save_names before file_hozon is triggered, so the save that
    // the menu starts writes into the temporary directory.
    dialogs.save_names.push_back(window_report);
    p.menu("file_hozon");
    // The finished-writing message shows the report is complete on disk before its bytes are read
    // below.
    QCOMPARE(dialogs.last_text(), QStringLiteral("ﾌｧｲﾙへの書き出しが終了しました。"));

    // The tool with the same choices.
    const QString settings_file = dir.filePath(QStringLiteral("settings.json"));
    QFile s(settings_file);
    QVERIFY(s.open(QIODevice::WriteOnly));
    // The keys match the widget object names. The second element of chk_sw carries cycle_on, as
    // chk_sw_1 does in the window; the other three stay true. For the second row the text becomes
    // {"com_yosou": 1, "com_ken1": 0, "com_kumi": 1, "chk_sw": [true, false, true, true]}.
    s.write(QStringLiteral(R"({"com_yosou": %1, "com_ken1": %2, "com_kumi": %3, "chk_sw": [true, %4, true, true]})")
                .arg(target_index)
                .arg(level)
                .arg(mode)
                .arg(cycle_on ? QStringLiteral("true") : QStringLiteral("false"))
                .toUtf8());
    // Closing flushes the JSON before the tool process opens the file.
    s.close();
    const QString tool_report = dir.filePath(QStringLiteral("tool.txt"));
    QProcess cli;
    cli.start(QStringLiteral(NEMU_CLI_PATH),
              {QStringLiteral("predict"), QStringLiteral("--data"), data, QStringLiteral("--settings"), settings_file,
               QStringLiteral("--report"), tool_report});
    // A run longer than 120 s fails here instead of comparing a partial report.
    QVERIFY(cli.waitForFinished(120000));
    QCOMPARE(cli.exitCode(), 0);

    const QByteArray bytes = read_file(window_report);
    // Checking the line count first stops two unreadable reports, both read as empty, from passing
    // the byte comparison.
    QCOMPARE(bytes.count('\n'), 64);
    QCOMPARE(read_file(tool_report), bytes);
}

// Both subcommands that write a file to a path named on the command line are covered.
void CliReportTest::tool_writes_over_none_of_the_programs_files_data()
{
    QTest::addColumn<QStringList>("command"); // the file to write follows
    QTest::newRow("predict --report") << QStringList{"predict", "--report"};
    QTest::newRow("export --csv") << QStringList{"export", "--csv"};
}

// The temporary directory holds the data file, three program files whose content is their own
// name, and a link to the data file. The tool's output option then points at each of these in turn
// and must refuse every one.
void CliReportTest::tool_writes_over_none_of_the_programs_files()
{
    QFETCH(QStringList, command);
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("loto6.dat"));
    QVERIFY(QFile::copy(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6.dat"), data));
    // Each file's content is its name, so the byte comparison below catches any overwrite.
    for (const char* name : {"nemuralto.db", "nemuralto.db-wal", "loto6-prizes.csv"})
        QVERIFY(nemu::testing::write_bytes(dir.filePath(QLatin1String(name)), name));
    // link.txt is a symbolic link to the data file. The tool must refuse it as the draw data even
    // though its name differs.
    QVERIFY(QFile::link(data, dir.filePath(QStringLiteral("link.txt"))));
    // Each entry pairs a file name with the description its refusal message must contain. The -shm
    // and .lock entries are never created, so they also check that a refusal does not create the
    // file.
    const struct {
        const char* name;
        QString what;
    } own[] = {{"loto6.dat", QStringLiteral("抽選データ")},
               {"link.txt", QStringLiteral("抽選データ")},
               {"nemuralto.db", QStringLiteral("予想と購入の記録")},
               {"nemuralto.db-wal", QStringLiteral("予想と購入の記録")},
               {"nemuralto.db-shm", QStringLiteral("予想と購入の記録")},
               {"loto6.dat.lock", QStringLiteral("抽選データのロック")},
               {"loto6-prizes.csv", QStringLiteral("当せん口数・賞金")}};
    for (const auto& file : own) {
        const QString path = dir.filePath(QLatin1String(file.name));
        const bool existed = QFile::exists(path);
        const QByteArray before = read_file(path);
        // command[0] is the subcommand and command[1] its output option. For the first row this
        // runs predict with ["--report", path, "--data", data].
        const QStringList args = QStringList{command[1], path, "--data", data};
        const nemu::testing::CliRun r = nemu::testing::run_cli_command(command[0], args);
        // A refusal has exit status 2, names the kind of file on stderr and prints nothing on
        // stdout. The file's existence and bytes are left as they were.
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(file.what + QStringLiteral("のファイルには書き出せません。")), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(QFile::exists(path), existed);
        QCOMPARE(read_file(path), before);
    }
    // Any other file is written, an existing one replaced, as on any command line.
    const QString mine = dir.filePath(QStringLiteral("mine.txt"));
    QVERIFY(nemu::testing::write_bytes(mine, "mine"));
    QCOMPARE(nemu::testing::run_cli_command(command[0], {command[1], mine, "--data", data}).code, 0);
    // More than 100 bytes shows that the four-byte "mine" was replaced by real output.
    QVERIFY(read_file(mine).size() > 100);
}

QTEST_MAIN(CliReportTest)
#include "test_cli_report.moc"
