// Nemuralto: LOTO6 number prediction.

#include <cstdio>
#include <cstring>
#include <memory>

#include <QApplication>
#include <QDir>

#include "app/links.h"
#include "app/main_window.h"
#include "app/start_window.h"
#include "base/config.h"
#include "gui/dialogs.h"
#include "gui/session.h"
#include "history/data_location.h"
#include "record/record_db.h"

int main(int argc, char** argv)
{
    // The one option: answered before anything needs a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("nemuralto %s\n", nemu::config::kVersion);
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(nemu::kApplicationName));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(nemu::kApplicationName));
    // The main window decides when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);
    // The standard buttons and dialogs speak Japanese like the rest of the program; without
    // the translation they stay in English.
    nemu::install_qt_translations(nemu::qt_translations_directory());

    // An installed program keeps the history in the user's folder. When that folder cannot take it,
    // the program says so and runs on the shipped history, which it cannot save over.
    const nemu::DataLocation where =
        nemu::locate_draw_data(QCoreApplication::applicationDirPath(), nemu::user_data_folder());
    if (!where.error.isEmpty())
        nemu::show_warning(nullptr, where.error, QDir::toNativeSeparators(where.error_path));
    nemu::set_help_document(where.help_path);
    nemu::RecordDb::set_shipped_facts(nemu::shipped_prizes_path(QCoreApplication::applicationDirPath()));
    nemu::Session session(where.data_path);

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
