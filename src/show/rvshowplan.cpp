/*
 * Counts what there is to read, formats times, picks speed steps and locates role markers, each
 * function working from its arguments alone and keeping no state between calls. paceStep and
 * secondsAhead share the same inputs, pixels left, seconds left and pixels per second, so a caller
 * must measure all of them at one moment. Text is scanned once from front to back, while the
 * marker search remembers each key's next hit.
 */
#include "rvshowplan.h"

#include <algorithm>
#include <cmath>

namespace RVShowPlan {

namespace {

bool isReadByCharacter(char32_t c)
{
    const QChar::Script script = QChar::script(c);
    return script == QChar::Script_Han || script == QChar::Script_Hiragana
        || script == QChar::Script_Katakana;
}

bool isWordCharacter(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::category(c) == QChar::Mark_NonSpacing;
}

} // namespace

ReadingUnits countReadingUnits(QStringView text)
{
    ReadingUnits units;
    bool inWord = false;
    for (auto it = text.begin(); it != text.end();) {
        char32_t c = it->unicode();
        if (QChar::isHighSurrogate(c) && it + 1 != text.end() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            it += 2;
        } else {
            ++it;
        }
        // Such a character also ends a running word, so "OK好OK" gives two words and one character.
        if (isReadByCharacter(c)) {
            ++units.characters;
            inWord = false;
        } else if (isWordCharacter(c)) {
            if (!inWord)
                ++units.words;
            inWord = true;
        } else if (inWord && (c == u'\'' || c == u'\u2019' || c == u'-') && it != text.end()
                   && isWordCharacter(it->unicode())) {
            // "don't" and "well-known" read as one word each.
        } else {
            inWord = false;
        }
    }
    return units;
}

QString clockText(double seconds)
{
    const bool negative = seconds < 0;
    // Rounded before the split into minutes and seconds, so 59.6 gives 1:00 and not 0:60.
    const qint64 whole = qint64(std::llround(std::fabs(seconds)));
    const QString text = QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    return negative && whole != 0 ? QLatin1Char('-') + text : text;
}

int paceStep(double remainingPixels, double secondsToTarget, double currentPps, double fasterPps,
             double slowerPps)
{
    if (remainingPixels <= 0 || currentPps <= 0)
        return 0;
    if (secondsToTarget <= 0)
        return fasterPps > 0 ? 1 : 0; // late already: as fast as the ladder goes
    // In the last moment a step changes the end by less than the step takes to show.
    if (secondsToTarget < 1.5)
        return 0;
    // With 1000 pixels and 10 seconds left, 100 is needed: from 80, a next level of 90 is closer
    // and is taken, while 125 would miss by more than 80 does, so the level holds.
    const double needed = remainingPixels / secondsToTarget;
    const double off = std::fabs(needed - currentPps);
    if (needed > currentPps && fasterPps > 0 && std::fabs(needed - fasterPps) < off)
        return 1;
    if (needed < currentPps && slowerPps > 0 && std::fabs(needed - slowerPps) < off)
        return -1;
    return 0;
}

double secondsAhead(double remainingPixels, double secondsToTarget, double currentPps)
{
    if (currentPps <= 0)
        return 0;
    return secondsToTarget - std::max(0.0, remainingPixels) / currentPps;
}

QList<Marker> findMarkers(const QString &script, const QStringList &keys)
{
    QList<Marker> markers;
    QList<qsizetype> next(keys.size(), -2); // -2: not searched yet, -1: none left
    qsizetype from = 0;
    for (;;) {
        int nearest = -1;
        for (int k = 0; k < keys.size(); ++k) {
            // An empty key would match at from without moving it on, and the loop would never end.
            if (keys.at(k).isEmpty())
                continue;
            // A hit is searched again only when the marker just taken covers it: with keys "AB"
            // and "BC" in "ABC", taking "AB" drops the "BC" at 1.
            if (next[k] == -2 || (next[k] >= 0 && next[k] < from))
                next[k] = script.indexOf(keys.at(k), from);
            if (next[k] >= 0 && (nearest < 0 || next[k] < next[nearest]))
                nearest = k;
        }
        if (nearest < 0)
            break;
        markers.append({ keys.at(nearest), next[nearest] });
        from = next[nearest] + keys.at(nearest).size();
    }
    return markers;
}

} // namespace RVShowPlan
