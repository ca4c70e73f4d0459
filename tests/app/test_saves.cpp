// Every save of the windows at a path the user chooses (the report, the history's CSV export, the
// account's CSV export, the backtest's CSV) refuses the program's own files and asks before it
// replaces a file of the user's.

#include <functional>

#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include "app/report_export.h"
#include "gui/object_names.h"
#include "gui/predict/backtest_window.h"
#include "gui/record/record_window.h"
#include "history/draw_file.h"
#include "record/record_db.h"
#include "support/files.h"
#include "support/program.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

enum class Save { Report, History, Account, Backtest };

struct Program : RealDrawsProgram {
    Program()
        : RealDrawsProgram(120)
    {
        if (!save_draw_file(session.history(), session.data_path()))
            qFatal("the history could not be written");
        write_bytes(dir.filePath(QStringLiteral("loto6-prizes.csv")), "draw,date\r\n");
    }

    // Readies a save of `kind` and returns what does it, as the window's command does; nothing when
    // the prediction or the backtest it saves did not finish.
    std::function<void()> ready(Save kind)
    {
        switch (kind) {
        case Save::Report:
            predict(1);
            if (!QTest::qWaitFor(
                    [this] {
                        return session.prediction_state() == Session::PredictionState::Made &&
                               !session.prediction_running();
                    },
                    120000))
                return {};
            return [this] { save_prediction_report(session, main.get()); };
        case Save::History:
            return [this] { menu("file_csv_export"); };
        case Save::Account: {
            menu("yosou_kiroku");
            auto* w = window<RecordWindow>(object_name::kRecordWindow);
            return [w] { w->export_account(); };
        }
        case Save::Backtest:
            menu("yosou_kensho");
            auto* w = window<BacktestWindow>(object_name::kBacktestWindow);
            w->findChild<QSpinBox*>(QStringLiteral("spin_from"))->setValue(110);
            w->findChild<QSpinBox*>(QStringLiteral("spin_window"))->setValue(100);
            w->findChild<QPushButton*>(QStringLiteral("bot_start"))->click();
            if (!QTest::qWaitFor([w] { return !w->running(); }, 60000))
                return {};
            return [w] { w->findChild<QPushButton*>(QStringLiteral("bot_csv"))->click(); };
        }
        return {};
    }

    // Runs `save` with `path` as the dialog's answer and `answers` as the answers to questions.
    void save_to(const std::function<void()>& save, const QString& path, std::deque<bool> answers = {})
    {
        dialogs.messages.clear();
        dialogs.save_names = {path};
        dialogs.answers = std::move(answers);
        save();
    }
};

} // namespace

class SavesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refuse_own_files_and_ask_before_replacing_data()
    {
        QTest::addColumn<Save>("kind");
        QTest::newRow("予想結果の保存") << Save::Report;
        QTest::newRow("CSVファイルへの書き出し") << Save::History;
        QTest::newRow("収支のCSVファイルへの書き出し") << Save::Account;
        QTest::newRow("予想の検証のCSVで保存") << Save::Backtest;
    }

    void refuse_own_files_and_ask_before_replacing()
    {
        QFETCH(Save, kind);
        Program p;
        const std::function<void()> save = p.ready(kind);
        QVERIFY(save);
        QVERIFY(QFile::link(p.session.data_path(), p.dir.filePath(QStringLiteral("link.csv"))));
        const QString record = record_file_path(p.session.data_path());

        // The program's own files, by any name: refused before any question, whatever the answer.
        const struct {
            QString path, what;
        } own[] = {{p.session.data_path(), QStringLiteral("抽選データ")},
                   {p.dir.filePath(QStringLiteral("link.csv")), QStringLiteral("抽選データ")},
                   {record, QStringLiteral("予想と購入の記録")},
                   {record + QStringLiteral("-wal"), QStringLiteral("予想と購入の記録")},
                   {p.dir.filePath(QStringLiteral("loto6-prizes.csv")), QStringLiteral("当せん口数・賞金")}};
        for (const auto& file : own) {
            const bool existed = QFile::exists(file.path); // SQLite's WAL comes and goes
            const QByteArray before = bytes_of(file.path);
            p.save_to(save, file.path, {true});
            QCOMPARE(p.dialogs.messages.size(), size_t(1));
            QCOMPARE(p.dialogs.messages[0].title, QStringLiteral("警告"));
            QCOMPARE(p.dialogs.messages[0].text,
                     file.what + QStringLiteral("のファイルには書き出せません。別のファイル名を指定してください。"));
            QCOMPARE(QFile::exists(file.path), existed);
            QCOMPARE(bytes_of(file.path), before);
        }

        // A file of the user's: a new one is written; an existing one is replaced only after a Yes.
        const QString out = p.dir.filePath(QStringLiteral("out.csv"));
        p.save_to(save, out);
        const QByteArray saved = bytes_of(out);
        QVERIFY(!saved.isEmpty());
        QVERIFY(write_bytes(out, "mine"));
        p.save_to(save, out, {false});
        QCOMPARE(p.dialogs.messages.size(), size_t(1));
        QCOMPARE(p.dialogs.messages[0].text, QStringLiteral("out.csvに上書きしてもよろしいですか？"));
        QCOMPARE(bytes_of(out), QByteArray("mine"));
        p.save_to(save, out, {true});
        QCOMPARE(bytes_of(out), saved);
    }
};

QTEST_MAIN(SavesTest)
#include "test_saves.moc"
