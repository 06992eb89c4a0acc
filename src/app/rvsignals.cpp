#include "rvsignals.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int s_pipe[2] = { -1, -1 };
volatile sig_atomic_t s_signalled = 0;

// Longer than any wait of the window thread (the viewport probe's is 10 s).
constexpr unsigned lastResortSeconds = 15;

void onSignal(int)
{
    const int saved = errno;
    // A window thread stuck outside its event loop would never read the pipe: SIGALRM's
    // default action ends the program then. What it leaves goes at the next start.
    if (!s_signalled) {
        s_signalled = 1;
        ::alarm(lastResortSeconds);
    }
    const char byte = 1;
    // Nothing else is safe in a signal handler; a full pipe already holds the request.
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[0], &byte, 1);
    errno = saved;
}

// One round of ending the program.
void endRound()
{
    // A box or a dialog runs an event loop of its own, which quit() does not end, and may
    // refuse to close; rejected, it ends its loop.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QList<QPointer<QDialog>> dialogs;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
                dialogs << dialog;
        }
        for (const QPointer<QDialog> &dialog : std::as_const(dialogs)) {
            if (dialog)
                dialog->reject();
        }
    }
    // As Quit does. exit() also ends every nested loop (a read, a conversion: their callers
    // then stop their workers), and makes loops started later return at once; the main loop,
    // when it has not run yet, is ended by the next round.
    QCoreApplication::quit();
    QCoreApplication::exit(0);
}

void startEnding(QObject *parent)
{
    static QPointer<QTimer> rounds;
    if (!rounds) {
        rounds = new QTimer(parent);
        rounds->setInterval(100);
        QObject::connect(rounds, &QTimer::timeout, rounds, &endRound);
        rounds->start();
    }
    endRound();
}
} // namespace

void quitOnTerminationSignals(QObject *parent)
{
    if (s_pipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pipe) != 0)
        return;
    for (int fd : s_pipe)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto *notifier = new QSocketNotifier(s_pipe[1], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [parent] {
        char buffer[16];
        while (::read(s_pipe[1], buffer, sizeof buffer) > 0) { }
        startEnding(parent);
    });
    // The last resort must not have been switched off by whoever started the program.
    ::signal(SIGALRM, SIG_DFL);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}
#else
void quitOnTerminationSignals(QObject *)
{
}
#endif
