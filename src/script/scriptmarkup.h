#pragma once

#include <QString>
#include <QStringView>

// The rule that keeps a script's literal text literal. Markup the author meant keeps its
// effect: a tag is markup when it is well formed, names an element Qt's rich text knows, and,
// for elements that hold text, is closed later in the script (and a close tag when it closes
// one); entities are markup when Qt knows them. Every other '<' and '&' is shown as typed.
// Each function takes time linear in the text's size.
namespace ScriptMarkup {

/// The script with every '<' and '&' that is no markup escaped, tabs made into a visible gap,
/// and images that could show nothing (no width or height given) left out, as are images
/// beyond the first maxImages. Everything else is left as it stands.
QString literalized(const QString &script);

/// The text escaped so that every character of it shows as typed, but only where the rule
/// would read markup: plain text such as "a > b" or "<<" is left as it stands.
QString escapedAsLiteral(const QString &text);

/// Where the well-formed tag (or comment) starting with the '<' at `at` ends (just past it),
/// or -1 when no tag starts there. Says nothing about whether the tag is closed.
qsizetype tagEnd(QStringView text, qsizetype at);

/// Adds a zero-width space after every maxUnbroken characters of a stretch that offers
/// the line breaker no place to break (Qt's layout takes time growing with the square of such
/// a stretch). Tags and entities are copied whole.
QString withBreakOpportunities(const QString &html);

constexpr int maxImages = 256;
constexpr int maxUnbroken = 160;

} // namespace ScriptMarkup
