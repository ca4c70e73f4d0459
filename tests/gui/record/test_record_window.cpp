// The record inside the program: a prediction run and its re-combination are kept, the record
// window shows them, ticks bought combinations with their units, takes tickets typed by hand,
// checks them when the draw comes in and adds up the account.

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtTest>

#include "app/prize_check.h"
#include "gui/dialogs.h"
#include "gui/object_names.h"
#include "gui/record/record_store.h"
#include "history/draw_csv.h"
#include "history/draw_file.h"
#include "gui/record/record_window.h"
#include "record/account.h"
#include "support/fake_dialogs.h"
#include "support/cli.h"
#include "support/fixtures.h"
#include "support/program.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

// Every test starts from this history, so kLast + 1 is the draw a prediction targets and the one
// enter_next later brings in.
constexpr int kLast = 200; // draws 1..200 entered; the next draw is 201

// The test harness for these tests: a RealDrawsProgram holding draws up to kLast, with helpers
// that predict, enter the next draw, reach the record database and open the record window by its
// menu action.
struct Program : RealDrawsProgram {
    Program()
        : RealDrawsProgram(kLast)
    {}

    // predict alone does not wait: the loop polls for up to 120 seconds until the session reports
    // a made prediction that is no longer running, because every caller reads the engine's tables
    // right after this returns.
    void predict_next()
    {
        // The argument 1 targets the draw after the history, 201;
        // a_prediction_of_a_draw_it_had_seen_is_shown_apart passes 0 to target draw 200, which is
        // already entered.
        predict(1);
        QTRY_VERIFY_WITH_TIMEOUT(
            session.prediction_state() == Session::PredictionState::Made && !session.prediction_running(), 120000);
    }

    // Draw 201 comes in, as the entry dialog enters it.
    void enter_next() { enter(kLast + 1); }

    // The database behind the main window's record store; tests read it directly to see what the
    // window or the program actually wrote, not what a table shows.
    RecordDb& db() { return main->record_store().db(); }

    // Returns the window found under kRecordWindow after the menu action, or null when none
    // opened, as a_damaged_record_is_reported_and_the_program_goes_on expects.
    RecordWindow* open_record()
    {
        menu("yosou_kiroku");
        return window<RecordWindow>(object_name::kRecordWindow);
    }
};

} // namespace

