#pragma once

#include <QString>

// Script text from Markdown and PDF files. Both run without widgets, so they may run on a
// worker thread.
namespace ScriptFormats {

/// Markdown as Qt's own reader understands it, written as script text: one line per paragraph,
/// heading or list item, with the matching markup (bold and larger headings, <i>, <b>, <s>,
/// <tt>, list bullets and numbers). Text that looks like markup is escaped. fontSize (points)
/// sizes the headings.
QString markdownToScript(const QString &markdown, int fontSize);

/// The text of a PDF file in reading order, one line per paragraph, as it stands (not escaped). On failure
/// returns false with the reason in error (a password-protected file says so).
bool pdfToScript(const QString &path, QString &text, QString &error);

/// Escapes the characters that markup would read: &, < and >.
QString escaped(const QString &text);

} // namespace ScriptFormats
