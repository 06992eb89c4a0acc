/*
 * Times how long ScriptDocument takes to build its rich text for generated scripts of three sizes,
 * and checks by the ratio of 10 MB to 1 MB that the cost grows about in line with the length.
 * Sizes count characters of the QString, not encoded bytes.
 */
#include "benchutil.h"

#include "scriptdocument.h"
#include "styleconfig.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

// buildRichText for long scripts with a role marker every 50 characters.
static QString makeScript(qsizetype bytes)
{
    const QStringList markers { u"[roler_A]"_s, u"[roler_B]"_s, u"[roler_C]"_s, u"[roler_D]"_s,
                                u"[roler_E]"_s };
    QString script;
    // Each pass adds 50 characters, so the text ends at most 49 past the target and never outgrows
    // the reserve.
    script.reserve(bytes + 64);
    int i = 0;
    while (script.size() < bytes) {
        script += markers.at(i % markers.size());
        // 9 marker characters and 41 of text: one marker every 50 characters.
        QString line = QStringLiteral("Line of spoken text %1").arg(i, 6).leftJustified(40, QLatin1Char('.'));
        // Only odd passes end the line, so each full line holds two markers.
        line += (i % 2) ? QLatin1Char('\n') : QLatin1Char(' ');
        script += line;
        ++i;
    }
    return script;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StyleConfig::instance()->configPath.clear();
    double oneMb = 0;
    for (const auto &[label, bytes] : { std::pair { "100 KB", 100 * 1024 }, std::pair { "1 MB", 1024 * 1024 },
                                        std::pair { "10 MB", 10 * 1024 * 1024 } }) {
        const QString script = makeScript(bytes);
        ScriptDocument document;
        document.setText(script);
        const double ms = bench::medianMs([&] { document.buildRichText(); }, 3, 0);
        bench::row(
            QStringLiteral("buildRichText, %1 script, marker every 50 chars").arg(QLatin1String(label)), ms,
            QStringLiteral("ms"));
        // The sizes must stay in ascending order: the 10 MB pass divides by the time kept here.
        if (bytes == 1024 * 1024)
            oneMb = ms;
        else if (bytes == 10 * 1024 * 1024)
            bench::row(QStringLiteral("buildRichText 10 MB / 1 MB (at most 12)"), ms / oneMb,
                       QStringLiteral("x"));
    }
    return 0;
}