// Qt Test runs each private slot below as one test, and a slot named with a _data suffix supplies
// the rows for the slot of the same name; each test builds its own Program, so no record or
// history is shared between them.
class RecordWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Follows one prediction through the record: it is kept with both generations, shown in the
    // window, ticked with units, removed after a confirmation, ticked again and finally checked
    // when draw 201 is entered.
    void predictions_are_kept_ticked_and_checked()
    {
        Program p;
        p.predict_next();
        // The re-combination raises the kept prediction's generation count to 2 rather than adding
        // a second prediction, so kept must still hold one entry.
        p.menu("yosou_kumi"); // a re-combination: generation 2
        const std::vector<PredictionEntry> kept = p.db().predictions().value;
        QCOMPARE(kept.size(), size_t(1));
        QCOMPARE(kept[0].target_draw, kLast + 1);
        QCOMPARE(kept[0].generations, 2);
        QCOMPARE(kept[0].settings.value(QStringLiteral("com_yosou")).toInt(), 1);
        const std::vector<GenerationEntry> gens = p.db().generations(kept[0].id).value;
        // gens[1] is the second generation, so it must equal the combinations the engine holds
        // after the re-combination.
        QCOMPARE(gens[1].combinations, table_combinations(p.session.engine().combo_table));
        // The program's own state is as before: 当選確認 still knows only this run's prediction.
        QVERIFY(p.dialogs.messages.empty());

        RecordWindow* w = p.open_record();
        QVERIFY(w);
        QCOMPARE(w->predictions_table()->rowCount(), 1);
        // Column 1 names the target draw and column 3 its result, which is 未抽選 while draw 201 has
        // not been entered.
        QCOMPARE(w->predictions_table()->item(0, 1)->text(), QStringLiteral("第201回"));
        QCOMPARE(w->predictions_table()->item(0, 3)->text(), QStringLiteral("未抽選"));
        // The newest generation on page 1, as the main window shows it.
        QTableWidget* combos = w->combos_table();
        const auto& table = p.session.engine().combo_table;
        // The table is indexed as table[page][combination][slot] with slots 1 to 6; widget row r
        // shows combination r + 1 of the page and column s its slot s.
        for (int s = 1; s <= 6; ++s)
            QCOMPARE(combos->item(0, s)->text().toInt(), int(table[1][1][s]));

        // Page 2, combination 3: three units bought.
        w->select_page(2);
        QCOMPARE(combos->item(2, 1)->text().toInt(), int(table[2][3][1]));
        // The units are set before the tick so that the ticket created by the tick in column 7
        // already carries the 3 units from the spin box in column 8.
        static_cast<QSpinBox*>(combos->cellWidget(2, 8))->setValue(3);
        combos->item(2, 7)->setCheckState(Qt::Checked);
        std::vector<TicketEntry> t = p.db().tickets().value;
        QCOMPARE(t.size(), size_t(1));
        QCOMPARE(t[0].draw, kLast + 1);
        QCOMPARE(t[0].units, 3);
        // Written as 30 + 2: row index 2 of page 2, with 30 positions counted before that page.
        QCOMPARE(t[0].position, 30 + 2);
        // The ticket points at the generation the window showed, the re-combination, not at the
        // run's own combinations.
        QCOMPARE(t[0].generation_id, gens[1].id);
        // The tick stays where it was after the window reads the record again.
        QCOMPARE(combos->item(2, 7)->checkState(), Qt::Checked);
        QCOMPARE(w->view().tickets.size(), size_t(1));
        // More units, then another tick, then an untick.
        static_cast<QSpinBox*>(combos->cellWidget(2, 8))->setValue(5);
        QCOMPARE(p.db().tickets().value.at(0).units, 5);
        // A tick on another row adds a second ticket and the untick removes only that one, leaving
        // the first ticket with its 5 units.
        combos->item(4, 7)->setCheckState(Qt::Checked);
        QCOMPARE(p.db().tickets().value.size(), size_t(2));
        combos->item(4, 7)->setCheckState(Qt::Unchecked);
        QCOMPARE(p.db().tickets().value.size(), size_t(1));
        // Removed on the 購入 page only after a Yes; ticked again, it comes back with its units.
        w->tickets_table()->setCurrentIndex(w->tickets_table()->model()->index(0, 0));
        auto* remove = w->findChild<QPushButton*>(QStringLiteral("kiroku_sakujo"));
        // The fake dialogs answer No to this confirmation: one message is shown, naming the draw
        // and the 5 units, and the ticket stays.
        p.dialogs.answers = {false};
        remove->click();
        QCOMPARE(p.dialogs.messages.size(), size_t(1));
        QVERIFY2(p.dialogs.messages[0].text.startsWith(QStringLiteral("第201回の購入（")),
                 qPrintable(p.dialogs.last_text()));
        QVERIFY(p.dialogs.messages[0].text.endsWith(QStringLiteral("、5口）を削除してもよろしいですか？")));
        QCOMPARE(p.db().tickets().value.size(), size_t(1));
        // Answering Yes removes the ticket and clears the row's tick, but the spin box keeps 5, so
        // ticking the row again stores 5 units.
        p.dialogs.answers = {true};
        remove->click();
        QVERIFY(p.db().tickets().value.empty());
        QCOMPARE(combos->item(2, 7)->checkState(), Qt::Unchecked);
        QCOMPARE(static_cast<QSpinBox*>(combos->cellWidget(2, 8))->value(), 5);
        combos->item(2, 7)->setCheckState(Qt::Checked);
        QCOMPARE(p.db().tickets().value.at(0).units, 5);
        // Cleared so that the emptiness check at the end covers only what entering the draw shows.
        p.dialogs.messages.clear();

        // The draw comes in: the ticket is checked and the prediction has its result.
        p.enter_next();
        // The expected tier is worked out separately with prize_tier, using the six numbers of
        // page 2, combination 3 against draw 201's outcome, and the stored ticket must match it.
        const int tier = int(prize_tier(
            Numbers6{table[2][3][1], table[2][3][2], table[2][3][3], table[2][3][4], table[2][3][5], table[2][3][6]},
            *draw_outcome(p.session.history(), kLast + 1)));
        QCOMPARE(p.db().tickets().value.at(0).tier, std::optional<int>(tier));
        QVERIFY(w->predictions_table()->item(0, 3)->text().startsWith(QStringLiteral("1等")));
        // One draw, then the total lines.
        QCOMPARE(w->account_table()->rowCount(), 1 + int(account_lines(w->view().account).size()));
        // Column 2 of the draw row reads 1,000円 for the one ticket of five units.
        QCOMPARE(w->account_table()->item(0, 2)->text(), QStringLiteral("1,000円"));
        QVERIFY(p.dialogs.messages.empty());
    }

    // Checks that the hand-entry form refuses each kind of bad input with one message and stores
    // nothing, then that a valid ticket for an entered draw is checked at once and flows into the
    // account, the prizes, the chart and the CSV export.
    void tickets_typed_by_hand_are_checked_and_bad_ones_refused()
    {
        Program p;
        RecordWindow* w = p.open_record();
        QVERIFY(w);
        // One refused entry: the three form texts, and a fragment the refusal message must
        // contain.
        struct Bad {
            const char* draw;
            const char* numbers;
            const char* units;
            const char* says;
        };
        // Each row breaks one rule: a draw of 0 or text that is no number, a repeated number, 44
        // outside 1 to 43, only three numbers, and units of 0 or 5000.
        for (const Bad& b : {Bad{"0", "1,2,3,4,5,6", "1", "抽選回"}, Bad{"abc", "1,2,3,4,5,6", "1", "抽選回"},
                             Bad{"201", "1,2,3,4,5,5", "1", "同じ数字"}, Bad{"201", "1,2,3,4,5,44", "1", "1から43"},
                             Bad{"201", "1,2,3", "1", "6つ"}, Bad{"201", "1,2,3,4,5,6", "0", "口数"},
                             Bad{"201", "1,2,3,4,5,6", "5000", "口数"}}) {
            // Cleared on every pass so that exactly one message is counted for each refusal.
            p.dialogs.messages.clear();
            w->hand_draw()->setText(QString::fromUtf8(b.draw));
            w->hand_numbers()->setText(QString::fromUtf8(b.numbers));
            w->hand_units()->setText(QString::fromUtf8(b.units));
            QVERIFY(!w->add_hand_ticket());
            QCOMPARE(p.dialogs.messages.size(), size_t(1));
            QVERIFY2(p.dialogs.last_text().contains(QString::fromUtf8(b.says)), qPrintable(p.dialogs.last_text()));
        }
        QVERIFY(p.db().tickets().value.empty());
        // Nothing drawn: no return to give.
        QVERIFY2(w->totals_label()->text().startsWith(QStringLiteral("還元率 –")),
                 qPrintable(w->totals_label()->text()));

        // Draw 200 is entered: a ticket of its numbers wins 1等 as soon as it is added.
        QStringList numbers;
        // draw_numbers[kLast] holds draw 200, with its six numbers in slots 1 to 6.
        for (int s = 1; s <= 6; ++s)
            numbers << QString::number(p.session.history().draw_numbers[kLast][s]);
        p.dialogs.messages.clear();
        w->hand_draw()->setText(QStringLiteral("200"));
        w->hand_numbers()->setText(numbers.join(QLatin1Char(',')));
        w->hand_units()->setText(QStringLiteral("2"));
        // The button is clicked here instead of calling add_hand_ticket, so that the button's own
        // path is covered too.
        w->findChild<QPushButton*>(QStringLiteral("kiroku_te_tsuika"))->click();
        QVERIFY(p.dialogs.messages.empty());
        QAbstractItemModel* tickets = w->tickets_table()->model();
        QCOMPARE(tickets->rowCount(), 1);
        // Column 4 gives the ticket's source and column 5 its tier; tier 1 is set on adding
        // because draw 200 is already in the history.
        QCOMPARE(tickets->index(0, 4).data().toString(), QStringLiteral("手入力"));
        QCOMPARE(p.db().tickets().value.at(0).tier, std::optional<int>(1));
        QCOMPARE(tickets->index(0, 5).data().toString(), QStringLiteral("1等"));
        // The 1等's amount is unknown: every total line says so, and none claims a loss.
        QTableWidget* account = w->account_table();
        // Column 8 of the draw row says 未入力 because no 1等 amount is known yet.
        QCOMPARE(account->item(0, 8)->text(), QStringLiteral("未入力"));
        // Total lines whose label starts with 賞金確定, 未抽選 or うち count no draw in this state (0回・0口,
        // 0円); every other line counts the one draw with its 2 units and an unknown amount.
        for (int row = 1; row < account->rowCount(); ++row) {
            const QString label = account->item(row, 0)->text();
            const bool with_draw = !label.startsWith(QStringLiteral("賞金確定")) &&
                                   !label.startsWith(QStringLiteral("未抽選")) &&
                                   !label.startsWith(QStringLiteral("うち"));
            QCOMPARE(account->item(row, 10)->text(),
                     with_draw ? QStringLiteral("1回・2口") : QStringLiteral("0回・0口"));
            QCOMPARE(account->item(row, 9)->text(), with_draw ? QStringLiteral("未入力") : QStringLiteral("0円"));
        }
        QVERIFY(w->totals_label()->text().contains(QStringLiteral("未入力の当選が1回・2口")));

        // The prize typed in the window; a bad amount is refused.
        w->prize_draw()->setText(QStringLiteral("200"));
        // Index 0 selects the tier whose amount the draw row then shows, the 1等 won here.
        w->prize_tier()->setCurrentIndex(0);
        // A negative amount is refused: set_prize returns false and the message mentions 賞金.
        w->prize_yen()->setText(QStringLiteral("-3"));
        QVERIFY(!w->set_prize());
        QVERIFY(p.dialogs.last_text().contains(QStringLiteral("賞金")));
        // Commas are accepted, and the win becomes 150,000,000円 for each of the 2 units,
        // 300,000,000円 in column 8.
        w->prize_yen()->setText(QStringLiteral("150,000,000"));
        QVERIFY(w->set_prize());
        QCOMPARE(w->account_table()->item(0, 8)->text(), QStringLiteral("300,000,000円"));
        // 300,000,000円 won against 400円 paid for the two units is 750,000 times the cost, shown as
        // 75000000.0%, and the label says the rate covers the one drawn draw whose prizes are all
        // known.
        QVERIFY(w->totals_label()->text().startsWith(
            QStringLiteral("還元率 75000000.0%（賞金がすべて分かっている抽選済みの1回）")));
        // The amount shows with where it came from.
        QCOMPARE(w->prizes_table()->item(0, 1)->text(), QStringLiteral("150,000,000円（入力）"));
        QCOMPARE(w->prizes_table()->item(0, 2)->text(), QStringLiteral("未入力"));
        auto* chart = w->chart()->chart();
        // Two series are drawn, and the first point of the second one carries the 300,000,000円
        // won.
        QCOMPARE(chart->series().size(), 2);
        QCOMPARE(static_cast<QLineSeries*>(chart->series()[1])->at(0).y(), 300'000'000.0);

        // The account as CSV.
        QTemporaryDir dir;
        // The fake save dialog returns this path, so export_account writes there with no user.
        p.dialogs.save_names.push_back(dir.filePath(QStringLiteral("shushi.csv")));
        w->export_account();
        QFile f(dir.filePath(QStringLiteral("shushi.csv")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file must be exactly those three leading bytes followed by what account_csv makes of
        // the window's account.
        QCOMPARE(f.readAll(), "\xEF\xBB\xBF" + account_csv(w->view().account)); // UTF-8 for spreadsheets
    }

    void the_csv_import_keeps_prize_amounts_and_checks_tickets()
    {
        Program p;
        // The current history is written to the session's data path before the CSV import runs.
        QVERIFY(save_draw_file(p.session.history(), p.session.data_path()));
        // A ticket for draw 201 of four of its numbers.
        TicketEntry t;
        t.draw = kLast + 1;
        // Four numbers of draw 201; the last two slots are filled below.
        t.numbers = {p.all.draw_numbers[kLast + 1][1],
                     p.all.draw_numbers[kLast + 1][2],
                     p.all.draw_numbers[kLast + 1][3],
                     p.all.draw_numbers[kLast + 1][4],
                     0,
                     0};
        // Walks n upward from 1 and puts the first two numbers that drawn() rejects for draw 201
        // into slots 4 and 5; the loop stops when slot reaches 6, leaving four matches, which the
        // import must grade 4等.
        for (int n = 1, slot = 4; slot < 6; ++n)
            if (!p.all.drawn(kLast + 1, n))
                t.numbers[size_t(slot++)] = n;
        // The ticket is stored directly and before the import, so it has no tier until draw 201
        // arrives.
        QVERIFY(p.db().add_ticket(t));

        // One results row: the draw as 第201回, a date, six numbers and the bonus, 該当なし for 1等, then
        // 2等 to 4等 amounts quoted because they contain commas.
        QStringList row{QStringLiteral("第%1回").arg(kLast + 1), QStringLiteral("2002/06/01")};
        for (int s = 1; s <= 7; ++s)
            row << QString::number(p.all.draw_numbers[kLast + 1][s]);
        row << QStringLiteral("該当なし") << QStringLiteral("\"11,000,000円\"") << QStringLiteral("\"500,000円\"")
            << QStringLiteral("\"9,000円\"");
        const QString csv = p.dir.filePath(QStringLiteral("results.csv"));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write((QStringLiteral("開催回,日付,第1数字,第2数字,第3数字,第4数字,第5数字,第6数字,BONUS数字,"
                                "1等賞金,2等賞金,3等賞金,4等賞金\r\n") +
                 row.join(QLatin1Char(',')) + QStringLiteral("\r\n"))
                    .toUtf8());
        f.close();
        // The fake open dialog returns the CSV path, and the import adds draw 201 to the history.
        p.dialogs.open_names = {csv};
        p.menu("file_csv_import");
        QCOMPARE(p.session.history().draw_count, kLast + 1);

        const std::vector<DrawPrizes> prizes = p.db().prizes().value;
        QCOMPARE(prizes.size(), size_t(1));
        QCOMPARE(prizes[0].draw, kLast + 1);
        // 該当なし leaves no 1等 amount, while the 4等 amount is parsed as 9,000.
        QVERIFY(!prizes[0].yen[1]);
        QCOMPARE(prizes[0].yen[4], std::optional<qint64>(9'000));
        QCOMPARE(p.db().tickets().value.at(0).tier, std::optional<int>(4));
        const RecordResult<RecordView> v = load_record_view(p.db());
        // The view built from the database gives the first draw's prize as the 9,000 won by the 4等
        // ticket.
        QCOMPARE(v.value.account.draws.at(0).prize(), std::optional<qint64>(9'000));
        RecordWindow* w = p.open_record();
        QVERIFY(w);
        // Column 4 of the prizes table shows the imported amount marked （取込）.
        QCOMPARE(w->prizes_table()->item(0, 4)->text(), QStringLiteral("9,000円（取込）"));
    }

    // Runs the test below once answering No to the replace question and once answering Yes.
    void a_typed_prize_is_replaced_only_when_the_user_says_so_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("kept") << false;
        QTest::newRow("replaced") << true;
    }

    // A typed 4等 amount of 7 for draw 200 meets an import of 9,000 for the same prize; the user's
    // answer decides which one the record keeps, and the following export is read back.
    void a_typed_prize_is_replaced_only_when_the_user_says_so()
    {
        QFETCH(bool, replace);
        Program p;
        QVERIFY(save_draw_file(p.session.history(), p.session.data_path()));
        // 7 is typed here so that the imported 9,000 conflicts with it.
        QVERIFY(p.main->record_store().set_prize(kLast, 4, 7));
        // Draw 200 as the history holds it, with its 4等 amount and sales.
        QStringList row{QString::number(kLast), QString()};
        for (int s = 1; s <= 7; ++s)
            row << QString::number(p.all.draw_numbers[kLast][s]);
        const QString csv = p.dir.filePath(QStringLiteral("results.csv"));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("draw,date,n1,n2,n3,n4,n5,n6,bonus,prize4,sales\r\n" + row.join(u',').toUtf8() +
                ",9000,3000000000\r\n");
        f.close();
        p.dialogs.open_names = {csv};
        // The single queued answer goes to the confirmation titled 確認, whose text names 第200回.
        p.dialogs.answers = {replace};
        p.menu("file_csv_import");
        QCOMPARE(p.dialogs.messages.at(0).title, QStringLiteral("確認"));
        QVERIFY2(p.dialogs.messages.at(0).text.contains(QStringLiteral("第200回")),
                 qPrintable(p.dialogs.messages.at(0).text));
        const DrawPrizes prizes = p.db().prizes().value.at(0);
        // Both the amount and its source follow the answer: 9,000 Imported on Yes, 7 Typed on No.
        QCOMPARE(prizes.yen[4], std::optional<qint64>(replace ? 9'000 : 7));
        QCOMPARE(prizes.source[4], replace ? PrizeSource::Imported : PrizeSource::Typed);

        // The export writes the facts the record knows beside the numbers.
        const QString out = p.dir.filePath(QStringLiteral("out.csv"));
        p.dialogs.save_names = {out};
        // Exported through the menu and read back with read_draw_csv_file: in both rows the last
        // draw carries 4等 9,000 and the sales, even where the record's own amount stayed 7, and
        // the first draw carries no facts.
        p.menu("file_csv_export");
        const CsvReadResult exported = read_draw_csv_file(out);
        QVERIFY2(exported.ok(), qPrintable(exported.error()));
        QCOMPARE(exported.draws.back().draw, kLast);
        QCOMPARE(exported.draws.back().prize_yen[4], std::optional<qint64>(9'000));
        QCOMPARE(exported.draws.back().sales_yen, std::optional<qint64>(3'000'000'000));
        QVERIFY(!exported.draws.front().has_facts());
    }

    // A ticket for an entered draw that was stored without a tier gets its tier when the record
    // window opens.
    void opening_the_window_checks_draws_that_came_in_meanwhile()
    {
        Program p;
        // A ticket for draw 200 kept while the record did not know the draw (as by the tool
        // before an import): the program's history holds it, nothing has changed since.
        TicketEntry t;
        t.draw = kLast;
        for (int s = 1; s <= 6; ++s)
            t.numbers[size_t(s - 1)] = p.session.history().draw_numbers[kLast][s];
        // A second RecordDb opened on the same file as the program's store adds the ticket, so no
        // check runs and its tier stays empty.
        RecordDb tool(p.main->record_store().path());
        QVERIFY(tool.add_ticket(t));
        QVERIFY(!tool.tickets().value.at(0).tier);
        RecordWindow* w = p.open_record();
        QVERIFY(w);
        // Opening the window checked it against draw 200 in the history: every number matches, so
        // 1等.
        QCOMPARE(p.db().tickets().value.at(0).tier, std::optional<int>(1));
        QCOMPARE(w->tickets_table()->model()->index(0, 5).data().toString(), QStringLiteral("1等"));
    }

    // Window and tool writes alternate, with a file dialog and a raw read of the database between
    // them; all four tickets must end up in the file.
    void no_write_is_lost_when_a_file_dialog_shows_the_record_folder()
    {
        // The window and the tool write in turn; between them a file dialog lists the folder and
        // a descriptor of the database is opened and closed in the program (as a dialog that
        // reads the files it shows does), which drops every POSIX lock the program holds on it.
        Program p;
        QVERIFY(save_draw_file(p.session.history(), p.session.data_path()));
        RecordWindow* w = p.open_record();
        QVERIFY(w);
        // Adds a ticket of 1 to 6 through the window's hand form for the given draw and returns
        // add_hand_ticket's result.
        const auto in_window = [&](int draw) {
            w->hand_draw()->setText(QString::number(draw));
            w->hand_numbers()->setText(QStringLiteral("1,2,3,4,5,6"));
            w->hand_units()->setText(QStringLiteral("1"));
            return w->add_hand_ticket();
        };
        // Runs the command-line record command against the same data folder; add_by_tool counts
        // only exit code 0 as success.
        const auto by_tool = [&](const QStringList& args) {
            return run_cli_command(QStringLiteral("record"),
                                   args + QStringList{QStringLiteral("--data"), p.session.data_path()});
        };
        const auto add_by_tool = [&](int draw) {
            return by_tool({QStringLiteral("tickets"), QStringLiteral("add"), QStringLiteral("--draw"),
                            QString::number(draw), QStringLiteral("--numbers"), QStringLiteral("1,2,3,4,5,6")})
                       .code == 0;
        };
        QVERIFY(in_window(100));
        {
            // A non-native dialog with this icon provider, as the program uses; the wait until the
            // model lists at least two entries makes sure the folder was actually read.
            NameOnlyIconProvider icons; // as the program's dialogs
            QFileDialog dialog(w, QString(), p.dir.path());
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setIconProvider(&icons);
            dialog.show();
            auto* model = dialog.findChild<QFileSystemModel*>();
            QVERIFY(model);
            QTRY_VERIFY_WITH_TIMEOUT(model->rowCount(model->index(p.dir.path())) >= 2, 30000);
            // Opening, reading 16 bytes and closing the database through QFile is the open and
            // close described above; the read must return something.
            QFile db(p.dir.filePath(QLatin1String(kRecordFileName)));
            QVERIFY(db.open(QIODevice::ReadOnly));
            QVERIFY(!db.read(16).isEmpty());
            db.close();
            dialog.reject();
        }
        // Writes now alternate: draw 200 by the tool, 300 in the window, 400 by the tool, after
        // the window's 100.
        QVERIFY(add_by_tool(200));
        QVERIFY(in_window(300));
        QVERIFY(add_by_tool(400));
        // The window sees the tool's tickets, and after the program has closed every one is kept.
        QTRY_COMPARE_WITH_TIMEOUT(w->view().tickets.size(), size_t(4), 30000);
        // Resetting main closes the program, so the tool's list reads what reached the file.
        p.main.reset();
        const CliRun list = by_tool({QStringLiteral("tickets"), QStringLiteral("list")});
        QCOMPARE(list.code, 0);
        QList<int> draws;
        for (const QJsonValue& t : QJsonDocument::fromJson(list.out).array())
            draws << t.toObject().value(QStringLiteral("draw")).toInt();
        QCOMPARE(draws, (QList<int>{100, 200, 300, 400}));
    }

    // Shows a kept generation back in the main window, checks that nothing new is kept and
    // re-combination is refused, then that 当選確認 checks the shown combinations.
    void a_kept_prediction_is_shown_in_the_main_window_and_checked()
    {
        Program p;
        p.predict_next();
        // The run's own combinations, saved before the re-combination replaces them in the engine.
        const std::vector<Numbers6> run = table_combinations(p.session.engine().combo_table);
        p.menu("yosou_kumi"); // the main window now shows generation 2
        RecordWindow* w = p.open_record();
        QVERIFY(w);
        // Generation index 0 is the run's own combinations, not the re-combination.
        w->select_generation(0); // the run's own combinations
        QVERIFY(w->show_in_main_window());
        QCOMPARE(table_combinations(p.session.engine().combo_table), run);
        QCOMPARE(p.main->lab_yosoukai()->text(), QStringLiteral("第201回"));
        // The analyses it ran with, as its kept settings say, beside its mode.
        for (int j = 0; j < 4; ++j)
            QCOMPARE(p.main->findChild<QLabel*>(QStringLiteral("lab_sw_%1").arg(j))->text(), QStringLiteral("ON"));
        QVERIFY(p.dialogs.messages.empty());
        // Nothing new is kept: showing is not predicting.
        QCOMPARE(p.db().predictions().value.at(0).generations, 2);
        // 再組み合せ needs the run's tables: it says so and changes nothing.
        p.menu("yosou_kumi");
        QCOMPARE(p.dialogs.messages.size(), size_t(1));
        QCOMPARE(table_combinations(p.session.engine().combo_table), run);
        // The draw comes in: 当選確認 checks the kept combinations.
        p.enter_next();
        p.dialogs.messages.clear();
        // The text must equal what prize_check_text gives for the engine's table and draw 201's
        // outcome.
        p.menu("yosou_kakunin");
        QCOMPARE(p.dialogs.messages.size(), size_t(1));
        QCOMPARE(p.dialogs.last_text(),
                 prize_check_text(p.session.engine().combo_table, *draw_outcome(p.session.history(), kLast + 1),
                                  kLast + 1, false));
    }

    // A prediction made for draw 200, already entered, is kept as target_seen and shown apart
    // everywhere: in the result column, its tooltip, the kiroku_tousen label, the ticket's source
    // and the totals.
    void a_prediction_of_a_draw_it_had_seen_is_shown_apart()
    {
        Program p;
        // Index 0 targets draw 200, which the history already holds.
        p.predict(0); // the first target: draw 200, already entered
        QTRY_VERIFY_WITH_TIMEOUT(
            p.session.prediction_state() == Session::PredictionState::Made && !p.session.prediction_running(), 120000);
        QCOMPARE(p.db().predictions().value.at(0).target_seen, std::optional<bool>(true));
        RecordWindow* w = p.open_record();
        QVERIFY(w);
        QTableWidgetItem* result = w->predictions_table()->item(0, 3);
        QVERIFY2(result->text().startsWith(QStringLiteral("（予想時に抽選済み・予想の成績ではありません）1等 ")),
                 qPrintable(result->text()));
        QVERIFY(result->toolTip().contains(QStringLiteral("第200回の抽選データを含めて作られた予想です")));
        QVERIFY(w->findChild<QLabel*>(QStringLiteral("kiroku_tousen"))
                    ->text()
                    .contains(QStringLiteral("予想の成績ではありません")));
        // A combination ticked in it is marked, and the account counts it apart.
        w->combos_table()->item(0, 7)->setCheckState(Qt::Checked);
        QCOMPARE(w->tickets_table()->model()->index(0, 4).data().toString(),
                 QStringLiteral("予想 1番目（予想時に抽選済み）"));
        QVERIFY2(w->totals_label()->text().contains(QStringLiteral("予想時に抽選済みだった予想から購入した1口（1回分")),
                 qPrintable(w->totals_label()->text()));
        // Shown in the main window, 当選確認 says the same.
        QVERIFY(w->show_in_main_window());
        QVERIFY(p.session.prediction().target_seen);
    }

    // A first amount for a prize raises no message; setting another over it says what was replaced
    // and which amount to type to restore it.
    void a_prize_set_over_another_says_what_it_replaced()
    {
        Program p;
        RecordWindow* w = p.open_record();
        QVERIFY(w);
        w->prize_draw()->setText(QStringLiteral("201"));
        w->prize_tier()->setCurrentIndex(3);
        w->prize_yen()->setText(QStringLiteral("9800"));
        QVERIFY(w->set_prize());
        QVERIFY(p.dialogs.messages.empty()); // nothing was replaced
        w->prize_yen()->setText(QStringLiteral("9900"));
        QVERIFY(w->set_prize());
        QCOMPARE(p.dialogs.messages.size(), size_t(1));
        QCOMPARE(p.dialogs.last_text(),
                 QStringLiteral("第201回の4等の入力した賞金 9,800円 を 9,900円 に置き換えました。"
                                "元に戻すには、9800を入力して設定してください。"));
    }

    // A zero-byte record file does not stop the window; one message names the empty file and says
    // a new record was started.
    void an_empty_record_file_is_named_when_the_window_opens()
    {
        Program p;
        QFile empty(p.main->record_store().path());
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY(p.open_record());
        QCOMPARE(p.dialogs.messages.size(), size_t(1));
        QVERIFY2(p.dialogs.last_text().contains(
                     QStringLiteral("記録ファイルが空でした（0バイト）。新しい記録を始めました。")),
                 qPrintable(p.dialogs.last_text()));
    }

    // One row for each line edit of the two forms: three for the hand ticket, two for the prize.
    void return_submits_the_forms_data()
    {
        QTest::addColumn<QString>("box");
        for (const char* box :
             {"kiroku_te_kai", "kiroku_te_suzi", "kiroku_te_kuchi", "kiroku_shoukin_kai", "kiroku_shoukin_en"})
            QTest::newRow(box) << QString::fromLatin1(box);
    }

    // Both forms are filled, so Return in a hand box must store only a ticket and Return in a
    // prize box only a prize, with no message either way.
    void return_submits_the_forms()
    {
        QFETCH(QString, box);
        Program p;
        RecordWindow* w = p.open_record();
        QVERIFY(w);
        w->hand_draw()->setText(QStringLiteral("201"));
        w->hand_numbers()->setText(QStringLiteral("1,2,3,4,5,6"));
        w->hand_units()->setText(QStringLiteral("2"));
        w->prize_draw()->setText(QStringLiteral("200"));
        w->prize_yen()->setText(QStringLiteral("9,800"));
        QTest::keyClick(w->findChild<QLineEdit*>(box), Qt::Key_Return);
        // The kiroku_te_ prefix marks the hand-ticket boxes.
        const bool hand = box.startsWith(QLatin1String("kiroku_te_"));
        QCOMPARE(p.db().tickets().value.size(), size_t(hand ? 1 : 0));
        QCOMPARE(p.db().prizes().value.size(), size_t(hand ? 0 : 1));
        QVERIFY(p.dialogs.messages.empty());
    }

    // Each bought ticket's 人気度 and 期待還元率 are what `value` gives for its numbers (the same
    // model of the same facts); without the facts they are "–" and the tooltip says why.
    void bought_tickets_show_popularity_and_return_data()
    {
        QTest::addColumn<bool>("with_facts");
        QTest::newRow("facts beside the data file") << true;
        QTest::newRow("no facts") << false;
    }

    // The three tickets' columns 6 and 7 are compared with the value command's JSON for the same
    // numbers and facts file; without the file they show a dash and the tooltip names the missing
    // path.
    void bought_tickets_show_popularity_and_return()
    {
        QFETCH(bool, with_facts);
        Program p;
        // The facts file lives in the same folder as the data, and in the first row it is copied
        // from the source tree.
        const QString facts = p.dir.filePath(QStringLiteral("loto6-prizes.csv"));
        if (with_facts)
            QVERIFY(QFile::copy(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6-prizes.csv"), facts));
        RecordWindow* w = p.open_record();
        QVERIFY(w);
        const QStringList sixes{QStringLiteral("1,2,3,4,5,6"), QStringLiteral("7,17,27,36,37,39"),
                                QStringLiteral("20,24,33,38,40,43")};
        for (const QString& six : sixes) {
            w->hand_draw()->setText(QStringLiteral("201"));
            w->hand_numbers()->setText(six);
            w->hand_units()->setText(QStringLiteral("1"));
            QVERIFY(w->add_hand_ticket());
        }
        QAbstractItemModel* tickets = w->tickets_table()->model();
        // The figures say for which draw they are: the one after the published facts' last.
        const QString draw = with_facts ? QStringLiteral("\n（第2153回）") : QString();
        QCOMPARE(tickets->headerData(6, Qt::Horizontal).toString(), QStringLiteral("人気度") + draw);
        QCOMPARE(tickets->headerData(7, Qt::Horizontal).toString(), QStringLiteral("期待還元率") + draw);
        for (int row = 0; row < tickets->rowCount(); ++row) {
            QStringList numbers;
            // Column 1 holds the numbers separated by spaces; each goes through toInt and back so
            // the list has the plain form --numbers takes.
            for (const QString& n : tickets->index(row, 1).data().toString().split(u' '))
                numbers << QString::number(n.toInt());
            const QString popularity = tickets->index(row, 6).data().toString();
            const QString rate = tickets->index(row, 7).data().toString();
            if (!with_facts) {
                QCOMPARE(popularity, QStringLiteral("–"));
                QCOMPARE(rate, QStringLiteral("–"));
                QVERIFY(tickets->index(row, 6).data(Qt::ToolTipRole).toString().contains(facts));
                continue;
            }
            const CliRun value =
                run_cli_command(QStringLiteral("value"),
                                {QStringLiteral("--numbers"), numbers.join(u','), QStringLiteral("--csv"), facts});
            QCOMPARE(value.code, 0);
            const QJsonObject v = value.json();
            // Popularity is shown with two decimals; the return rate is multiplied by 100 and
            // shown with one decimal and %, so 0.4567 becomes 45.7%.
            QCOMPARE(popularity, QString::number(v.value(QStringLiteral("popularity")).toDouble(), 'f', 2));
            QCOMPARE(rate,
                     QStringLiteral("%1%").arg(v.value(QStringLiteral("return_rate")).toDouble() * 100, 0, 'f', 1));
            // The figures are about sharing a prize, and say so.
            QVERIFY(
                tickets->index(row, 7).data(Qt::ToolTipRole).toString().contains(QStringLiteral("当せんの確率は同じ")));
        }
    }

    // A record file of 4096 'x' bytes keeps the window from opening, reports the file's path once,
    // and still lets a prediction and a re-combination run.
    void a_damaged_record_is_reported_and_the_program_goes_on()
    {
        Program p;
        {
            // The inner scope closes the file, with its bytes written, before the menu opens the
            // record.
            QFile f(p.dir.filePath(QStringLiteral("nemuralto.db")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        }
        p.menu("yosou_kiroku");
        QVERIFY(!p.window(object_name::kRecordWindow));
        QCOMPARE(p.dialogs.messages.size(), size_t(1));
        QVERIFY(p.dialogs.messages[0].informative.contains(p.dir.filePath(QStringLiteral("nemuralto.db"))));
        // A prediction still runs; the record's failure is said once, not at every step.
        p.predict_next();
        p.menu("yosou_kumi");
        // At most two messages across opening the window, predicting and re-combining.
        QVERIFY(p.dialogs.messages.size() <= 2);
        QCOMPARE(p.session.prediction_state(), Session::PredictionState::Made);
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT test class is
// declared in this .cpp.
QTEST_MAIN(RecordWindowTest)
#include "test_record_window.moc"
