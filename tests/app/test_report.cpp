// The prediction report: its bytes and layout, and the save command of the main window.

#include <QAction>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include "app/main_window.h"
#include "app/report_export.h"
#include "gui/session.h"
#include "history/own_files.h"
#include "predict/report.h"
#include "support/fake_dialogs.h"

using namespace nemu;
using nemu::testing::FakeDialogs;

namespace {

// Every combination tells where it belongs: page p, block b, row r give p, 4+b, 10+r, 20+b, 30+r, 39+p.
ComboTable positional_table()
{
    // Index 0 of each dimension is left at zero; pages 1..4, combinations 1..30 and slots 1..6 are
    // filled. Take page 2, combination 7: b = 6/5 + 1 = 2 and r = 6%5 + 1 = 2, which gives 2, 6,
    // 12, 22, 32, 41. The largest value is 43.
    ComboTable t{};
    for (int p = 1; p <= 4; ++p)
        for (int c = 1; c <= 30; ++c) {
            const int b = (c - 1) / 5 + 1;
            const int r = (c - 1) % 5 + 1;
            const int numbers[6] = {p, 4 + b, 10 + r, 20 + b, 30 + r, 39 + p};
            for (int s = 1; s <= 6; ++s)
                t[p][c][s] = static_cast<int16_t>(numbers[s - 1]);
        }
    return t;
}

// An unreadable file yields "<missing>". A lost fixture then fails the comparison with a readable
// value rather than matching another empty result.
QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Checks that every byte of `bytes` was written.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The report ends in CR LF, so splitting on LF leaves an empty last piece, which is dropped. Each
// line keeps its trailing CR.
QList<QByteArray> report_lines(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast(); // after the last CR LF
    return lines;
}

} // namespace

// init and cleanup run around every test, so each test starts with a fresh folder, fake dialogs,
// session and main window.
class ReportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void bytes_match_fixture();
    void layout_and_encoding();
    void combinations_stand_where_the_main_window_shows_them();
    void empty_entry_keeps_the_layout();

    void no_prediction_opens_no_dialog();
    void dialog_proposes_draw_name_data();
    void dialog_proposes_draw_name();
    void new_file_is_written();
    void existing_file_data();
    void existing_file();
    void write_error_is_reported();

private:
    void predict(int target_draw);

    // Held by pointer so that init and cleanup can rebuild them for every test.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<FakeDialogs> fake_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<MainWindow> main_;
};

void ReportTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    fake_ = std::make_unique<FakeDialogs>();
    // The history (and the record beside it) in a folder of its own: the reports' folder holds
    // only what the report export writes.
    QDir(dir_->path()).mkdir(QStringLiteral("data"));
    // The data file sits in the "data" subfolder, so counting the files of the top folder sees
    // only reports.
    session_ = std::make_unique<Session>(dir_->filePath(QStringLiteral("data/loto6.dat")));
    main_ = std::make_unique<MainWindow>(*session_);
}

// Teardown runs in reverse order of creation. The main window goes before the session it was built
// on, and the folder is removed last.
void ReportTest::cleanup()
{
    main_.reset();
    session_.reset();
    fake_.reset();
    dir_.reset();
}

// What a finished prediction leaves behind, as far as the report reads it.
void ReportTest::predict(int target_draw)
{
    // Sets only the two engine fields the report reads, then announces the finished prediction.
    // Without the announcement the save command reports that nothing was predicted.
    session_->engine().combo_table = positional_table();
    session_->engine().target_draw = static_cast<int16_t>(target_draw);
    session_->announce_prediction_finished({true, true, true, true});
}

void ReportTest::bytes_match_fixture()
{
    // Compares byte for byte with the checked-in fixture; new_file_is_written reuses the same
    // fixture.
    const QByteArray expected = read_file(QStringLiteral(NEMU_SOURCE_DIR "/tests/app/fixtures/report_expected.txt"));
    QCOMPARE(prediction_report(positional_table()), expected);
}

