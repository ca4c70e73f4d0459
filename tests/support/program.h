#pragma once
// The program as its start-up leaves it, for tests of its windows: a session whose draw file
// lies in a scratch folder, and the main window with its menus.

#include <memory>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/main_window.h"
#include "gui/object_names.h"
#include "gui/session.h"
#include "support/fake_dialogs.h"
#include "support/fixtures.h"

namespace nemu::testing {

struct TestProgram {
    QTemporaryDir dir;
    Session session{dir.filePath(QStringLiteral("loto6.dat"))};
    std::unique_ptr<MainWindow> main = std::make_unique<MainWindow>(session);

    ~TestProgram()
    {
        main.reset(); // its windows go with it
        session.progress().close();
    }

    // Runs a menu command of the main window, by the object name of its action.
    void menu(const char* action) const
    {
        auto* a = main->findChild<QAction*>(QLatin1String(action));
        if (!a)
            qFatal("no menu command %s", action);
        a->trigger();
    }
    // The secondary window of that name while it is open (or hidden), else nullptr.
    template <class W = QWidget>
    W* window(const char* name) const
    {
        return qobject_cast<W*>(session.window(QLatin1String(name)));
    }
};

// The program over the real draws 1..last, shown, with the draws after them at hand: predicts from
// the settings window and enters later draws as the entry dialog does.
struct RealDrawsProgram : TestProgram {
    FakeDialogs dialogs;
    const DrawHistory all;

    explicit RealDrawsProgram(int last)
        : all(real_history(last + 1))
    {
        session.history() = real_history(last);
        main->show();
    }

    // A prediction from the settings window with its defaults, for target item `index`
    // (0: the last entered draw, 1: the next one).
    void predict(int index)
    {
        menu("yosou_start");
        QWidget* w = window(object_name::kSettingsWindow);
        w->findChild<QComboBox*>(QStringLiteral("com_yosou"))->setCurrentIndex(index);
        w->findChild<QPushButton*>(QStringLiteral("bot_ok"))->click();
    }

    // Real draw `draw` comes in, as the entry dialog or an update enters it.
    void enter(int draw)
    {
        DrawHistory& h = session.history();
        const int r = h.record_of(draw);
        std::array<int, 6> main_numbers{};
        for (int s = 1; s <= 6; ++s)
            main_numbers[s - 1] = all.draw_numbers[draw][s];
        set_draw(h, r, main_numbers, all.draw_numbers[draw][7]);
        h.draw_count = find_draw_count(h);
        rebuild_draw_numbers(h);
        session.announce_history_changed(r, r);
    }
};

} // namespace nemu::testing
