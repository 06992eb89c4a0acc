#include "rvapplication.h"
#include "rvglobals.h"
#include "rvmainwindow.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

int main(int argc, char **argv)
{
    RVApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral("./plugins"));

    if (app.isRunning()) {
        QMessageBox box(QMessageBox::Warning, RVApplication::tr("warning"),
                        RVApplication::tr("Can only run one program"), QMessageBox::Ok);
        box.exec();
        return 0;
    }

    auto *window = new RVMainWindow; // lives until the process ends
    g_mainWindow = window;
    setPrompterHost(window);
    window->showMaximized();
    window->initLanguage(3);

    // A file named on the command line opens as the open command would open it. The script
    // is laid out at the view's width, and the window manager maximizes the window only after
    // a round trip: wait for the final size (or at most three seconds).
    // "--follow-wav FILE": follow mode listens to a recording instead of the microphone.
    QStringList args = QCoreApplication::arguments();
    const qsizetype option = args.indexOf(QStringLiteral("--follow-wav"));
    if (option > 0 && option + 1 < args.size()) {
        window->setFollowRecording(args.at(option + 1));
        args.remove(option, 2);
    }
    if (args.size() > 1) {
        const QString path = args.at(1);
        auto *poll = new QTimer(window);
        QElapsedTimer waited;
        waited.start();
        QObject::connect(poll, &QTimer::timeout, window, [window, poll, path, waited] {
            const bool sized
                = window->isMaximized() && window->windowHandle() && window->windowHandle()->isExposed();
            if (!sized && waited.elapsed() < 3000)
                return;
            poll->deleteLater();
            // Let the layout follow the new size before the text is laid out.
            QTimer::singleShot(100, window, [window, path] { window->openScriptFile(path); });
        });
        poll->start(50);
    }

    return app.exec();
}
