#include "scriptdocument.h"

#include "documentconverter.h"
#include "textdecoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {
enum class FileKind { Refused, PlainText, Document };

// Only the exact spellings count: "Txt" or "Docx" are refused like any other suffix.
FileKind kindOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return FileKind::Refused;
    const QStringView suffix = QStringView(name).mid(dot + 1);
    for (const char *document : { "DOC", "DOCX", "doc", "docx" }) {
        if (suffix == QLatin1String(document))
            return FileKind::Document;
    }
    if (suffix == QLatin1String("txt") || suffix == QLatin1String("TXT"))
        return FileKind::PlainText;
    return FileKind::Refused;
}

QString shownName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? QDir::toNativeSeparators(path) : name;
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

void ScriptDocument::setConversionObserver(std::function<void(DocumentConverter *)> observer)
{
    m_conversionObserver = std::move(observer);
}

bool ScriptDocument::readTextFile(const QString &path, QString &text, QString &error,
                                  QString *guessedEncoding)
{
    const QFileInfo info(path);
    // Opening a FIFO or a device would wait for a writer forever.
    if (info.exists() && !info.isFile()) {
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

    switch (kindOf(path)) {
    case FileKind::Refused:
        m_loadError
            = QCoreApplication::translate("ScriptDocument",
                                          "\"%1\" cannot be opened as a script. Scripts are .txt, .doc or "
                                          ".docx files (suffix all in lower or all in upper case).")
                  .arg(shownName(path));
        return false;
    case FileKind::PlainText: {
        QString text;
        if (!readTextFile(path, text, m_loadError))
            return false;
        m_text = std::move(text);
        return true;
    }
    case FileKind::Document:
        return convertDocument(path);
    }
    return false;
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
        m_loadError = converter.errorString();
        return false;
    }
    // A refused nested load may have set it meanwhile.
    m_loadError.clear();
    m_text = converter.text();
    return true;
}
