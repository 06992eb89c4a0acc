#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Show-control arithmetic without widgets: reading units of a text, clock texts, the pacing
// rule and where the role markers stand. Tested without an application.
namespace RVShowPlan {

/// Words of the text as it reads; Chinese and Japanese characters count one each.
struct ReadingUnits
{
    int words = 0;
    int characters = 0; // Han, Hiragana and Katakana
    /// True when the text reads mostly by characters (Chinese, Japanese).
    bool byCharacters() const { return characters > words; }
    int total() const { return words + characters; }
};
ReadingUnits countReadingUnits(QStringView text);

/// Seconds as "m:ss" (minutes not wrapped at an hour), with a leading "-" when negative.
QString clockText(double seconds);

/// What the pacer does now to reach the end in secondsToTarget: +1 one level faster, -1 one
/// level slower, 0 hold. The speeds are those of the current level and its neighbours (0 when
/// there is none). It holds in the last moment, where one level more or less no longer
/// changes the end noticeably, and chooses the level closest to the speed still needed.
int paceStep(double remainingPixels, double secondsToTarget, double currentPps, double fasterPps,
             double slowerPps);

/// Seconds by which the end at the current speed comes before the target (negative: after).
double secondsAhead(double remainingPixels, double secondsToTarget, double currentPps);

/// A role marker in the script: which key, and where it stands.
struct Marker
{
    QString key;
    qsizetype position = 0;
};
/// The markers of script in order, each key found wherever it stands (keys that are empty
/// are no markers). Where markers overlap the earliest wins, and at one place the key earlier
/// in the list.
QList<Marker> findMarkers(const QString &script, const QStringList &keys);

} // namespace RVShowPlan
