#pragma once

#include <QColor>
#include <QList>
#include <QString>

// One stretch of the script spoken by one role: the text between two markers.
struct RoleSegment
{
    QString text;
    QColor color;
};

// The script text with its role markers, and the rich text built from it with the current style.
class ScriptDocument
{
public:
    ScriptDocument();

    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }

    /// Reads a .txt file, or converts a .doc/.docx through LibreOffice, into the script text.
    /// True replaces the text; false leaves it as it was.
    bool load(const QString &path);

    /// Splits the script at the role markers and returns the rich text for the prompter.
    QString buildRichText();
    /// Rebuilds segments from a script text.
    void splitRoles(const QString &script);
    /// The rich text of the current segments.
    QString buildHtml() const;

    const QList<RoleSegment> &segments() const { return m_segments; }

    const QString htmlHead = QStringLiteral("<html>");
    const QString htmlTail = QStringLiteral("</p></body></html>");

private:
    QString m_text;
    QList<RoleSegment> m_segments;
};
