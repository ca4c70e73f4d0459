// The online update window: opened from the main window, driven by its button against the local
// results site, and what it shows and writes.

#include <algorithm>
#include <memory>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "gui/object_names.h"
#include "gui/update/update_window.h"
#include "gui/wait.h"
#include "predict/backtest_score.h"
#include "support/fake_dialogs.h"
#include "support/files.h"
#include "support/program.h"
#include "update/update_session.h"
#include "update/update_support.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

struct Program : TestProgram {
    ProgramDir files; // the shipped history in a folder of its own
    FakeDialogs dialogs;

    Program()
    {
        session.set_data_path(files.data_path());
        load_draw_file(session.history(), session.data_path());
        main->show();
    }

    UpdateWindow* update_window() const { return window<UpdateWindow>(object_name::kUpdateWindow); }

    // Opens the window from the file menu, set to update from `port` as if on `today`.
    UpdateWindow* open(quint16 port, const QDate& today)
    {
        menu("file_update");
        auto* w = update_window();
        if (!w)
            return nullptr;
        w->session()->set_host(QStringLiteral("127.0.0.1"));
        w->session()->set_port(port);
        w->session()->set_today(today);
        w->session()->set_pause_ms(2);
        return w;
    }
};

} // namespace

class UpdateWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void window_as_opened()
    {
        Program p;
        p.main->findChild<QAction*>(QStringLiteral("file_update"))->trigger();
        auto* w = p.update_window();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QString(object_name::kUpdateWindow));
        QCOMPARE(w->windowTitle(), QStringLiteral("オンラインアップデート"));
        QCOMPARE(w->size(), QSize(385, 72));
        QVERIFY(w->isVisible());
        QVERIFY(!w->isModal());
        QCOMPARE(w->findChild<QProgressBar*>(QStringLiteral("pbar")), w->pbar());
        QCOMPARE(w->pbar()->minimum(), 0);
        QCOMPARE(w->pbar()->maximum(), 12);
        QCOMPARE(w->pbar()->value(), 0);
        QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("cmdSend")), w->cmd_send());
        QCOMPARE(w->cmd_send()->text(), QStringLiteral("抽選データの更新"));
        QVERIFY(w->cmd_send()->isEnabled());
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("Label1")), w->label1());
        QCOMPARE(w->session()->host(), default_results_host());

        // The menu command again brings the same window forward.
        p.main->findChild<QAction*>(QStringLiteral("file_update"))->trigger();
        QCOMPARE(p.update_window(), w);
        QCOMPARE(p.main->findChildren<UpdateWindow*>().size(), 1);
    }

    void update_through_the_window()
    {
        Program p;
        auto site = start_site(999, QDate(2015, 9, 5), 11);
        UpdateWindow* w = p.open(site->serverPort(), QDate(2015, 10, 3));
        QSignalSpy finished(w->session(), &UpdateSession::finished);
        // What the window shows when the first and the third block page are requested.
        struct Seen {
            QString label;
            int bar = -1;
            bool send_enabled = true;
            QWidget* modal = nullptr;
        } first_block, third_block;
        QObject::connect(w->session(), &UpdateSession::page_requested, w, [&](const QString& path) {
            Seen* seen = path == block_page_path(1)     ? &first_block
                         : path == block_page_path(101) ? &third_block
                                                        : nullptr;
            if (seen)
                *seen = {w->label1()->text(), w->pbar()->value(), w->cmd_send()->isEnabled(),
                         QApplication::activeModalWidget()};
        });

        QTest::mouseClick(w->cmd_send(), Qt::LeftButton);
        QVERIFY(!w->cmd_send()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(w->label1()->text(), update_text::kCompleted, 60000);
        QCOMPARE(first_block.label, update_text::kDownloading);
        QCOMPARE(first_block.bar, 12);
        QVERIFY(!first_block.send_enabled);
        QCOMPARE(first_block.modal, nullptr); // the main window stays usable
        QCOMPARE(third_block.label, update_text::kPleaseWait);
        QCOMPARE(third_block.bar, 12);

        // Written, then loaded again with the loader's wait of 1500 ms.
        QVERIFY(w->cmd_send()->isEnabled());
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().value<UpdateSession::Outcome>(), UpdateSession::Outcome::Completed);
        QCOMPARE(p.session.history().draw_count, 999);
        QCOMPARE(different_draw(file_bytes(p.session.data_path()), expected_draw_file(999)), 0);
        QCOMPARE(w->pbar()->value(), 12);
        QVERIFY(w->isVisible());
        QVERIFY(p.dialogs.messages.empty());
    }

    // A prediction for the next draw, then the update that brings that draw in: once the reload
    // has counted the new draws, the windows hear of it; the main window marks the draw's numbers
    // and the hidden settings window lists the draws from the new last one.
    void update_brings_in_the_predicted_draw()
    {
        Program p;
        auto site = start_site(999, QDate(2015, 9, 5), 11);
        p.menu("yosou_start");
        QWidget* settings = p.window(object_name::kSettingsWindow);
        QComboBox* target = settings->findChild<QComboBox*>(QStringLiteral("com_yosou"));
        target->setCurrentIndex(1);
        settings->findChild<QPushButton*>(QStringLiteral("bot_ok"))->click();
        QCOMPARE(p.session.prediction().target_draw_number(), 901);
        // The mark of each number label of page 1.
        const auto marks = [&p] {
            QStringList out;
            for (int c = 0; c < 30; ++c)
                for (int s = 1; s <= 6; ++s)
                    out << p.main->lab_kumi(s, c)->property("drawn").toString();
            return out;
        };
        QCOMPARE(marks().join(QString()), QString());

        UpdateWindow* w = p.open(site->serverPort(), QDate(2015, 10, 3));
        QSignalSpy finished(w->session(), &UpdateSession::finished);
        QList<int> counts; // draw_count as each announcement finds it
        QObject::connect(&p.session, &Session::historyChanged, w, [&] { counts << p.session.history().draw_count; });
        QTest::mouseClick(w->cmd_send(), Qt::LeftButton);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().value<UpdateSession::Outcome>(), UpdateSession::Outcome::Completed);
        QCOMPARE(counts, QList<int>{999});

        const std::optional<DrawOutcome> drawn = draw_outcome(real_history(999), 901);
        QVERIFY(drawn);
        QStringList want;
        for (int c = 1; c <= 30; ++c)
            for (int s = 1; s <= 6; ++s) {
                const int v = p.session.engine().combo_table[1][c][s];
                const bool main = std::find(drawn->main.begin(), drawn->main.end(), v) != drawn->main.end();
                want << (main ? QStringLiteral("main") : v == drawn->bonus ? QStringLiteral("bonus") : QString());
            }
        QCOMPARE(marks(), want);
        QVERIFY(!want.join(QString()).isEmpty());

        QCOMPARE(target->count(), 1);
        QCOMPARE(target->currentText(), QStringLiteral("第999回"));
    }

    void network_error_closes_the_window_data()
    {
        QTest::addColumn<QString>("broken_page"); // empty: nobody listens on the port
        QTest::newRow("connection refused") << QString();
        // The response announces its length and the connection is reset half-way through the body.
        QTest::newRow("connection broken in a monthly page") << QStringLiteral("miniloto/lt6-h2708.html");
        QTest::newRow("connection broken in a block page") << block_page_path(51);
    }
    void network_error_closes_the_window()
    {
        QFETCH(QString, broken_page);
        Program p;
        auto site = start_site(999, QDate(2015, 9, 5), 13);
        if (!broken_page.isEmpty())
            site->set_fault(broken_page, results::Fault::ResetInBody);
        UpdateWindow* w = p.open(broken_page.isEmpty() ? closed_port() : site->serverPort(), QDate(2015, 9, 5));
        QTest::mouseClick(w->cmd_send(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(p.dialogs.messages.size(), std::size_t(1), 30000);
        QCOMPARE(p.dialogs.messages[0].icon, MessageIcon::Error);
        QCOMPARE(p.dialogs.messages[0].title, QStringLiteral("警告"));
        QCOMPARE(p.dialogs.messages[0].text,
                 QStringLiteral("ネットワークエラーが発生しました。アップデートを中止します。\r\n"
                                "インターネットの接続状態をご確認ください。"));
        QTRY_VERIFY_WITH_TIMEOUT(!p.update_window(), 30000);
        if (!broken_page.isEmpty())
            QCOMPARE(site->paths().last(), broken_page); // nothing requested after it
        QCOMPARE(different_draw(file_bytes(p.session.data_path()), shipped_draw_file()), 0);
        QCOMPARE(p.session.history().draw_count, 900);
    }

    // Closing the window stops the update at any moment: no further request, no crash, and
    // loto6.dat holds the old draws (closed before the file was written) or every merged draw
    // (closed while the file is loaded again).
    void closing_during_an_update_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<bool>("merged");
        QTest::newRow("monthly page requested") << QStringLiteral("request lt6-h2707") << false;
        QTest::newRow("monthly page read") << QStringLiteral("first page read") << false;
        QTest::newRow("block page requested") << QStringLiteral("request loto60101") << false;
        QTest::newRow("update completed") << QStringLiteral("completed") << true;
        QTest::newRow("reload wait") << QStringLiteral("reload wait") << true;
    }
    void closing_during_an_update()
    {
        QFETCH(QString, moment);
        QFETCH(bool, merged);
        Program p;
        auto site = start_site(999, QDate(2015, 9, 5), 13);
        UpdateWindow* w = p.open(site->serverPort(), QDate(2015, 9, 5));
        const QByteArray flags_before = encode_draw_file(p.session.history());
        // The other windows hear of the merged draws once they are counted, even when the window
        // has gone by then.
        QList<int> counts;
        const QObject listener;
        QObject::connect(&p.session, &Session::historyChanged, &listener,
                         [&] { counts << p.session.history().draw_count; });
        UpdateSession* session = w->session();
        // The session must outlive a wait that runs inside one of its own steps, whatever the
        // window does meanwhile.
        const QPointer<UpdateSession> alive(session);
        bool outlived_wait = true;
        session->set_reload_wait([&alive, &outlived_wait](int ms) {
            wait_with_events(ms);
            outlived_wait = outlived_wait && alive;
        });
        if (moment.startsWith(QLatin1String("request "))) {
            const QString page = QStringLiteral("miniloto/") + moment.mid(8) + QStringLiteral(".html");
            QObject::connect(session, &UpdateSession::page_requested, w, [w, page](const QString& path) {
                if (path == page)
                    w->close();
            });
        } else if (moment == QLatin1String("first page read")) {
            QObject::connect(session, &UpdateSession::progress_changed, w, [w] { w->close(); });
        } else if (moment == QLatin1String("completed")) {
            QObject::connect(session, &UpdateSession::completed, w, [w] { w->close(); });
        } else {
            // During the loader's wait of 1500 ms: the wait handles the close posted as it starts.
            const QPointer<UpdateWindow> window(w);
            session->set_reload_wait([&alive, &outlived_wait, window](int ms) {
                QTimer::singleShot(0, window, &QWidget::close);
                wait_with_events(ms);
                outlived_wait = outlived_wait && alive && !(window && window->isVisible());
            });
        }
        QTest::mouseClick(w->cmd_send(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!p.update_window(), 30000);
        // Once the session has gone, nothing can request a page any more.
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 30000);
        QVERIFY(outlived_wait);
        QVERIFY(p.dialogs.messages.empty());
        QCOMPARE(counts, merged ? QList<int>{999} : QList<int>{});

        const QByteArray file = file_bytes(p.session.data_path());
        QCOMPARE(different_draw(file, merged ? expected_draw_file(999) : shipped_draw_file()), 0);
        DrawHistory loaded;
        QCOMPARE(load_draw_file(loaded, p.session.data_path()), LoadResult::Loaded);
        if (merged) {
            QCOMPARE(site->paths().last(), block_page_path(1001));
            QCOMPARE(encode_draw_file(p.session.history()), file);
            QCOMPARE(p.session.history().draw_count, 999);
        } else {
            QVERIFY(!site->paths().contains(block_page_path(151)));
            QCOMPARE(encode_draw_file(p.session.history()), flags_before);
            QCOMPARE(p.session.history().draw_count, 900);
        }
        // What was read stays for a later update of this run.
        QVERIFY(p.session.downloaded_draws().read.test(999));
        QCOMPARE(p.session.downloaded_draws().read.test(50),
                 moment != QLatin1String("first page read") && moment != QLatin1String("request lt6-h2707"));
    }

    // A full history (draws 1101..2099) and six new draws: the window asks before it drops the
    // oldest 100 draws; either way the update completes and the open windows hear of it.
    void full_history_asks_to_make_room_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void full_history_asks_to_make_room()
    {
        QFETCH(bool, yes);
        Program p;
        const QTemporaryDir dir;
        const QString csv = results_csv_with_new_draws(dir, 6);
        const QDate today = last_real_date().addDays(18);
        auto site = start_site(2105, today, 12, false, csv);
        const DrawHistory full = history_of_draws(1101, 2099);
        QVERIFY(p.files.use(full));
        QCOMPARE(load_draw_file(p.session.history(), p.session.data_path()), LoadResult::Loaded);
        UpdateWindow* w = p.open(site->serverPort(), today);
        QSignalSpy finished(w->session(), &UpdateSession::finished);
        QSignalSpy changed(&p.session, &Session::historyChanged);
        p.dialogs.answers.push_back(yes);

        QTest::mouseClick(w->cmd_send(), Qt::LeftButton);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().value<UpdateSession::Outcome>(), UpdateSession::Outcome::Completed);
        // No: the end of the update names the draws that were not saved.
        QCOMPARE(p.dialogs.messages.size(), std::size_t(yes ? 1 : 2));
        if (!yes) {
            QCOMPARE(p.dialogs.messages[1].icon, MessageIcon::Information);
            QCOMPARE(
                p.dialogs.messages[1].text,
                QStringLiteral("アップデートが完了しました。\r\n"
                               "第2100回～第2105回の抽選データは、999回分の記録に入りきらないため保存していません。\r\n"
                               "古い抽選データを削除してから、もう一度アップデートしてください。"));
        }
        QCOMPARE(p.dialogs.messages[0].icon, MessageIcon::Question);
        QCOMPARE(p.dialogs.messages[0].title, QStringLiteral("確認"));
        QCOMPARE(p.dialogs.messages[0].text,
                 QStringLiteral("第2100回～第2105回の抽選データが入りきりません。\r\n"
                                "古い抽選データ100回分（第1101回～第1200回）を削除して空きを作りますか？"));
        QCOMPARE(w->label1()->text(), update_text::kCompleted);
        QVERIFY(w->cmd_send()->isEnabled());
        QCOMPARE(changed.size(), 1);
        const DrawHistory& h = p.session.history();
        if (yes) {
            QCOMPARE(file_bytes(p.session.data_path()), encode_draw_file(history_of_draws(1201, 2105, csv)));
            QCOMPARE(h.first_draw, 1201);
            QCOMPARE(h.draw_count, 905);
        } else {
            QCOMPARE(file_bytes(p.session.data_path()), encode_draw_file(full));
            QCOMPARE(h.first_draw, 1101);
            QCOMPARE(h.draw_count, 999);
        }
    }

    // Closing the window while it asks stops the update: nothing is written.
    void closing_while_asked_writes_nothing()
    {
        // Records through the program's fake dialogs, closing the window first when asked.
        struct CloseWhenAsked : DialogService {
            FakeDialogs* record = nullptr;
            QWidget* window = nullptr;
            void message(QWidget* parent, MessageIcon icon, const QString& title, const QString& text,
                         const QString& informative) override
            {
                record->message(parent, icon, title, text, informative);
            }
            bool question(QWidget* parent, const QString& title, const QString& text) override
            {
                window->close();
                return record->question(parent, title, text);
            }
        };
        Program p;
        CloseWhenAsked closer;
        closer.record = &p.dialogs;
        set_dialogs(&closer);
        const QTemporaryDir dir;
        const QString csv = results_csv_with_new_draws(dir, 1);
        const QDate today = last_real_date().addDays(3);
        auto site = start_site(2100, today, 12, false, csv);
        const DrawHistory full = history_of_draws(1101, 2099);
        QVERIFY(p.files.use(full));
        QCOMPARE(load_draw_file(p.session.history(), p.session.data_path()), LoadResult::Loaded);
        UpdateWindow* w = p.open(site->serverPort(), today);
        closer.window = w;
        QSignalSpy changed(&p.session, &Session::historyChanged);
        const QPointer<UpdateSession> session(w->session());
        QTest::mouseClick(w->cmd_send(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(p.dialogs.messages.size(), std::size_t(1), 60000);
        set_dialogs(&p.dialogs);
        QVERIFY(p.dialogs.messages[0].text.startsWith(QStringLiteral("第2100回の抽選データが入りきりません。\r\n")));
        QTRY_VERIFY_WITH_TIMEOUT(!p.update_window(), 30000);
        // Once the session has gone, nothing more can be announced.
        QTRY_VERIFY_WITH_TIMEOUT(!session, 30000);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(file_bytes(p.session.data_path()), encode_draw_file(full));
        QCOMPARE(p.session.history().first_draw, 1101);
        QCOMPARE(p.session.history().draw_count, 999);
    }

    // Another program writes the file while the window downloads: the window writes nothing
    // over it, says so and reads it again.
    void file_changed_during_the_update_is_kept()
    {
        Program p;
        QCOMPARE(p.session.load_history(), LoadResult::Loaded);
        auto site = start_site(999, QDate(2015, 9, 5), 2);
        UpdateWindow* w = p.open(site->serverPort(), QDate(2015, 9, 5));
        QSignalSpy finished(w->session(), &UpdateSession::finished);
        QSignalSpy changed(&p.session, &Session::historyChanged);
        const QByteArray other = encode_draw_file(history_of_draws(1, 950));
        // Written when the second page is requested: the main window's own check on being shown
        // has run by then.
        int pages = 0;
        QObject::connect(w->session(), &UpdateSession::page_requested, w, [&] {
            if (++pages == 2)
                write_bytes(p.session.data_path(), other);
        });

        QTest::mouseClick(w->cmd_send(), Qt::LeftButton);
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().value<UpdateSession::Outcome>(), UpdateSession::Outcome::FileChanged);
        QCOMPARE(p.dialogs.messages.size(), std::size_t(1));
        QCOMPARE(p.dialogs.messages[0].text,
                 QStringLiteral("抽選データが他のプログラムで変更されました。読み込み直します。"));
        QCOMPARE(file_bytes(p.session.data_path()), other);
        QCOMPARE(p.session.history().draw_count, 950);
        QCOMPARE(changed.size(), 1);
        QVERIFY(w->cmd_send()->isEnabled());
    }

    void failed_write_shows_the_message()
    {
        Program p;
        auto site = start_site(999, QDate(2015, 9, 5), 2);
        UpdateWindow* w = p.open(site->serverPort(), QDate(2015, 9, 5));
        QSignalSpy finished(w->session(), &UpdateSession::finished);
        {
            const FileSizeLimit limit(20000);
            QTest::mouseClick(w->cmd_send(), Qt::LeftButton);
            QVERIFY(finished.wait(30000));
        }
        QCOMPARE(p.dialogs.messages.size(), std::size_t(1));
        QCOMPARE(p.dialogs.messages[0].icon, MessageIcon::Error);
        QCOMPARE(p.dialogs.messages[0].title, QStringLiteral("警告"));
        QCOMPARE(p.dialogs.messages[0].text, QStringLiteral("ﾌｧｲﾙへの書き出し中にエラーが発生しました。"));
        QVERIFY(w->cmd_send()->isEnabled());
        QCOMPARE(different_draw(file_bytes(p.session.data_path()), shipped_draw_file()), 0);
        QCOMPARE(p.session.history().draw_count, 900);
        QCOMPARE(load_draw_file(p.session.history(), p.session.data_path()), LoadResult::Loaded);
    }
};

QTEST_MAIN(UpdateWindowTest)
#include "test_update_window.moc"