void ReportTest::layout_and_encoding()
{
    const QByteArray bytes = prediction_report(positional_table());
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<QByteArray> lines = report_lines(bytes);
    QCOMPARE(lines.size(), 64);
    for (const QByteArray& l : lines)
        QVERIFY2(l.endsWith('\r') && !l.chopped(1).contains('\r'), l.constData());

    // Rules (header, four section rules, closing rule) are 57 bytes; data lines 56.
    QList<int> rules = {0, 63};
    for (int p = 0; p < 4; ++p)
        rules << 3 + 15 * p;
    for (int i : rules)
        QCOMPARE(lines[i].chopped(1).size(), 57);
    for (int p = 0; p < 4; ++p)
        for (int r = 0; r < 5; ++r) {
            QCOMPARE(lines[3 + 15 * p + 2 + r].chopped(1).size(), 56);
            QCOMPARE(lines[3 + 15 * p + 9 + r].chopped(1).size(), 56);
        }

    // Shift-JIS: the full-width captions are two bytes each, and the text reads back as written.
    QCOMPARE(lines[0].chopped(1),
             QByteArray("_/_/_/_/_/_/_/_/_/_/_/LOTO6\x97\x5C\x91\x7A\x8C\x8B\x89\xCA_/_/_/_/_/_/_/_/_/_/_/"));
    QCOMPARE(lines[4].mid(6, 6), QByteArray("\x81\x7C\x82\x50\x81\x7C")); // －１－
    // Decoding the whole report without error shows that every byte is valid in this code page.
    QStringDecoder decode("windows-31j");
    const QString text = decode(bytes);
    QVERIFY(!decode.hasError());
    QVERIFY(text.contains(QStringLiteral("-----------------------組み合せ４------------------------\r\n")));
    QVERIFY(text.contains(QStringLiteral("\r\n      －４－             －５－             －６－\r\n")));
}

// The formula keeps every number in 1..43. For page 1, half 0, row 1, the line index is 3 + 0 + 1
// + 0 + 1 = 5.
void ReportTest::combinations_stand_where_the_main_window_shows_them()
{
    // A table with no pattern: the report must agree with the labels of every page.
    ComboTable& t = session_->engine().combo_table;
    for (int p = 1; p <= 4; ++p)
        for (int c = 1; c <= 30; ++c)
            for (int s = 1; s <= 6; ++s)
                t[p][c][s] = static_cast<int16_t>((p * 131 + c * 17 + s * 7) % 43 + 1);
    const QList<QByteArray> lines = report_lines(prediction_report(t));
    for (int p = 1; p <= 4; ++p) {
        main_->select_combo_page(p);
        for (int half = 0; half < 2; ++half)
            for (int r = 1; r <= 5; ++r) {
                QString expected;
                for (int b = 1 + 3 * half; b <= 3 + 3 * half; ++b) {
                    // Each number is preceded by a space, and each block after the first in a half
                    // gets one more. That is 3 blocks × 18 bytes + 2 = 56 bytes, the data-line
                    // width.
                    if (b % 3 != 1)
                        expected += QLatin1Char(' ');
                    for (int s = 1; s <= 6; ++s)
                        expected += QLatin1Char(' ') + main_->lab_kumi(s, (b - 1) * 5 + r - 1)->text();
                }
                const int line = 3 + 15 * (p - 1) + 1 + 7 * half + r;
                QCOMPARE(QString::fromLatin1(lines[line].chopped(1)), expected);
            }
    }
}

void ReportTest::empty_entry_keeps_the_layout()
{
    ComboTable t = positional_table();
    t[2][7][3] = -1; // page 2, block 2, row 2, slot 3
    const QList<QByteArray> lines = report_lines(prediction_report(t));
    QCOMPARE(lines[3 + 15 + 3].chopped(1), QByteArray(" 02 05 12 21 32 41  02 06 -- 22 32 41  02 07 12 23 32 41"));
}

void ReportTest::no_prediction_opens_no_dialog()
{
    // Saving with no prediction shows the warning and never opens a save dialog.
    main_->findChild<QAction*>(QStringLiteral("file_hozon"))->trigger();
    QCOMPARE(fake_->save_requests.size(), size_t(0));
    QCOMPARE(fake_->messages.size(), size_t(1));
    QCOMPARE(fake_->messages[0].icon, MessageIcon::Error);
    QCOMPARE(fake_->messages[0].title, QStringLiteral("警告"));
    QCOMPARE(fake_->messages[0].text, QStringLiteral("予想されてません。"));
}

// The draw number appears in the name without padding.
void ReportTest::dialog_proposes_draw_name_data()
{
    QTest::addColumn<int>("draw");
    QTest::addColumn<QString>("name");
    QTest::newRow("one digit") << 7 << QStringLiteral("LOTO6第7回予想結果.txt");
    QTest::newRow("three digits") << 250 << QStringLiteral("LOTO6第250回予想結果.txt");
}

