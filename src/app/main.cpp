#include "rvapplication.h"
#include "rvglobals.h"
#include "rvmainwindow.h"

#include <QMessageBox>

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

    // A file named on the command line opens as the open command would open it.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1)
        window->openScriptFile(args.at(1));

    return app.exec();
}
