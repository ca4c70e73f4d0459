// The about window and the help menu's links.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "app/links.h"
#include "base/config.h"
#include "gui/object_names.h"
#include "support/fake_dialogs.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/program.h"

using namespace nemu;
using nemu::testing::FakeDialogs;

namespace {

// Triggers the help_version menu item, then looks the window up by object name. It returns null
// when no such window is open. Asking a second time while the window is open gives back the same
// window, which range_follows_a_new_draw_at_next_opening relies on.
QWidget* open_about(const nemu::testing::TestProgram& p)
{
    p.menu("help_version");
    return p.window(object_name::kAboutWindow);
}

// Returns a "<no name>" text when the label is absent, so a missing label fails the comparison
// with a readable value instead of dereferencing null.
QString label_text(QWidget* w, const char* name)
{
    auto* l = w->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// Closes through com_kaku and then proves the window object is really gone. Only then will a later
// open_about build a fresh window. A failing QVERIFY here returns from this helper only, but the
// test is still marked failed.
void close_and_discard(QWidget* w)
{
    QPointer<QWidget> p(w);
    w->findChild<QPushButton*>(QStringLiteral("com_kaku"))->click();
    // Outside a running event loop, objects closed with deleteLater are only destroyed when their
    // deferred-delete events are flushed. Without this line the QPointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(p.isNull());
}

} // namespace

class AboutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void window_shows_version_and_range_data();
    void window_shows_version_and_range();
    void range_follows_a_new_draw_at_next_opening();
    void links_open_three_pages_on_one_base();
    void help_opens_file_in_working_directory();
    void installed_help_opens_the_shared_file();
    void link_that_nothing_opens_is_reported_data();
    void link_that_nothing_opens_is_reported();
};

// The range label runs from draw 1 to draw_count even for an empty history. With 0 draws the text
// is therefore 第1回-第0回.
void AboutTest::window_shows_version_and_range_data()
{
    QTest::addColumn<int>("draws");
    QTest::addColumn<QString>("range");
    QTest::newRow("empty history") << 0 << QStringLiteral("第1回-第0回");
    QTest::newRow("250 draws") << 250 << QStringLiteral("第1回-第250回");
}

void AboutTest::window_shows_version_and_range()
{
    QFETCH(int, draws);
    QFETCH(QString, range);
    nemu::testing::TestProgram p;
    p.session.history() = nemu::testing::real_history(draws);
    // Guards the fixture. If real_history gave another count, the range row below would test the
    // wrong number.
    QCOMPARE(int(p.session.history().draw_count), draws);
    p.main->show();

    QWidget* w = open_about(p);
    QVERIFY(w);
    QCOMPARE(w->objectName(), QString(object_name::kAboutWindow));
    QCOMPARE(w->windowTitle(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowModality(), Qt::NonModal);
    QCOMPARE(w->size(), QSize(421, 250));
    // Equal minimum and maximum sizes mean the window cannot be resized. The next line rules out
    // the minimise and maximise buttons as well.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(label_text(w, "Label1"), QString::fromLatin1(config::kVersion));
    QVERIFY(w->findChild<QLabel*>(QStringLiteral("Label1"))->font().bold());
    QCOMPARE(label_text(w, "Label3"), range);
    QCOMPARE(label_text(w, "Label4"), QStringLiteral("Velquor Web Site ") + QString::fromLatin1(config::kMakerUrl));
    QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("com_kaku"))->text(), QStringLiteral("確認"));
    close_and_discard(w);
    // After the close nothing is left registered under the about window's name.
    QVERIFY(!p.window(object_name::kAboutWindow));
}

void AboutTest::range_follows_a_new_draw_at_next_opening()
{
    nemu::testing::TestProgram p;
    p.session.history() = nemu::testing::real_history(30);
    p.main->show();

    QWidget* w = open_about(p);
    QCOMPARE(label_text(w, "Label3"), QStringLiteral("第1回-第30回"));

    // A draw entered while the window is open shows only at the next opening.
    set_draw(p.session.history(), 31, {3, 11, 19, 27, 35, 43}, 8);
    // The draw count is recomputed here. The window still shows 30 because it read the range when
    // it was built, not on each opening.
    p.session.history().draw_count = find_draw_count(p.session.history());
    // The same pointer proves the open window was reused and not rebuilt.
    QCOMPARE(open_about(p), w); // asked again: the same window, unchanged
    QCOMPARE(label_text(w, "Label3"), QStringLiteral("第1回-第30回"));
    close_and_discard(w);

    w = open_about(p);
    // Only a newly built window reads the new count, here 31.
    QCOMPARE(label_text(w, "Label3"), QStringLiteral("第1回-第31回"));
    close_and_discard(w);
}

void AboutTest::links_open_three_pages_on_one_base()
{
    // FakeDialogs records every requested address in opened instead of launching a browser. The
    // order in opened follows the order of the triggers.
    FakeDialogs fake;
    nemu::testing::TestProgram p;
    p.main->show();
    for (const char* item : {"online_home", "online_soft", "online_support"})
        p.main->findChild<QAction*>(QString::fromLatin1(item))->trigger();
    QWidget* w = open_about(p);
    auto* link = w->findChild<QLabel*>(QStringLiteral("Label4"));
    // The label click counts as a fourth link. It opens the bare base address again.
    QTest::mouseClick(link, Qt::LeftButton);

    const QUrl base(QString::fromLatin1(config::kMakerUrl));
    // QUrl::resolved replaces the last path segment. A base path of /a/ gives /a/soft/, but /a
    // would give /soft/, so the expected list needs the trailing slash.
    QVERIFY(base.isValid() && base.path().endsWith(QLatin1Char('/')));
    const std::vector<QUrl> expected = {base, base.resolved(QUrl(QStringLiteral("soft/"))),
                                        base.resolved(QUrl(QStringLiteral("support/"))), base};
    QCOMPARE(fake.opened, expected);
    QVERIFY(fake.messages.empty());
    close_and_discard(w);
}

