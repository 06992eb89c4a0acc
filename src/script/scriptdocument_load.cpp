#include "scriptdocument.h"

#include "documentconverter.h"
#include "rvregularfile.h"
#include "scriptformats.h"
#include "scriptloadjob.h"
#include "scriptmarkup.h"
#include "styleconfig.h"
#include "textdecoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <memory>

namespace {
enum class FileKind { Refused, PlainText, Document, Markdown, Pdf };

// Only the exact spellings count: "Txt" or "Docx" are refused like any other suffix.
FileKind kindOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return FileKind::Refused;
    const QStringView suffix = QStringView(name).mid(dot + 1);
    struct Suffix
    {
        const char *lower;
        const char *upper;
        FileKind kind;
    };
    static const Suffix suffixes[] = {
        { "txt", "TXT", FileKind::PlainText },  { "doc", "DOC", FileKind::Document },
        { "docx", "DOCX", FileKind::Document }, { "odt", "ODT", FileKind::Document },
        { "rtf", "RTF", FileKind::Document },   { "md", "MD", FileKind::Markdown },
        { "pdf", "PDF", FileKind::Pdf },
    };
    for (const Suffix &each : suffixes) {
        if (suffix == QLatin1String(each.lower) || suffix == QLatin1String(each.upper))
            return each.kind;
    }
    return FileKind::Refused;
}

QString noTextError(const QString &path);

// Larger script files are refused before they are read: laying one out would take minutes and
// several times its size in memory, and nobody reads such a text aloud.
constexpr qint64 maxScriptBytes = qint64(64) * 1024 * 1024;

// What a worker thread hands back.
struct ReadOutcome
{
    bool ok = false;
    QString text;
    QString error;
    QString guessedEncoding;
};

ReadOutcome readScriptFile(const QString &path, FileKind kind, int fontSize)
{
    ReadOutcome outcome;
    if (kind == FileKind::Pdf) {
        outcome.ok = ScriptFormats::pdfToScript(path, outcome.text, outcome.error);
        // What a PDF holds is text, never markup.
        if (outcome.ok)
            outcome.text = ScriptMarkup::escapedAsLiteral(outcome.text);
    } else {
        QString text;
        outcome.ok = ScriptDocument::readTextFile(path, text, outcome.error, &outcome.guessedEncoding);
        if (outcome.ok)
            outcome.text = kind == FileKind::Markdown ? ScriptFormats::markdownToScript(text, fontSize)
                                                      : std::move(text);
    }
    // An empty plain-text file is an empty script; a document without text is a mistake.
    if (outcome.ok && kind != FileKind::PlainText && outcome.text.trimmed().isEmpty()) {
        outcome.ok = false;
        outcome.error = noTextError(path);
    }
    return outcome;
}

QString shownName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? QDir::toNativeSeparators(path) : name;
}

QString noTextError(const QString &path)
{
    return QCoreApplication::translate("ScriptDocument", "The document has no text.") + QLatin1Char(' ')
        + QCoreApplication::translate("ScriptDocument", "\"%1\" was not opened; the current script stays.")
              .arg(shownName(path));
}

// Clears a flag when the load ends, however it ends.
struct LoadingGuard
{
    explicit LoadingGuard(bool &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~LoadingGuard() { m_flag = false; }
    bool &m_flag;
};
} // namespace

void ScriptDocument::setReadObserver(std::function<void(ScriptLoadJob *)> observer)
{
    m_readObserver = std::move(observer);
}

void ScriptDocument::setConversionObserver(std::function<void(DocumentConverter *)> observer)
{
    m_conversionObserver = std::move(observer);
}

bool ScriptDocument::readTextFile(const QString &path, QString &text, QString &error,
                                  QString *guessedEncoding)
{
    // Opening a FIFO or a device would wait for a writer forever.
    if (!RVRegularFile::check(path)) {
        error = QCoreApplication::translate("ScriptDocument", "\"%1\" is not a file.").arg(shownName(path));
        return false;
    }
    QFile file(path);
    // No QIODevice::Text: carriage returns stay in the script.
    if (!file.open(QIODevice::ReadOnly)) {
        error = QCoreApplication::translate("ScriptDocument", "The file \"%1\" could not be opened: %2.")
                    .arg(shownName(path), file.errorString());
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QCoreApplication::translate("ScriptDocument", "The file \"%1\" could not be read: %2.")
                    .arg(shownName(path), file.errorString());
        return false;
    }
    file.close();

    TextDecoding::Result decoded = TextDecoding::decode(bytes);
    bytes = QByteArray();
    if (guessedEncoding)
        *guessedEncoding = decoded.guessed ? decoded.encodingName : QString();
    text = std::move(decoded.text);
    return true;
}

