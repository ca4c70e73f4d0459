// The window 人気度と期待値, opened from the データ menu: its figures from the published facts beside
// the draw data file, the combinations of a prediction sorted least popular first, and what it
// says instead of figures when the facts are missing.

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "gui/object_names.h"
#include "gui/popularity/popularity_window.h"
#include "support/program.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

// Opens the popularity window through the main window's menu, on a program with draw history and,
// when asked, a copy of the prize facts file placed beside the draw data. Program::open picks the
// data_ninki menu entry and finds the window by its object name. child looks up a named control
// and stops the run at once if it is absent. One test reads the figures and the input check, one
// sorts a finished prediction's combinations, and one checks the message shown when the facts file
// is missing.
struct Program : RealDrawsProgram {
    explicit Program(bool with_facts)
        : RealDrawsProgram(200)
    {
        // Without this copy the window has no facts to read, which is the case
        // no_figures_without_facts relies on.
        if (with_facts)
            QFile::copy(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6-prizes.csv"),
                        dir.filePath(QStringLiteral("loto6-prizes.csv")));
    }
    PopularityWindow* open()
    {
        // Going through the menu action tests the main window's wiring as well as the window
        // itself.
        menu("data_ninki");
        return window<PopularityWindow>(object_name::kPopularityWindow);
    }
};

// The type defaults to QLabel because most checks read label text.
template <typename T = QLabel>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    // qFatal ends the whole run, so a renamed control fails here by name instead of as a null
    // pointer later.
    if (!c)
        qFatal("no control %s", name);
    return c;
}

} // namespace

class PopularityWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void figures_of_typed_numbers_and_validation();
    void combinations_least_popular_first();
    void no_figures_without_facts();
};

void PopularityWindowTest::figures_of_typed_numbers_and_validation()
{
    Program p(true);
    PopularityWindow* w = p.open();
    QVERIFY(w);
    // The context has a value only when the facts file was read; no_figures_without_facts checks
    // the opposite.
    QVERIFY(w->context().has_value());
    QVERIFY2(child(w, "lab_status")->text().contains(QStringLiteral("第1回〜第2152回")),
             qPrintable(child(w, "lab_status")->text()));
    QVERIFY(child(w, "lab_setsumei")->text().contains(QStringLiteral("当せんの確率は変わりません")));
    QVERIFY(child(w, "lab_basis")->text().contains(QStringLiteral("第2153回")));
    QVERIFY(child(w, "lab_value")->text().contains(QStringLiteral("1等: 確率 1/6,096,454")));

    // 44 is outside 1 to 43, so the calculation refuses it and shows the input rule in place of
    // figures.
    child<QLineEdit>(w, "t_numbers")->setText(QStringLiteral("1,2,3,4,5,44"));
    child<QPushButton>(w, "bot_calc")->click();
    QCOMPARE(child(w, "lab_value")->text(), QStringLiteral("1から43までの異なる数字を6個入力してください。"));

    child<QPushButton>(w, "bot_validate")->click();
    const QString validation = child(w, "lab_validation")->text();
    QVERIFY2(validation.contains(QStringLiteral("第898〜1197回（第1〜897回であてはめ）")), qPrintable(validation));
    QVERIFY(validation.contains(QStringLiteral("第1853〜2152回（第1〜1852回であてはめ）")));
}

void PopularityWindowTest::combinations_least_popular_first()
{
    Program p(true);
    p.predict(1);
    // The prediction runs in the background, so the test waits, for up to 120 seconds, until it is
    // both made and no longer running.
    QTRY_VERIFY_WITH_TIMEOUT(
        p.session.prediction_state() == Session::PredictionState::Made && !p.session.prediction_running(), 120000);
    PopularityWindow* w = p.open();
    QVERIFY(w);
    auto* list = child<QTableWidget>(w, "list_combinations");
    QCOMPARE(list->rowCount(), 120);
    // In the prediction's order first, each with its number; the least popular first when asked,
    // and back.
    const auto in_order = [list] {
        // Column 0 numbers each row in the prediction's order, so row r must read r + 1 whenever
        // that order is shown.
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->item(row, 0)->text() != QString::number(row + 1))
                return false;
        return true;
    };
    QVERIFY(in_order());
    QStringList first;
    // The expected first row is generated_combos[1] slots 1 to 6, each padded to two digits and
    // joined by spaces, so 3 is shown as "03".
    for (int slot = 1; slot <= 6; ++slot)
        first << QString::number(p.session.engine().generated_combos[1][slot]).rightJustified(2, u'0');
    QCOMPARE(list->item(0, 1)->text(), first.join(u' '));
    child<QCheckBox>(w, "chk_least")->setChecked(true);
    // The comparison uses the double stored under Qt::UserRole in column 2, not the displayed
    // text. Using <= lets equal values stand in either order.
    for (int row = 1; row < list->rowCount(); ++row)
        QVERIFY(list->item(row - 1, 2)->data(Qt::UserRole).toDouble() <=
                list->item(row, 2)->data(Qt::UserRole).toDouble());
    child<QCheckBox>(w, "chk_least")->setChecked(false);
    QVERIFY(in_order());
}

void PopularityWindowTest::no_figures_without_facts()
{
    Program p(false);
    PopularityWindow* w = p.open();
    QVERIFY(w);
    // With no facts the window has no context, its status names the missing file, and no figures
    // are shown.
    QVERIFY(!w->context().has_value());
    QVERIFY(child(w, "lab_status")->text().contains(QStringLiteral("loto6-prizes.csv")));
    QVERIFY(child(w, "lab_value")->text().isEmpty());
}

QTEST_MAIN(PopularityWindowTest)
#include "test_popularity_window.moc"
