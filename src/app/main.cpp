#include "rvapplication.h"
#include "rvglobals.h"
#include "rvmainwindow.h"

#include <QTimer>

int main(int argc, char **argv)
{
    RVApplication::prepareEnvironment();
    RVApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral("./plugins"));

    if (app.isRunning())
        return app.refuseSecondCopy();

    auto *window = new RVMainWindow; // lives until the process ends
    g_mainWindow = window;
    setPrompterHost(window);
    window->showMaximized();
    window->initLanguage(window->rememberedLanguage());

    // A file named on the command line opens as the open command would open it, once the
    // event loop runs. The window manager maximizes the window only after a round trip; the
    // window lays the text out again when that changes its view's width.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1) {
        const QString path = args.at(1);
        QTimer::singleShot(0, window, [window, path] { window->openScriptFile(path); });
    }

    return app.exec();
}