void AboutTest::help_opens_file_in_working_directory()
{
    FakeDialogs fake;
    nemu::testing::TestProgram p;
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // The help address is built from the working directory at trigger time, so the test moves into
    // an empty temporary folder.
    QVERIFY(QDir::setCurrent(dir.path()));
    // No help file there: the address is still handed over, and nothing is reported.
    p.main->findChild<QAction*>(QStringLiteral("help_help"))->trigger();
    // The previous directory is restored before any comparison can return early. Otherwise the
    // process would be left in a folder that is deleted at scope end.
    QDir::setCurrent(previous);
    QCOMPARE(fake.opened.size(), size_t(1));
    QCOMPARE(fake.opened[0], QUrl::fromLocalFile(QDir(dir.path()).absoluteFilePath(QStringLiteral("help.htm"))));
    QVERIFY(fake.messages.empty());
}

// An installed program opens the help of its shared folder, wherever it was started.
void AboutTest::installed_help_opens_the_shared_file()
{
    FakeDialogs fake;
    nemu::testing::TestProgram p;
    const QString shared = QStringLiteral("/usr/share/nemuralto/help.htm");
    set_help_document(shared);
    p.main->findChild<QAction*>(QStringLiteral("help_help"))->trigger();
    // Restores the default help name before the checks. Later code in the process then sees the
    // relative help.htm again.
    set_help_document(QStringLiteral("help.htm"));
    QCOMPARE(fake.opened.size(), size_t(1));
    QCOMPARE(fake.opened[0], QUrl::fromLocalFile(shared));
}

void AboutTest::link_that_nothing_opens_is_reported_data()
{
    QTest::addColumn<QString>("trigger"); // a menu item, or "Label4" for the about window's link
    QTest::addColumn<bool>("help_there"); // help.htm lies in the working directory
    // Only the help rows hold %1. It is filled after the run with the native form of the help
    // path.
    QTest::addColumn<QString>("expected"); // %1: the help file's full path
    const QString base = QString::fromLatin1(config::kMakerUrl);
    const QString address = QStringLiteral("次のアドレスを開けませんでした。\n");
    QTest::newRow("help missing") << QStringLiteral("help_help") << false
                                  << QStringLiteral("次のファイルを開けませんでした。\n%1");
    QTest::newRow("help there, no browser")
        << QStringLiteral("help_help") << true
        << QStringLiteral(
               "ヘルプを表示するブラウザが見つかりませんでした。\n次のファイルをブラウザで開いてください。\n%1");
    QTest::newRow("home page") << QStringLiteral("online_home") << true << address + base;
    QTest::newRow("software") << QStringLiteral("online_soft") << true << address + base + QStringLiteral("soft/");
    QTest::newRow("support") << QStringLiteral("online_support") << true << address + base + QStringLiteral("support/");
    QTest::newRow("about link") << QStringLiteral("Label4") << true << address + base;
}

void AboutTest::link_that_nothing_opens_is_reported()
{
    QFETCH(QString, trigger);
    QFETCH(bool, help_there);
    QFETCH(QString, expected);
    FakeDialogs fake;
    // Every open attempt now fails. Each row must therefore end in exactly one warning.
    fake.open_succeeds = false; // no browser or viewer on the system
    nemu::testing::TestProgram p;
    p.main->show();
    QTemporaryDir dir;
    const QString help = QDir(dir.path()).absoluteFilePath(QStringLiteral("help.htm"));
    // Whether help.htm exists decides between the missing-file message and the no-browser message.
    if (help_there)
        QVERIFY(nemu::testing::write_bytes(help, "<html></html>"));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // Label4 is not a menu item, so this case opens the about window and clicks its link instead
    // of triggering an action.
    if (trigger == QLatin1String("Label4")) {
        QWidget* w = open_about(p);
        QTest::mouseClick(w->findChild<QLabel*>(trigger), Qt::LeftButton);
        close_and_discard(w);
    } else {
        p.main->findChild<QAction*>(trigger)->trigger();
    }
    QDir::setCurrent(previous);
    // QString::arg warns when a text holds no placeholder. The check keeps the address rows from
    // calling it.
    if (expected.contains(QLatin1String("%1")))
        expected = expected.arg(QDir::toNativeSeparators(help));
    // One open attempt is still made in every case, including a missing help file, before the
    // failure is reported.
    QCOMPARE(fake.opened.size(), size_t(1));
    QCOMPARE(fake.messages.size(), size_t(1));
    QCOMPARE(fake.messages[0].icon, MessageIcon::Error);
    QCOMPARE(fake.messages[0].title, QStringLiteral("警告"));
    QCOMPARE(fake.messages[0].text, expected);
}

QTEST_MAIN(AboutTest)
#include "test_about.moc"
