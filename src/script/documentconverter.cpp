#include "documentconverter.h"

#include "scriptdocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>
#endif

namespace {
int s_defaultTimeout = 120 * 1000;

// What LibreOffice prints on its console is kept only for the error message.
constexpr qsizetype outputLimit = 16 * 1024;

// The document is copied into the private folder under a fixed name, so LibreOffice never sees
// the user's folder (its lock files land beside the copy) and no file name can pass for an option.
const QString inputBaseName = QStringLiteral("input");

bool copyFile(const QString &from, const QString &to, QString &error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        error = source.errorString();
        return false;
    }
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        error = target.errorString();
        return false;
    }
    QByteArray buffer;
    for (;;) {
        buffer = source.read(1 << 20);
        if (source.error() != QFileDevice::NoError) {
            error = source.errorString();
            return false;
        }
        if (buffer.isEmpty())
            break;
        if (target.write(buffer) != buffer.size()) {
            error = target.errorString();
            return false;
        }
    }
    if (!target.flush()) {
        error = target.errorString();
        return false;
    }
    return true;
}

// The first line LibreOffice printed about a failure, e.g. "Error: source file could not be loaded".
QString failureDetail(const QByteArray &output)
{
    const QStringList lines = QString::fromLocal8Bit(output).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("Error"), Qt::CaseInsensitive))
            return trimmed;
    }
    return QString();
}
} // namespace

DocumentConverter::DocumentConverter(QObject *parent)
    : QObject(parent)
    , m_timeout(s_defaultTimeout)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DocumentConverter::onTimeout);
    connect(&m_process, &QProcess::finished, this, &DocumentConverter::onProcessFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &DocumentConverter::onProcessError);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &DocumentConverter::readOutput);
}

DocumentConverter::~DocumentConverter()
{
    if (m_status == Running) {
        m_status = Cancelled;
        stopProcess();
    }
}

int DocumentConverter::defaultTimeout()
{
    return s_defaultTimeout;
}

void DocumentConverter::setDefaultTimeout(int ms)
{
    s_defaultTimeout = ms;
}

QString DocumentConverter::workingDirectory() const
{
    return m_dir ? m_dir->path() : QString();
}

QString DocumentConverter::findOffice()
{
    for (const QString &name : { QStringLiteral("soffice"), QStringLiteral("libreoffice") }) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    // The Windows and macOS installers do not put LibreOffice on the PATH.
    QStringList places;
#if defined(Q_OS_WIN)
    for (const char *variable : { "ProgramFiles", "ProgramW6432", "ProgramFiles(x86)" }) {
        const QString folder = qEnvironmentVariable(variable);
        if (!folder.isEmpty())
            places << folder + QStringLiteral("/LibreOffice/program");
    }
#elif defined(Q_OS_MACOS)
    places << QStringLiteral("/Applications/LibreOffice.app/Contents/MacOS");
#endif
    if (places.isEmpty())
        return QString();
    return QStandardPaths::findExecutable(QStringLiteral("soffice"), places);
}

QString DocumentConverter::displayName() const
{
    const QString name = QFileInfo(m_sourcePath).fileName();
    return name.isEmpty() ? QDir::toNativeSeparators(m_sourcePath) : name;
}

void DocumentConverter::start(const QString &path)
{
    if (m_status == Running)
        return;
    m_status = Running;
    m_sourcePath = path;
    m_text.clear();
    m_errorString.clear();
    m_output.clear();

    const QString office = findOffice();
    if (office.isEmpty()) {
        finishLater(NotInstalled,
                    QCoreApplication::translate("ScriptDocument",
                                                "LibreOffice is not installed, so \"%1\" cannot be opened. "
                                                "Install LibreOffice Writer to open .doc and .docx files.")
                        .arg(displayName()));
        return;
    }

    const QFileInfo source(path);
    if (source.exists() && !source.isFile()) {
        finishLater(
            FileUnreadable,
            QCoreApplication::translate("ScriptDocument", "\"%1\" is not a file.").arg(displayName()));
        return;
    }

    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/rolvane-convert-XXXXXX"));
    if (!m_dir->isValid()) {
        finishLater(Failed,
                    QCoreApplication::translate(
                        "ScriptDocument", "No temporary folder could be made for converting \"%1\": %2.")
                        .arg(displayName(), m_dir->errorString()));
        return;
    }
    const QDir work(m_dir->path());
    const QString suffix = source.suffix().toLower();
    const QString input
        = work.filePath(suffix.isEmpty() ? inputBaseName : inputBaseName + QLatin1Char('.') + suffix);
    QString error;
    if (!copyFile(path, input, error)) {
        finishLater(FileUnreadable,
                    QCoreApplication::translate("ScriptDocument", "The file \"%1\" could not be read: %2.")
                        .arg(displayName(), error));
        return;
    }
    if (!work.mkdir(QStringLiteral("out")) || !work.mkdir(QStringLiteral("tmp"))) {
        finishLater(Failed,
                    QCoreApplication::translate("ScriptDocument",
                                                "No temporary folder could be made for converting \"%1\".")
                        .arg(displayName()));
        return;
    }

    // LibreOffice's own temporary files go into the private folder too.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString tmp = QDir::toNativeSeparators(work.filePath(QStringLiteral("tmp")));
    for (const QString &variable :
         { QStringLiteral("TMPDIR"), QStringLiteral("TMP"), QStringLiteral("TEMP") })
        environment.insert(variable, tmp);

    // A profile of its own: without it a LibreOffice already open on the desktop takes the job
    // over and writes nothing here.
    const QString profile
        = QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(QUrl::FullyEncoded);
    m_process.setProgram(office);
    m_process.setArguments({ QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                             QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                             QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"),
                             QDir::toNativeSeparators(work.filePath(QStringLiteral("out"))),
                             QDir::toNativeSeparators(input) });
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(m_dir->path());
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_UNIX
    // soffice starts soffice.bin as a child of its own: a group of their own lets a kill reach both.
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
    if (m_timeout > 0)
        m_timer.start(m_timeout);
    m_process.start();
    m_group = m_process.processId();
}

