/*
 * Turns Markdown and PDF files into script text, with a line per paragraph. For Markdown, Qt
 * parses the source into a QTextDocument, whose blocks and fragments are written back out as
 * script markup, with the literal text escaped on the way. For PDF, Poppler's words are gathered
 * into lines, and the lines into paragraphs by comparing their positions on the page. The Markdown
 * result is finished markup, while the PDF result is plain text that the caller still has to
 * escape.
 */
#include "scriptformats.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <poppler/qt6/poppler-qt6.h>

#include <algorithm>
#include <cmath>

namespace ScriptFormats {

QString escaped(const QString &text)
{
    QString result;
    result.reserve(text.size() + text.size() / 16);
    // One pass over the characters, so the ampersands written here are not escaped a second time.
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            result += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            result += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            result += QStringLiteral("&gt;");
        else
            result += c;
    }
    return result;
}

namespace {

QString listMarker(const QTextList *list, const QTextBlock &block)
{
    const QTextListFormat format = list->format();
    const int number = list->itemNumber(block) + 1;
    switch (format.style()) {
    case QTextListFormat::ListDecimal:
        return QString::number(number) + QStringLiteral(". ");
    case QTextListFormat::ListCircle:
        return QStringLiteral(u"◦ ");
    case QTextListFormat::ListSquare:
        return QStringLiteral(u"▪ ");
    // Lettered and Roman numbered lists end up here too and get a plain bullet.
    default:
        return QStringLiteral(u"• ");
    }
}

// One block's text with the inline markup of its fragments.
QString inlineMarkup(const QTextBlock &block)
{
    QString line;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        // Escaping has to come before the tags are put around the text, or they would be escaped
        // with it.
        QString text = escaped(fragment.text());
        // Qt's reader turns hard line breaks into line separators inside the block.
        text.replace(QChar::LineSeparator, QStringLiteral("<br>"));
        // Tags are wrapped from the inside out and closed within the fragment, so they nest
        // properly: bold italic text gets i inside b.
        if (format.fontFixedPitch())
            text = QStringLiteral("<tt>") + text + QStringLiteral("</tt>");
        if (format.fontStrikeOut())
            text = QStringLiteral("<s>") + text + QStringLiteral("</s>");
        if (format.fontItalic())
            text = QStringLiteral("<i>") + text + QStringLiteral("</i>");
        if (format.fontWeight() >= QFont::DemiBold)
            text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
        line += text;
    }
    return line;
}

} // namespace

