#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Speech for the follow-mode tests and benchmarks: espeak-ng reads text into a recording and
// says when each word begins.
namespace voicespeech {

struct Word
{
    int position = 0; // where the word starts in the text it was read from (see say)
    qint64 startMs = 0;
    bool scripted = true; // false for ad-libbed words that are not in the script
};

struct Recording
{
    QByteArray samples; // mono signed 16-bit at rate
    int rate = 0;
    QList<Word> words;
    qint64 durationMs() const { return rate ? qint64(samples.size() / 2) * 1000 / rate : 0; }
};

/// False when espeak-ng cannot be started.
bool available();
/// text read at wpm words per minute; positions are offset + the word's index in text.
Recording say(const QString &text, int wpm, int offset = 0, bool scripted = true);
/// Appends part, its word times shifted to follow what is there.
void append(Recording &into, const Recording &part);
void appendSilence(Recording &into, int ms);
bool writeWav(const QString &path, const Recording &recording);

} // namespace voicespeech
