#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

class DocumentConverter;
class ScriptLoadJob;

// One stretch of the script spoken by one role: the text between two markers.
struct RoleSegment
{
    QString text;
    QColor color;
};

// What the rich text is built with: the style's fonts, colours and role markers, copied so that
// the text can be built away from the window thread while the style may change.
struct RichTextStyle
{
    QColor backgroundColor;
    int lineHeight = 100;
    QString fontFamily;
    int fontSize = 0;
    int alignment = 0;
    QMap<QString, QColor> roleColors;

    /// The process-wide style as it is now.
    static RichTextStyle current();
};

// The script text with its role markers, and the rich text built from it with the current style.
class ScriptDocument
{
public:
    ScriptDocument();

    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }

    /// Reads a .txt file, or converts a .doc/.docx through LibreOffice, into the script text.
    /// True replaces the text; false leaves it as it was and sets loadError().
    /// A conversion runs a local event loop until LibreOffice is done, so the caller's
    /// windows keep painting and its timers keep firing meanwhile.
    bool load(const QString &path);
    /// Why the last load failed, as a sentence for a message box. Empty after a success, and
    /// after an empty path (a cancelled file dialog), where there is nothing to tell.
    QString loadError() const { return m_loadError; }
    /// Called with the running converter each time a load starts a conversion, so the caller
    /// can show progress and offer DocumentConverter::cancel(); its `finished` signal ends it.
    /// The observer may return at once (a dialog shown with open()) or run a dialog of its own
    /// until then; either way load() returns when the conversion has ended.
    void setConversionObserver(std::function<void(DocumentConverter *)> observer);
    /// Called with the running job each time a load reads a plain-text, Markdown or PDF file on
    /// a worker thread; its `finished` signal ends it, and ScriptLoadJob::cancel() stops it.
    void setReadObserver(std::function<void(ScriptLoadJob *)> observer);
    /// What the last successful load wants the operator to know without a dialog, such as
    /// "Read as Shift-JIS" when the encoding had to be guessed; empty otherwise.
    QString loadNote() const { return m_loadNote; }
    /// True when the last load failed because it was cancelled.
    bool loadCancelled() const { return m_loadCancelled; }
    /// Reads a whole text file into `text`: decoded by its byte-order mark (which is dropped)
    /// or in the system encoding, line ends kept. On failure sets `error` and leaves `text`.
    /// guessedEncoding, when given, receives the encoding's name when it had to be detected
    /// ("Shift-JIS"), and is emptied otherwise.
    static bool readTextFile(const QString &path, QString &text, QString &error,
                             QString *guessedEncoding = nullptr);

    /// Splits the script at the role markers and returns the rich text for the prompter.
    QString buildRichText() { return buildRichText(RichTextStyle::current()); }
    QString buildRichText(const RichTextStyle &style);
    /// Rebuilds segments from a script text.
    void splitRoles(const QString &script) { splitRoles(script, RichTextStyle::current().roleColors); }
    void splitRoles(const QString &script, const QMap<QString, QColor> &roles)
    {
        splitRoles(script, roles, false);
    }
    /// The rich text of the current segments.
    QString buildHtml() const { return buildHtml(RichTextStyle::current()); }
    QString buildHtml(const RichTextStyle &style) const;
    /// The rich text as buildRichText(style) makes it, letting the segments go as they are
    /// written out (segments() is empty after it), for long scripts.
    QString takeRichText(const RichTextStyle &style);

    const QList<RoleSegment> &segments() const { return m_segments; }

    const QString htmlHead = QStringLiteral("<html>");
    const QString htmlTail = QStringLiteral("</p></body></html>");

private:
    QString m_text;
    QList<RoleSegment> m_segments;

    // With views, the segments' texts point into script instead of copying it: they must go
    // before script does.
    void splitRoles(const QString &script, const QMap<QString, QColor> &roles, bool views);
    QString htmlOf(const RichTextStyle &style, QList<RoleSegment> *consume) const;
    bool convertDocument(const QString &path);
    bool readInBackground(const QString &path, int kind);

    QString m_loadError;
    QString m_loadNote;
    bool m_loadCancelled = false;
    std::function<void(DocumentConverter *)> m_conversionObserver;
    std::function<void(ScriptLoadJob *)> m_readObserver;
    bool m_loading = false;
};
