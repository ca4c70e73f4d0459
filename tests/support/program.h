#pragma once
// The program as its start-up leaves it, for tests of its windows: a session whose draw file
// lies in a scratch folder, and the main window with its menus.

#include <memory>

#include <QAction>
#include <QTemporaryDir>

#include "app/main_window.h"
#include "gui/session.h"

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

} // namespace nemu::testing
