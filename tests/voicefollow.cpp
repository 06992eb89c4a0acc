/*
 * Turns passages of the shown script into a synthetic speech recording, plays it through the
 * window's voice follower and measures how closely the lead line keeps up with the voice. Phrases
 * are looked up in the follower's shown text, so the script must already be loaded in the window.
 * Recorded words carry their script position, which is mapped back to a word index and then to a
 * line for comparison. Times are compared on the recording's own clock, taken from how much audio
 * the source has delivered.
 */
#include "voicefollow.h"

#include "rvmainwindow.h"
#include "rvshow.h"
#include "rvvoicefollower.h"
#include "ui_rvmainwindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace voicefollow {

namespace {

// The shown word that starts at or after position.
int wordAtPosition(const RVShownText &shown, int position)
{
    const QList<RVScriptWord> &words = shown.words();
    for (int i = 0; i < words.size(); ++i) {
        // Comparing the word's end means a position inside a word selects that word: one at 10
        // with length 5 answers for 10 to 14, while 15 moves on to the next.
        if (words.at(i).position + words.at(i).length > position)
            return i;
    }
    // Past the last word this falls back to the last index, and with no words it gives -1.
    return int(words.size()) - 1;
}

// Both phrases belong to the passage: it runs from the first word of one to the last word of the
// other.
Passage read(const char *from, const char *to, int wpm = 160)
{
    Passage p;
    p.from = QString::fromUtf8(from);
    p.to = QString::fromUtf8(to);
    p.wpm = wpm;
    return p;
}

// With both texts left empty, play() takes the passage as silence.
Passage pause(int ms)
{
    Passage p;
    p.pauseMs = ms;
    return p;
}

Passage adLib(const char *text)
{
    Passage p;
    p.adLib = QString::fromUtf8(text);
    return p;
}

} // namespace

// The phrases must occur in the loaded script, or play() returns an error for that reading.
QList<Reading> sampleReadings()
{
    return {
        { QStringLiteral("140 wpm"), { read("Good evening, and welcome", "everyone else comes in", 140) } },
        { QStringLiteral("190 wpm"),
          { read("Thank you, Anna. Twenty years ago", "three boats and a radio that works", 190) } },
        { QStringLiteral("two-second pause"),
          { read("Before we hear from our guests", "Dinner is served at eight"), pause(2000),
            read("The auction opens at nine", "goes to the new lifeboat") } },
        { QStringLiteral("skipped paragraph"),
          { read("I would like to thank our sponsors", "the Seaside Hotel"),
            read("Thank you. I am not much of a speaker", "who picks up the phone") } },
        { QStringLiteral("ad-libbed sentence"),
          { read("Our first guest spent eleven hours", "on the water last winter"),
            adLib("Honestly, I could never have done that myself, not in a million years."),
            read("bringing home a fishing crew", "Please welcome skipper Daniel Reyes") } },
    };
}

// Phrase and script are split by the same word splitter and compared word by word, so the result
// and the starting point are word indexes, not character offsets. The first match wins, and -1
// means none.
int findPhrase(RVMainWindow *window, const QString &phrase, int from)
{
    const QStringList all = RVScriptWords::texts(window->voiceFollower()->shownText().words());
    const QStringList words = RVScriptWords::texts(RVScriptWords::split(phrase));
    for (int i = from; i + words.size() <= all.size(); ++i) {
        if (all.mid(i, words.size()) == words)
            return i;
    }
    return -1;
}