void DocumentConverter::cancel()
{
    finish(Cancelled,
           QCoreApplication::translate("ScriptDocument", "Opening \"%1\" was cancelled.").arg(displayName()));
}

void DocumentConverter::readOutput()
{
    m_output += m_process.readAllStandardOutput();
    if (m_output.size() > outputLimit)
        m_output.remove(0, m_output.size() - outputLimit);
}

void DocumentConverter::onProcessError(QProcess::ProcessError error)
{
    // A crash also ends in finished(), which is handled there.
    if (error != QProcess::FailedToStart || m_status != Running)
        return;
    finishLater(Failed,
                QCoreApplication::translate("ScriptDocument", "LibreOffice could not be started: %1.")
                    .arg(m_process.errorString()));
}

void DocumentConverter::onTimeout()
{
    const int seconds = (m_timeout + 999) / 1000;
    finish(TimedOut,
           QCoreApplication::translate("ScriptDocument",
                                       "LibreOffice did not finish converting \"%1\" within %n second(s) "
                                       "and was stopped.",
                                       nullptr, seconds)
               .arg(displayName()));
}

void DocumentConverter::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (m_status != Running)
        return;
    readOutput();
    if (exitStatus != QProcess::NormalExit) {
        finish(Failed,
               QCoreApplication::translate("ScriptDocument",
                                           "LibreOffice stopped unexpectedly while converting \"%1\".")
                   .arg(displayName()));
        return;
    }
    // LibreOffice exits with 0 also when it could not read the document: only the text file it
    // wrote tells success.
    const QString written
        = QDir(m_dir->path()).filePath(QStringLiteral("out/") + inputBaseName + QStringLiteral(".txt"));
    if (exitCode != 0 || !QFileInfo(written).isFile()) {
        const QString detail = failureDetail(m_output);
        finish(Failed,
               detail.isEmpty() ? QCoreApplication::translate(
                                      "ScriptDocument",
                                      "LibreOffice could not convert \"%1\" into text. "
                                      "It may not be a word-processor document, or it may be damaged.")
                                      .arg(displayName())
                                : QCoreApplication::translate(
                                      "ScriptDocument",
                                      "LibreOffice could not convert \"%1\" into text (%2). "
                                      "It may not be a word-processor document, or it may be damaged.")
                                      .arg(displayName(), detail));
        return;
    }
    QString text;
    QString error;
    if (!ScriptDocument::readTextFile(written, text, error)) {
        finish(Failed, error);
        return;
    }
    m_text = text;
    finish(Succeeded, QString());
}

void DocumentConverter::finishLater(Status status, const QString &error)
{
    QMetaObject::invokeMethod(
        this, [this, status, error] { finish(status, error); }, Qt::QueuedConnection);
}

void DocumentConverter::finish(Status status, const QString &error)
{
    if (m_status != Running)
        return;
    // Set first: stopping the process delivers its finished() right here, which must be ignored.
    m_status = status;
    m_timer.stop();
    stopProcess();
    m_errorString = error;
    if (status != Succeeded)
        m_text.clear();
    m_dir.reset();
    emit finished(status == Succeeded);
}

void DocumentConverter::stopProcess()
{
#ifdef Q_OS_UNIX
    // Also after a normal end: nothing of LibreOffice may outlive its private folder.
    if (m_group > 0)
        ::kill(-static_cast<pid_t>(m_group), SIGKILL);
#endif
    m_group = 0;
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
