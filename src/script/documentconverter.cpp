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

#include <zlib.h>

#ifdef Q_OS_UNIX
#include <cerrno>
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
const QString ownerFileName = QStringLiteral("owner");
const QString folderPrefix = QStringLiteral("rolvane-convert-");

QString profileUrl(const QString &folder)
{
    return QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("profile"))).toString(QUrl::FullyEncoded);
}

#ifdef Q_OS_UNIX
// Ends every process of this user that works in the private folder (LibreOffice runs there) or
// with its profile, with the process group it leads (soffice and its soffice.bin).
void endOfficeIn(const QString &folder)
{
    const QString place = QFileInfo(folder).canonicalFilePath();
    const QByteArray profile = (QStringLiteral("-env:UserInstallation=") + profileUrl(folder)).toUtf8();
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toLongLong(&number));
        if (!number || pid <= 1 || QFileInfo(proc.filePath(entry)).ownerId() != ::getuid())
            continue;
        const QString cwd = QFile::symLinkTarget(proc.filePath(entry + QStringLiteral("/cwd")));
        bool ours = !place.isEmpty() && (cwd == place || cwd.startsWith(place + QLatin1Char('/')));
        if (!ours) {
            QFile cmdline(proc.filePath(entry + QStringLiteral("/cmdline")));
            ours = cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(profile);
        }
        if (!ours)
            continue;
        if (::getpgid(pid) == pid)
            ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
}
#endif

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

// The little-endian number of `bytes` bytes at `at`, or `missing` past the end.
quint32 littleEndian(const QByteArray &data, qsizetype at, int bytes, quint32 missing)
{
    if (at < 0 || at + bytes > data.size())
        return missing;
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | uchar(data.at(at + i));
    return value;
}

// A zip entry read from the central directory.
QByteArray zipEntry(const QByteArray &zip, const QByteArray &wanted)
{
    // The end-of-central-directory record lies in the last 64 KiB.
    const qsizetype eocd = zip.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (eocd < 0 || eocd + 22 > zip.size())
        return QByteArray();
    auto u16 = [&](qsizetype at) { return littleEndian(zip, at, 2, 0); };
    auto u32 = [&](qsizetype at) { return littleEndian(zip, at, 4, 0); };
    const int entries = u16(eocd + 10);
    qsizetype at = u32(eocd + 16);
    for (int i = 0; i < entries && at + 46 <= zip.size(); ++i) {
        if (u32(at) != 0x02014b50)
            return QByteArray();
        const int method = u16(at + 10);
        const quint32 packed = u32(at + 20);
        const quint32 size = u32(at + 24);
        const int nameLength = u16(at + 28);
        const int extraLength = u16(at + 30);
        const int commentLength = u16(at + 32);
        const qsizetype local = u32(at + 42);
        if (zip.mid(at + 46, nameLength) == wanted) {
            if (local + 30 > zip.size() || u32(local) != 0x04034b50 || size > 16 * 1024 * 1024)
                return QByteArray();
            const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
            if (data + qsizetype(packed) > zip.size())
                return QByteArray();
            if (method == 0)
                return zip.mid(data, packed);
            if (method != 8)
                return QByteArray();
            QByteArray out(qsizetype(size), Qt::Uninitialized);
            z_stream stream = {};
            if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
                return QByteArray();
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zip.constData() + data));
            stream.avail_in = packed;
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = size;
            const int result = inflate(&stream, Z_FINISH);
            inflateEnd(&stream);
            return result == Z_STREAM_END ? out : QByteArray();
        }
        at += 46 + nameLength + extraLength + commentLength;
    }
    return QByteArray();
}