void ReportTest::dialog_proposes_draw_name()
{
    QFETCH(int, draw);
    QFETCH(QString, name);
    // No save name is queued in the fake dialogs, which stands for a cancelled dialog.
    predict(draw);
    main_->findChild<QAction*>(QStringLiteral("file_hozon"))->trigger();
    QCOMPARE(fake_->save_requests.size(), size_t(1));
    QCOMPARE(fake_->save_requests[0].title, QStringLiteral("予想結果を保存"));
    QCOMPARE(fake_->save_requests[0].default_name, name);
    QCOMPARE(fake_->save_requests[0].filter, QStringLiteral("テキストファイル (*.txt)"));
    QCOMPARE(report_default_name(draw), name);
    // The dialog was cancelled: nothing more happens.
    QVERIFY(fake_->messages.empty());
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files).size(), 0);
}

// A path queued in `save_names` is the one the save dialog returns.
void ReportTest::new_file_is_written()
{
    predict(45);
    const QString path = dir_->filePath(QStringLiteral("new.txt"));
    fake_->save_names.push_back(path);
    save_prediction_report(*session_, main_.get());
    QCOMPARE(read_file(path), read_file(QStringLiteral(NEMU_SOURCE_DIR "/tests/app/fixtures/report_expected.txt")));
    // A file that did not exist gets no overwrite question, so the only message is the final
    // notice.
    QCOMPARE(fake_->messages.size(), size_t(1)); // no overwrite question for a new file
    QCOMPARE(fake_->messages[0].icon, MessageIcon::Information);
    QCOMPARE(fake_->messages[0].title, QStringLiteral("情報"));
    QCOMPARE(fake_->messages[0].text, QStringLiteral("ﾌｧｲﾙへの書き出しが終了しました。"));
}

void ReportTest::existing_file_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No keeps the file") << false;
    QTest::newRow("Yes replaces it") << true;
}

// The old file is far longer than the report. After Yes the file must hold exactly the report,
// with none of the old tail left.
void ReportTest::existing_file()
{
    QFETCH(bool, yes);
    predict(45);
    const QString path = dir_->filePath(QStringLiteral("LOTO6第45回予想結果.txt"));
    const QByteArray old_bytes("a longer file that was there before the report, a longer file\r\n");
    write_file(path, old_bytes.repeated(100));
    fake_->save_names.push_back(path);
    // The queued answer is the reply to the overwrite question.
    fake_->answers.push_back(yes);
    save_prediction_report(*session_, main_.get());

    QVERIFY(!fake_->messages.empty());
    QCOMPARE(fake_->messages[0].icon, MessageIcon::Question);
    QCOMPARE(fake_->messages[0].title, QStringLiteral("確認"));
    QCOMPARE(fake_->messages[0].text, QStringLiteral("LOTO6第45回予想結果.txtに上書きしてもよろしいですか？"));
    if (yes) {
        QCOMPARE(read_file(path), prediction_report(positional_table()));
        QCOMPARE(fake_->last_text(), QStringLiteral("ﾌｧｲﾙへの書き出しが終了しました。"));
    } else {
        QCOMPARE(read_file(path), old_bytes.repeated(100));
        // With No the question is the only message; nothing is written and no notice follows.
        QCOMPARE(fake_->messages.size(), size_t(1));
    }
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files).size(), 1); // no temporary file left over
}

// The chosen path lies in a folder that does not exist, so the write fails.
void ReportTest::write_error_is_reported()
{
    predict(45);
    const QString path = dir_->filePath(QStringLiteral("no_such_folder/report.txt"));
    fake_->save_names.push_back(path);
    save_prediction_report(*session_, main_.get());
    QCOMPARE(fake_->messages.size(), size_t(1));
    QCOMPARE(fake_->messages[0].icon, MessageIcon::Error);
    QCOMPARE(fake_->messages[0].title, QStringLiteral("警告"));
    QCOMPARE(fake_->messages[0].text, QStringLiteral("ﾌｧｲﾙへの書き出し中にエラーが発生しました。"));
    // A failed write leaves nothing at the chosen path.
    QVERIFY(!QFile::exists(path));
    // a folder cannot be replaced
    QVERIFY(!write_chosen_file(dir_->path(), prediction_report(positional_table()), session_->data_path()).ok());
}

// Each test runs in its own QApplication made by QTEST_MAIN.
QTEST_MAIN(ReportTest)
#include "test_report.moc"