bool ScriptDocument::load(const QString &path)
{
    m_loadError.clear();
    m_loadNote.clear();
    m_loadCancelled = false;
    if (m_loading) {
        m_loadError
            = QCoreApplication::translate("ScriptDocument",
                                          "Another file is still being opened. Wait for it or cancel it "
                                          "first.");
        return false;
    }
    // The file dialog was cancelled: nothing to read, nothing to tell.
    if (path.isEmpty())
        return false;

    const FileKind kind = kindOf(path);
    if (kind == FileKind::Refused) {
        m_loadError = QCoreApplication::translate("ScriptDocument",
                                                  "\"%1\" cannot be opened as a script. Scripts are .txt, "
                                                  ".md, .doc, .docx, .odt, .rtf or .pdf files (suffix all "
                                                  "in lower or all in upper case).")
                          .arg(shownName(path));
        return false;
    }
    // Whatever its kind, a FIFO or a device is not opened: a reader waiting on it forever would
    // also hold up quitting, which waits for the reader.
    if (!RVRegularFile::check(path)) {
        m_loadError
            = QCoreApplication::translate("ScriptDocument", "\"%1\" is not a file.").arg(shownName(path));
        return false;
    }
    if (QFileInfo(path).size() > maxScriptBytes) {
        m_loadError = QCoreApplication::translate("ScriptDocument",
                                                  "\"%1\" is larger than %2 MB, the most a script file may "
                                                  "be.")
                          .arg(shownName(path))
                          .arg(maxScriptBytes / (1024 * 1024));
        return false;
    }
    switch (kind) {
    case FileKind::Refused:
        return false;
    case FileKind::PlainText:
    case FileKind::Markdown:
    case FileKind::Pdf:
        return readInBackground(path, int(kind));
    case FileKind::Document:
        return convertDocument(path);
    }
    return false;
}

// Reading, decoding and converting run on a worker thread while a local event loop keeps the
// windows painting and the remote port answering; the script changes only at the end.
bool ScriptDocument::readInBackground(const QString &path, int kind)
{
    LoadingGuard guard(m_loading);
    ScriptLoadJob job(path);
    const int fontSize = StyleConfig::instance()->fontSize;
    auto outcome = std::make_shared<ReadOutcome>();
    QThread *thread = QThread::create(
        [outcome, path, kind, fontSize] { *outcome = readScriptFile(path, FileKind(kind), fontSize); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QPointer<QThread> running(thread);
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QObject::connect(thread, &QThread::finished, &job, &ScriptLoadJob::finished);
    QObject::connect(&job, &ScriptLoadJob::cancelRequested, &loop, &QEventLoop::quit);
    thread->start();
    if (m_readObserver)
        m_readObserver(&job);
    if (running && !running->isFinished() && !job.isCancelled())
        loop.exec();
    if (job.isCancelled()) {
        // The worker cannot be interrupted; it finishes on its own into its own outcome and
        // then deletes itself.
        m_loadCancelled = true;
        m_loadError = QCoreApplication::translate("ScriptDocument", "Opening \"%1\" was cancelled.")
                          .arg(shownName(path));
        return false;
    }
    // The loop also ends when the application quits: the worker is waited for then.
    if (running)
        running->wait();
    if (!outcome->ok) {
        m_loadError = outcome->error;
        return false;
    }
    m_text = std::move(outcome->text);
    if (!outcome->guessedEncoding.isEmpty())
        m_loadNote
            = QCoreApplication::translate("ScriptDocument", "Read as %1").arg(outcome->guessedEncoding);
    return true;
}

bool ScriptDocument::convertDocument(const QString &path)
{
    LoadingGuard guard(m_loading);
    DocumentConverter converter;
    QEventLoop loop;
    QObject::connect(&converter, &DocumentConverter::finished, &loop, &QEventLoop::quit);
    converter.start(path);
    if (m_conversionObserver)
        m_conversionObserver(&converter);
    // The observer may have run its own dialog until the end; quit() before exec() would be lost.
    if (converter.isRunning())
        loop.exec();
    // The loop also ends when the application quits: LibreOffice must not be left running.
    if (converter.isRunning())
        converter.cancel();
    if (converter.status() != DocumentConverter::Succeeded) {
        m_loadCancelled = converter.status() == DocumentConverter::Cancelled;
        m_loadError = converter.errorString();
        return false;
    }
    if (converter.text().trimmed().isEmpty()) {
        m_loadError = noTextError(path);
        return false;
    }
    // A refused nested load may have set it meanwhile.
    m_loadError.clear();
    // A document's text is shown as it stands: whatever in it would read as markup is escaped.
    m_text = ScriptMarkup::escapedAsLiteral(converter.text());
    return true;
}