// True for a Word 97-2003 document whose header says it is encrypted: the file is a compound
// file, its "WordDocument" stream starts with the header (magic 0xA5EC) whose flag fEncrypted
// is bit 8 of the word at offset 10.
bool wordDocumentEncrypted(const QByteArray &file)
{
    auto u16 = [&](qsizetype at) { return littleEndian(file, at, 2, 0); };
    auto u32 = [&](qsizetype at) { return littleEndian(file, at, 4, 0xFFFFFFFF); };
    const quint32 shift = u16(0x1E);
    if (file.size() < 512 || (shift != 9 && shift != 12))
        return false;
    const qsizetype sector = qsizetype(1) << shift;
    auto offsetOf = [&](quint32 id) { return (qsizetype(id) + 1) * sector; };
    constexpr quint32 lastRegular = 0xFFFFFFFA;
    // The allocation table's sectors named in the header: enough for files of several MB.
    QList<quint32> fat;
    for (int i = 0; i < 109; ++i) {
        const quint32 id = u32(0x4C + 4 * i);
        if (id >= lastRegular)
            break;
        fat.append(id);
    }
    const qsizetype perSector = sector / 4;
    auto next = [&](quint32 id) -> quint32 {
        const qsizetype index = qsizetype(id) / perSector;
        if (index >= fat.size())
            return 0xFFFFFFFE;
        return u32(offsetOf(fat.at(index)) + (qsizetype(id) % perSector) * 4);
    };
    // Where byte `at` of the stream whose chain starts at `first` lies in the file.
    auto streamOffset = [&](quint32 first, qsizetype at) -> qsizetype {
        quint32 id = first;
        for (qsizetype skip = at / sector; skip > 0 && id < lastRegular; --skip)
            id = next(id);
        return id < lastRegular ? offsetOf(id) + at % sector : -1;
    };
    const QString wanted = QStringLiteral("WordDocument");
    const quint32 miniCutoff = u32(0x38);
    quint32 miniStream = 0xFFFFFFFE; // the root entry's stream holds the small streams
    quint32 directory = u32(0x30);
    for (int guard = 0; directory < lastRegular && guard < 4096; ++guard, directory = next(directory)) {
        const qsizetype base = offsetOf(directory);
        for (qsizetype entry = base; entry + 128 <= base + sector && entry + 128 <= file.size();
             entry += 128) {
            if (file.at(entry + 66) == 5)
                miniStream = u32(entry + 116);
            const quint32 nameBytes = u16(entry + 64);
            if (nameBytes != quint32(wanted.size() + 1) * 2 || file.at(entry + 66) != 2)
                continue;
            if (QString::fromUtf16(reinterpret_cast<const char16_t *>(file.constData() + entry),
                                   wanted.size())
                != wanted)
                continue;
            const quint32 start = u32(entry + 116);
            // A small stream lies in 64-byte pieces inside the root's stream; the header fits in
            // the first of them.
            const qsizetype header = u32(entry + 120) < miniCutoff
                ? streamOffset(miniStream, qsizetype(start) * 64)
                : offsetOf(start);
            return header >= 0 && u16(header) == 0xA5EC && (u16(header + 0x0A) & 0x0100) != 0;
        }
    }
    return false;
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

bool DocumentConverter::isPasswordProtected(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024)
        return false;
    const QByteArray bytes = file.readAll();
    // Word keeps a protected .docx in a compound file whose streams hold the encrypted package
    // (the stream names are stored in UTF-16); a protected .doc says so in its header.
    if (bytes.startsWith(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) {
        const QString name = QStringLiteral("EncryptedPackage");
        const QByteArray utf16(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
        return bytes.contains(utf16) || wordDocumentEncrypted(bytes);
    }
    // An OpenDocument file lists, for each encrypted part, how it was encrypted.
    if (bytes.startsWith("PK"))
        return zipEntry(bytes, "META-INF/manifest.xml").contains("encryption-data");
    return false;
}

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

void DocumentConverter::removeStaleFolders()
{
#ifdef Q_OS_UNIX
    const QDir temp(QDir::tempPath());
    const QFileInfoList folders = temp.entryInfoList({ folderPrefix + QLatin1Char('*') },
                                                     QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &folder : folders) {
        if (folder.isSymLink() || folder.ownerId() != ::getuid())
            continue;
        // Without its owner file the folder is still being set up, or is none of ours.
        QFile owner(QDir(folder.filePath()).filePath(ownerFileName));
        if (!owner.open(QIODevice::ReadOnly))
            continue;
        bool number = false;
        const qint64 pid = owner.read(32).trimmed().toLongLong(&number);
        owner.close();
        if (!number || pid <= 0 || pid == QCoreApplication::applicationPid())
            continue;
        // Its copy still runs (or another program took the number: the folder is kept then).
        if (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
            continue;
        endOfficeIn(folder.filePath());
        QDir(folder.filePath()).removeRecursively();
    }
#endif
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

    if (isPasswordProtected(path)) {
        finishLater(PasswordProtected,
                    QCoreApplication::translate("ScriptDocument",
                                                "\"%1\" is protected by a password, so its text cannot be "
                                                "read. Open it in its word processor, save a copy without "
                                                "the password, and open that copy.")
                        .arg(displayName()));
        return;
    }

    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') + folderPrefix
                                            + QStringLiteral("XXXXXX"));
    if (!m_dir->isValid()) {
        finishLater(Failed,
                    QCoreApplication::translate(
                        "ScriptDocument", "No temporary folder could be made for converting \"%1\": %2.")
                        .arg(displayName(), m_dir->errorString()));
        return;
    }
    const QDir work(m_dir->path());
    // Who made the folder: a later start removes it when this copy was killed outright.
    {
        QFile owner(work.filePath(ownerFileName));
        if (owner.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            owner.write(QByteArray::number(QCoreApplication::applicationPid()));
    }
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
    const QString profile = profileUrl(m_dir->path());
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