QString markdownToScript(const QString &markdown, int fontSize)
{
    QTextDocument document;
    document.setMarkdown(markdown);
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        QString line = inlineMarkup(block);
        const QTextList *list = block.textList();
        if (list) {
            // Qt gives an outermost list an indent of 1, which becomes depth 0; an indent of 3
            // gives depth 2, eight non-breaking spaces.
            const int depth = std::max(0, list->format().indent() - 1);
            QString indent;
            for (int i = 0; i < depth; ++i)
                indent += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
            line = indent + listMarker(list, block) + line;
        } else if (const int level = format.headingLevel(); level > 0) {
            // Headings grow with the script's own size: level 1 twice as large, level 6 as is.
            static const double scale[] = { 2.0, 1.5, 1.25, 1.1, 1.0, 1.0 };
            // With a font size of 40, level 2 gives 60 points and level 4 gives 44.
            const int points = int(std::lround(fontSize * scale[std::min(level, 6) - 1]));
            line = QStringLiteral("<b><span style=\"font-size:%1pt;\">").arg(points) + line
                + QStringLiteral("</span></b>");
        }
        // An empty line between paragraphs, as in the Markdown itself; list items follow each
        // other directly.
        const bool sameList = list && block.previous().isValid() && block.previous().textList() == list;
        // Only items of the same QTextList stay together; a nested list is a list of its own, so
        // an empty line separates it from the items around it.
        if (!lines.isEmpty() && !sameList)
            lines.append(QString());
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

namespace {

// A line's text with the union of its words' boxes; top values grow down the page.
struct PdfLine
{
    QString text;
    QRectF box;
};

// Lines of one page: Poppler gives words in reading order, each knowing the next word of its
// line and whether a space follows it.
QList<PdfLine> pageLines(const Poppler::Page &page)
{
    QList<PdfLine> lines;
    const std::vector<std::unique_ptr<Poppler::TextBox>> words = page.textList();
    PdfLine current;
    bool open = false;
    for (const std::unique_ptr<Poppler::TextBox> &word : words) {
        if (!open) {
            current = PdfLine { QString(), word->boundingBox() };
            open = true;
        }
        current.text += word->text();
        current.box = current.box.united(word->boundingBox());
        if (word->nextWord()) {
            if (word->hasSpaceAfter())
                current.text += QLatin1Char(' ');
        } else {
            lines.append(current);
            open = false;
        }
    }
    if (open)
        lines.append(current);
    return lines;
}

} // namespace

bool pdfToScript(const QString &path, QString &text, QString &error)
{
    const QString name = QFileInfo(path).fileName();
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document) {
        error = QCoreApplication::translate("ScriptDocument",
                                            "\"%1\" could not be read as a PDF document. It may be "
                                            "damaged.")
                    .arg(name);
        return false;
    }
    // A locked document does load, so this needs its own check before any page is read.
    if (document->isLocked()) {
        error = QCoreApplication::translate("ScriptDocument",
                                            "\"%1\" is protected by a password. Open it in its own "
                                            "program, save a copy without the password, and open "
                                            "that copy.")
                    .arg(name);
        return false;
    }
    QStringList paragraphs;
    QString paragraph;
    // Blank paragraphs are discarded, so calling it with nothing gathered adds no empty line.
    auto endParagraph = [&] {
        const QString trimmed = paragraph.trimmed();
        if (!trimmed.isEmpty())
            paragraphs.append(trimmed);
        paragraph.clear();
    };
    for (int p = 0; p < document->numPages(); ++p) {
        const std::unique_ptr<Poppler::Page> page = document->page(p);
        if (!page)
            continue;
        const QList<PdfLine> lines = pageLines(*page);
        if (lines.isEmpty())
            continue;
        // The usual distance from one line to the next, and the right edge of full lines.
        QList<qreal> steps;
        qreal right = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            right = std::max(right, lines.at(i).box.right());
            if (i > 0) {
                const qreal step = lines.at(i).box.top() - lines.at(i - 1).box.top();
                // Lines level with or above the one before say nothing about line spacing and are
                // left out.
                if (step > 0)
                    steps.append(step);
            }
        }
        std::sort(steps.begin(), steps.end());
        // The median, so that a few wide gaps do not count: steps of 14, 14, 14 and 30 give 14.
        // With no steps it is 0, which switches the gap test off.
        const qreal usual = steps.isEmpty() ? 0 : steps.at(steps.size() / 2);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const PdfLine &line = lines.at(i);
            if (i > 0) {
                const PdfLine &before = lines.at(i - 1);
                const qreal step = line.box.top() - before.box.top();
                // A wider gap, a line that went back up (a new column), or a line before that
                // stopped well short of the right edge ends the paragraph.
                const bool gap = usual > 0 && (step > usual * 1.3 || step < 0);
                const bool shortLine = before.box.right() < right - std::max<qreal>(line.box.height() * 4, 1);
                if (gap || shortLine)
                    endParagraph();
            }
            // A hyphen at a line end is kept and joined without a space, so "well-" and "known"
            // make "well-known".
            if (!paragraph.isEmpty() && !paragraph.endsWith(QLatin1Char(' '))
                && !paragraph.endsWith(QLatin1Char('-')))
                paragraph += QLatin1Char(' ');
            paragraph += line.text;
        }
        // A paragraph that fills its page's last line goes on on the next page.
        if (lines.last().box.right() < right - lines.last().box.height() * 4)
            endParagraph();
    }
    // The last page may have ended on a full line, which leaves its paragraph open.
    endParagraph();
    // A PDF without text still succeeds, with an empty text; readScriptFile() turns that into an
    // error.
    text = paragraphs.join(QLatin1Char('\n'));
    return true;
}

} // namespace ScriptFormats
