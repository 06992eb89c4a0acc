#include "documentconverter.h"
#include "rvapplication.h"
#include "rvmainwindow.h"
#include "rvrecognizer.h"
#include "rvregularfile.h"
#include "rvsignals.h"
#include "rvviewportchoice.h"
#include "styleconfig.h"

#include <QGuiApplication>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    RVApplication::prepareEnvironment();
    // The viewport probe: a child of a starting copy, not a second copy of the program.
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == RVViewportChoice::probeOption) {
            QGuiApplication probe(argc, argv);
            std::printf("%s\n", RVViewportChoice::glRendererHere().toUtf8().constData());
            return 0;
        }
    }

    RVApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral("./plugins"));

    if (app.isRunning())
        return app.refuseSecondCopy();

    // Ended by the session or the service manager, it ends as Quit does; what a copy killed
    // outright left behind goes now.
    quitOnTerminationSignals(&app);
    DocumentConverter::removeStaleFolders();
    RVRecognizer::removeStaleFolders();

    // The viewport is chosen before the first view exists: config.ini first, the command line
    // over it.
    QStringList args = QCoreApplication::arguments();
    RVViewportChoice::setProbeProgram(QCoreApplication::applicationFilePath());
    RVViewportChoice::applyConfig(StyleConfig::instance()->configPath);
    if (!RVViewportChoice::takeOption(args))
        qWarning("rolvane: --viewport takes auto, raster or opengl");

    auto *window = new RVMainWindow; // lives until the process ends
    // Files that are not regular files were left alone while the window was made, and may be
    // later: the status bar says which, after what the window itself says.
    const QStringList told
        = QStringList(window->statusBar()->currentMessage()) + RVRegularFile::instance()->told();
    window->statusBar()->showMessage(told.join(QLatin1Char(' ')).trimmed());
    QObject::connect(RVRegularFile::instance(), &RVRegularFile::sig_refused, window,
                     [window](const QString &message) { window->statusBar()->showMessage(message); });
    window->showMaximized();
    // The language is remembered in config.ini, which is left alone when it is not a regular
    // file (the style says so): then the language of a first start, Japanese (code 3).
    const bool configUsable = RVRegularFile::check(StyleConfig::instance()->configPath);
    window->initLanguage(configUsable ? window->rememberedLanguage() : 3);

    // A file named on the command line opens as the open command would open it, once the
    // event loop runs. The window manager maximizes the window only after a round trip; the
    // window lays the text out again when that changes its view's width. The viewport option
    // is out of args already.
    // "--follow-wav FILE": follow mode listens to a recording instead of the microphone.
    const qsizetype option = args.indexOf(QStringLiteral("--follow-wav"));
    if (option > 0 && option + 1 < args.size()) {
        window->setFollowRecording(args.at(option + 1));
        args.remove(option, 2);
    }
    if (args.size() > 1) {
        const QString path = args.at(1);
        QTimer::singleShot(0, window, [window, path] { window->openScriptFile(path); });
    }

    return app.exec();
}
