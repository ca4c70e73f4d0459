// Nemuralto: LOTO6 number prediction.

#include <memory>

#include <QApplication>

#include "app/main_window.h"
#include "app/start_window.h"
#include "gui/dialogs.h"
#include "gui/session.h"
#include "history/draw_file.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nemuralto"));
    // The main window decides when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);
    // The standard buttons and dialogs speak Japanese like the rest of the program; without
    // the translation they stay in English.
    nemu::install_qt_translations(nemu::qt_translations_directory());

    nemu::Session session(nemu::draw_file_path(QCoreApplication::applicationDirPath()));

    std::unique_ptr<nemu::MainWindow> main_window;
    bool damaged = false;
    auto* start = new nemu::StartWindow(session, [&](nemu::MainWindow* w) {
        if (!w) {
            damaged = true;
            QCoreApplication::exit(1);
            return;
        }
        main_window.reset(w);
    });
    start->setAttribute(Qt::WA_DeleteOnClose);
    start->show();
    // On X, showing the splash handles events, so its timer may run the whole start-up before
    // the event loop starts; an exit asked for then is lost, and the loop must not start at all.
    const int code = damaged ? 1 : QApplication::exec();
    if (damaged)
        delete start; // hidden, never closed
    session.progress().close();
    main_window.reset();
    return damaged ? 1 : code;
}
