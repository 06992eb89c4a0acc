#pragma once

#include "voicespeech.h"

#include <QList>
#include <QString>
#include <QStringList>

class RVMainWindow;

// Plays readings of the sample script to a main window in follow mode and watches where the
// prompter stands while they play. Shared by the follow-mode tests and the benchmark.
namespace voicefollow {

// One reading: passages of the shown text (phrases to find), each read at its own speed;
// a passage with an empty phrase is silence of pauseMs, one marked adLib is not in the script.
struct Passage
{
    QString from; // the passage's first words, as shown
    QString to; // its last words
    int wpm = 160;
    int pauseMs = 0;
    QString adLib; // said instead of a script passage
};

struct Result
{
    bool played = false;
    QString error;
    qint64 durationMs = 0;
    // Lines between the word on the lead line and the word being spoken, sampled while it
    // plays (outside the catch-up after a skip).
    int worstLinesBehind = 0;
    int worstLinesAhead = 0;
    // The biggest single move of the text outside a skip, and one line's height.
    double biggestMove = 0;
    double lineHeight = 0;
    // Every sample's distance in lines, as above.
    QList<int> lineErrors;
    // After the end: lines between the lead line's word and the last word said.
    int finalLineError = 0;
    // Milliseconds from each word being said to the place reaching it.
    QList<qint64> lagsMs;
    QStringList log;
};

// The readings of the sample script that the tests and the benchmark play: 140 and 190 words
// per minute, one with a two-second pause, one that skips a paragraph, one with an ad-libbed
// sentence.
struct Reading
{
    QString name;
    QList<Passage> passages;
};
QList<Reading> sampleReadings();

/// The sample script's words as the window shows them; index of the phrase or -1.
int findPhrase(RVMainWindow *window, const QString &phrase, int from = 0);
/// Renders the passages, writes them to wavPath and plays them to the window's follower.
/// After a skip the place moves once a run of distinctive words of the new passage has been
/// heard, which with synthetic speech can take a sentence or two: for skipGraceMs after it
/// the lines are not compared.
Result play(RVMainWindow *window, const QList<Passage> &passages, const QString &wavPath,
            int skipGraceMs = 8000);

} // namespace voicefollow
