/*
 * Turns text into 16-bit mono samples with word start times through espeak-ng, joins such
 * recordings and saves them as WAV. The engine starts on first use; its callback fills a collector
 * that say() publishes in a file-wide pointer for the length of one call, so calls must not
 * overlap.
 */
#include "voicespeech.h"

#include <QFile>
#include <QtEndian>

#include <espeak-ng/speak_lib.h>

namespace {

// 0 until the first attempt to start the engine, -1 after a failed one so that it isn't retried,
// otherwise the sample rate in Hz.
int g_rate = 0;

struct Collect
{
    QByteArray samples;
    QList<voicespeech::Word> words;
    int offset = 0;
    bool scripted = true;
};

// Synchronous output: the callback runs inside espeak_Synth, for one reading at a time.
Collect *g_collect = nullptr;

int collect(short *wav, int count, espeak_EVENT *events)
{
    if (!g_collect)
        return 0;
    // text_position counts characters from 1, hence the -1: with offset 40, the first word of the
    // text lands at 40.
    for (espeak_EVENT *e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type == espeakEVENT_WORD)
            g_collect->words.append(
                { g_collect->offset + e->text_position - 1, e->audio_position, g_collect->scripted });
    }
    if (wav && count > 0)
        g_collect->samples.append(reinterpret_cast<const char *>(wav), qsizetype(count) * 2);
    // 0 tells espeak-ng to carry on; 1 would stop the synthesis.
    return 0;
}

} // namespace

namespace voicespeech {

bool available()
{
    if (g_rate == 0) {
        g_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, 0);
        if (g_rate <= 0) {
            g_rate = -1;
        } else {
            espeak_SetSynthCallback(collect);
            if (espeak_SetVoiceByName("en-us") != EE_OK)
                espeak_SetVoiceByName("en");
        }
    }
    return g_rate > 0;
}

Recording say(const QString &text, int wpm, int offset, bool scripted)
{
    Recording out;
    if (!available())
        return out;
    Collect collected;
    collected.offset = offset;
    collected.scripted = scripted;
    espeak_SetParameter(espeakRATE, wpm, 0);
    // Line separators of the shown text are spaces to the speaker; the length stays.
    QString plain = text;
    plain.replace(QChar::LineSeparator, u' ').replace(QChar::ParagraphSeparator, u' ');
    const QByteArray utf8 = plain.toUtf8();
    g_collect = &collected;
    espeak_Synth(utf8.constData(), size_t(utf8.size() + 1), 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                 nullptr);
    espeak_Synchronize();
    g_collect = nullptr;
    out.samples = collected.samples;
    out.rate = g_rate;
    out.words = collected.words;
    return out;
}

void append(Recording &into, const Recording &part)
{
    // Must be measured before the samples are added, or the part's own length would be counted
    // too. After 2000 ms of audio, a word at 300 ms moves to 2300.
    const qint64 shift = into.durationMs();
    into.rate = part.rate;
    for (Word w : part.words) {
        w.startMs += shift;
        into.words.append(w);
    }
    into.samples.append(part.samples);
}

void appendSilence(Recording &into, int ms)
{
    // Doubling last keeps the byte count even, so samples stay aligned: 5 ms at 22050 Hz is 110
    // samples, 220 bytes. While rate is still 0, nothing is added.
    into.samples.append(QByteArray(qsizetype(into.rate) * ms / 1000 * 2, '\0'));
}

bool writeWav(const QString &path, const Recording &recording)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    auto u32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    auto u16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    const auto size = quint32(recording.samples.size());
    // The RIFF size leaves out its own first 8 bytes of the 44-byte header, hence 36: 1000 bytes
    // of samples give 1036.
    QByteArray head = "RIFF" + u32(36 + size) + "WAVEfmt " + u32(16) + u16(1) + u16(1)
        + u32(quint32(recording.rate)) + u32(quint32(recording.rate) * 2) + u16(2) + u16(16) + "data"
        + u32(size);
    return file.write(head) == head.size() && file.write(recording.samples) == recording.samples.size();
}

} // namespace voicespeech