// Blocks for roughly the length of the recording while running the event loop. Every early return
// sets an error and leaves before the result is marked as played.
Result play(RVMainWindow *window, const QList<Passage> &passages, const QString &wavPath, int skipGraceMs)
{
    Result result;
    RVVoiceFollower *follower = window->voiceFollower();
    const RVShownText &shown = follower->shownText();
    RVShow *core = window->showCore();

    // The reading, with the times its script words are said.
    voicespeech::Recording recording;
    QList<qint64> skipTimes;
    int expectedNext = -1;
    int firstWord = -1;
    for (const Passage &p : passages) {
        // Pauses and ad-libs leave expectedNext alone, so a skip is judged from the end of the
        // last script passage.
        if (p.pauseMs > 0 && p.from.isEmpty() && p.adLib.isEmpty()) {
            voicespeech::appendSilence(recording, p.pauseMs);
            continue;
        }
        if (!p.adLib.isEmpty()) {
            voicespeech::append(recording, voicespeech::say(p.adLib, p.wpm, 0, false));
            continue;
        }
        const int a = findPhrase(window, p.from);
        // Searching from the opening phrase onwards keeps an earlier occurrence of the closing
        // phrase from being picked.
        const int b0 = findPhrase(window, p.to, std::max(0, a));
        if (a < 0 || b0 < 0) {
            result.error = QStringLiteral("passage not found: ") + p.from;
            return result;
        }
        // One past the last word: a four-word closing phrase found at 40 gives 44, so the last
        // word read is 43.
        const int b = b0 + int(RVScriptWords::split(p.to).size());
        if (firstWord < 0)
            firstWord = a;
        // Gaps of up to three words don't count as a skip: after 44, starting at 47 is normal and
        // 48 is a skip. The time is noted before the passage is appended, so it marks where the
        // new passage begins.
        if (expectedNext >= 0 && a > expectedNext + 3)
            skipTimes << recording.durationMs();
        expectedNext = b;
        const int start = shown.words().at(a).position;
        const int end = shown.words().at(b - 1).position + shown.words().at(b - 1).length;
        voicespeech::append(recording, voicespeech::say(shown.text().mid(start, end - start), p.wpm, start));
    }
    if (recording.samples.isEmpty()) {
        result.error = QStringLiteral("espeak-ng gave no sound");
        return result;
    }
    if (!voicespeech::writeWav(wavPath, recording)) {
        result.error = QStringLiteral("cannot write ") + wavPath;
        return result;
    }
    result.durationMs = recording.durationMs();

    // The operator puts the passage's first line on the lead line, then switches follow on.
    window->setFollowRecording(wavPath);
    core->setPlace(follower->positionFor(firstWord), RVShow::Source::Operator);
    if (!QTest::qWaitFor([&] { return window->form()->actionFollow->isEnabled(); }, 20000)) {
        result.error = QStringLiteral("follow mode stays unavailable: ") + follower->problem();
        return result;
    }

    // When the place first went past each word, for the lag.
    QList<qint64> reachedAt(shown.wordCount(), -1);
    // The place is exclusive, so 12 marks words up to 11. Only the first passing is kept, so later
    // moves back and forth can't change the lag.
    auto placed = QObject::connect(follower, &RVVoiceFollower::sig_placeChanged, follower, [&](int place) {
        const qint64 now = follower->source() ? follower->source()->deliveredMs() : 0;
        for (int w = std::max(0, firstWord); w < place && w < reachedAt.size(); ++w) {
            if (reachedAt.at(w) < 0)
                reachedAt[w] = now;
        }
    });
    double lastPosition = core->place();
    bool inSkip = false;
    // Connected after the operator's placement so that jump isn't measured. Moves during a skip
    // are ignored, but the last position still advances, so the next move is measured from the
    // right spot.
    auto connection = QObject::connect(core, &RVShow::sig_placeChanged, follower, [&](double position) {
        if (!inSkip)
            result.biggestMove = std::max(result.biggestMove, std::abs(position - lastPosition));
        lastPosition = position;
    });

    bool finished = false;
    window->form()->actionFollow->setChecked(true);
    // The handlers capture locals by reference, so they must be disconnected before returning.
    if (!follower->isActive() || core->mode() != RVShow::Mode::Following) {
        QObject::disconnect(connection);
        QObject::disconnect(placed);
        result.error = QStringLiteral("follow mode did not start: ") + follower->problem();
        return result;
    }
    auto ended
        = QObject::connect(follower, &RVVoiceFollower::sig_finished, follower, [&] { finished = true; });
    result.played = true;

    // Gives the last script word begun by that time, or -1 before the first. During a pause or
    // ad-lib it stays on the word before it. Stopping early relies on the words being in time
    // order.
    auto spokenAt = [&](qint64 ms) {
        int spoken = -1;
        for (const voicespeech::Word &w : recording.words) {
            if (w.startMs > ms)
                break;
            if (w.scripted)
                spoken = wordAtPosition(shown, w.position);
        }
        return spoken;
    };

    QElapsedTimer guard;
    guard.start();
    // Ends the loop if the finished signal doesn't arrive.
    const qint64 limit = recording.durationMs() + 10000;
    while (!finished && guard.elapsed() < limit) {
        QTest::qWait(50);
        const qint64 now = follower->source() ? follower->source()->deliveredMs() : 0;
        // A skip at 8000 ms with a grace of 3000 excludes samples from 8000 to 10999, giving the
        // follower time to find the new passage.
        inSkip = std::any_of(skipTimes.cbegin(), skipTimes.cend(),
                             [&](qint64 t) { return now >= t && now < t + skipGraceMs; });
        const int lead = follower->wordAtLeadLine();
        const int spoken = spokenAt(now);
        if (lead < 0)
            continue;
        // The lead line's line holds the words from its first one on.
        const int leadLine = shown.lineNumber(shown.words().at(lead).position);
        if (result.lineHeight == 0)
            result.lineHeight = shown.lineBox(shown.words().at(lead).position).height();
        if (spoken < 0 || inSkip)
            continue;
        const int spokenLine = shown.lineNumber(shown.words().at(spoken).position);
        const int behind = spokenLine - leadLine;
        result.lineErrors << std::abs(behind);
        result.worstLinesBehind = std::max(result.worstLinesBehind, behind);
        result.worstLinesAhead = std::max(result.worstLinesAhead, -behind);
        if (std::abs(behind) > 1)
            result.log << QStringLiteral(
                              "%1 ms: lead line %2 (word %3 \"%4\"), spoken line %5 (word %6 \"%7\")")
                              .arg(now)
                              .arg(leadLine)
                              .arg(lead)
                              .arg(shown.words().at(lead).text)
                              .arg(spokenLine)
                              .arg(spoken)
                              .arg(shown.words().at(spoken).text);
    }
    // Time for the last words to be recognised and the text to settle.
    QTest::qWait(2500);
    const int lead = follower->wordAtLeadLine();
    const int last = spokenAt(recording.durationMs());
    if (lead >= 0 && last >= 0) {
        // Signed like the running error, so a positive value means the text stopped short of the
        // last spoken word.
        result.finalLineError = shown.lineNumber(shown.words().at(last).position)
            - shown.lineNumber(shown.words().at(lead).position);
    }
    // Lag: from a word being said to the place going past it.
    for (const voicespeech::Word &w : recording.words) {
        if (!w.scripted)
            continue;
        const int index = wordAtPosition(shown, w.position);
        const bool skipped = std::any_of(skipTimes.cbegin(), skipTimes.cend(), [&](qint64 t) {
            return w.startMs >= t && w.startMs < t + skipGraceMs;
        });
        // Words the place didn't pass are left out rather than counted as slow. A word passed
        // before it was said counts as zero lag.
        if (index >= 0 && reachedAt.at(index) >= 0 && !skipped)
            result.lagsMs << std::max<qint64>(0, reachedAt.at(index) - w.startMs);
    }
    // Disconnecting before follow is switched off keeps any resulting move out of the
    // measurements.
    QObject::disconnect(connection);
    QObject::disconnect(placed);
    QObject::disconnect(ended);
    window->form()->actionFollow->setChecked(false);
    return result;
}

} // namespace voicefollow
