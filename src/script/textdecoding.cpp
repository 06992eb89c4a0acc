#include "textdecoding.h"

#include <QStringDecoder>

#include <uchardet/uchardet.h>

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace TextDecoding {

namespace {

bool isUtf8Name(const QByteArray &name)
{
    const QByteArray upper = name.toUpper();
    return upper == "UTF-8" || upper == "UTF8";
}

// UTF-16 without a mark passes for valid UTF-8 whenever it holds Latin text (a NUL byte is
// valid UTF-8), so it is looked for first: Latin letters leave a NUL in every other byte.
QByteArray utf16ByNulBytes(const QByteArray &bytes)
{
    const qsizetype n = std::min<qsizetype>(bytes.size() & ~qsizetype(1), 64 * 1024);
    if (n < 4)
        return QByteArray();
    qsizetype evenNul = 0;
    qsizetype oddNul = 0;
    for (qsizetype i = 0; i < n; i += 2) {
        evenNul += bytes.at(i) == '\0';
        oddNul += bytes.at(i + 1) == '\0';
    }
    const qsizetype pairs = n / 2;
    if (oddNul * 10 >= pairs * 3 && evenNul * 50 < pairs)
        return QByteArrayLiteral("UTF-16LE");
    if (evenNul * 10 >= pairs * 3 && oddNul * 50 < pairs)
        return QByteArrayLiteral("UTF-16BE");
    return QByteArray();
}

// Qt lays out QChar data in the host's byte order.
QByteArray nativeUtf16()
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return QByteArrayLiteral("UTF-16LE");
#else
    return QByteArrayLiteral("UTF-16BE");
#endif
}

// The length of a UTF-8 sequence cut off at the very end of bytes (a file cut short), or 0.
qsizetype cutOffTail(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= n; ++back) {
        const uchar c = uchar(bytes.at(n - back));
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

void squeezeIfLoose(QString &text)
{
    // Decoders size their buffer for the worst case; a long script would keep twice its size.
    if (text.capacity() > text.size() + text.size() / 4 + 1024)
        text.squeeze();
}

} // namespace

QByteArray localeCodeset()
{
    const char *codeset = nl_langinfo(CODESET);
    return codeset ? QByteArray(codeset) : QByteArray();
}

QByteArray detect(const QByteArray &bytes)
{
    const QByteArray utf16 = utf16ByNulBytes(bytes);
    if (!utf16.isEmpty())
        return utf16;
    uchardet_t detector = uchardet_new();
    if (!detector)
        return QByteArray();
    // The detector reads a few MB a second. Lines of plain ASCII tell it nothing about an 8-bit
    // or multi-byte encoding, so a large file is sampled: its lines that hold other bytes,
    // up to a bound.
    constexpr qsizetype sampleLimit = 1024 * 1024;
    if (bytes.size() <= sampleLimit) {
        uchardet_handle_data(detector, bytes.constData(), size_t(bytes.size()));
    } else {
        qsizetype fed = 0;
        qsizetype at = 0;
        const qsizetype n = bytes.size();
        while (at < n && fed < sampleLimit) {
            qsizetype end = bytes.indexOf('\n', at);
            end = end < 0 ? n : end + 1;
            // Very long lines are cut into slices of their own.
            end = std::min(end, at + 64 * 1024);
            bool plain = true;
            for (qsizetype i = at; i < end && plain; ++i)
                plain = uchar(bytes.at(i)) < 0x80;
            if (!plain) {
                if (uchardet_handle_data(detector, bytes.constData() + at, size_t(end - at)) != 0)
                    break;
                fed += end - at;
            }
            at = end;
        }
    }
    uchardet_data_end(detector);
    QByteArray found = uchardet_get_charset(detector);
    uchardet_delete(detector);
    // "ASCII" is its answer for bytes it cannot place either.
    if (found.toUpper() == "ASCII")
        return QByteArray();
    return found;
}

bool decodeWith(const QByteArray &bytes, const QByteArray &encoding, bool strict, QString &out)
{
    iconv_t converter = iconv_open(nativeUtf16().constData(), encoding.constData());
    if (converter == iconv_t(-1))
        return false;
    // No encoding iconv knows gives more UTF-16 code units than bytes, apart from a few
    // characters per call at the end.
    QString result(bytes.size() + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outStart = reinterpret_cast<char *>(result.data());
    char *outPtr = outStart;
    size_t outLeft = size_t(result.size()) * sizeof(QChar);
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(converter, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            const qsizetype used = outPtr - outStart;
            result.resize(result.size() + result.size() / 2 + 16);
            outStart = reinterpret_cast<char *>(result.data());
            outPtr = outStart + used;
            outLeft = size_t(result.size()) * sizeof(QChar) - size_t(used);
            continue;
        }
        // EILSEQ, or EINVAL for a sequence cut off at the end.
        if (strict) {
            ok = false;
            break;
        }
        if (outLeft < sizeof(QChar)) {
            const qsizetype used = outPtr - outStart;
            result.resize(result.size() + 16);
            outStart = reinterpret_cast<char *>(result.data());
            outPtr = outStart + used;
            outLeft = size_t(result.size()) * sizeof(QChar) - size_t(used);
        }
        const char16_t replacement = QChar::ReplacementCharacter;
        memcpy(outPtr, &replacement, sizeof replacement);
        outPtr += sizeof replacement;
        outLeft -= sizeof replacement;
        ++in;
        --inLeft;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(converter);
    if (!ok)
        return false;
    result.resize((outPtr - outStart) / qsizetype(sizeof(QChar)));
    // A mark iconv kept (an explicit UTF-16LE/BE name keeps it) is no part of the text.
    if (result.startsWith(QChar(QChar::ByteOrderMark)))
        result.remove(0, 1);
    squeezeIfLoose(result);
    out = std::move(result);
    return true;
}

QString displayName(const QByteArray &encoding)
{
    const QByteArray upper = encoding.toUpper();
    if (upper == "SHIFT_JIS" || upper == "SJIS" || upper == "SHIFT-JIS")
        return QStringLiteral("Shift-JIS");
    if (upper == "UTF-16LE")
        return QStringLiteral("UTF-16 LE");
    if (upper == "UTF-16BE")
        return QStringLiteral("UTF-16 BE");
    if (upper.startsWith("WINDOWS-"))
        return QStringLiteral("Windows-") + QString::fromLatin1(upper.mid(8));
    return QString::fromLatin1(upper);
}

Result decode(const QByteArray &bytes, const QByteArray &codeset)
{
    Result result;
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        // Without ConvertInitialBom the decoder drops the mark. Stateless: the whole file is one
        // piece, and a sequence cut off at its end must show as a replacement character.
        QStringDecoder decoder(*bom, QStringConverter::Flag::Stateless);
        result.text = decoder.decode(bytes);
        result.encodingName = QString::fromLatin1(QStringConverter::nameForEncoding(*bom));
        squeezeIfLoose(result.text);
        return result;
    }

    const QByteArray utf16 = utf16ByNulBytes(bytes);
    if (utf16.isEmpty()) {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = utf8.decode(bytes);
        // A sequence cut off at the end of otherwise good UTF-8 is a file cut short, not another
        // encoding: it shows as one replacement character.
        bool good = !utf8.hasError();
        if (!good) {
            const qsizetype tail = cutOffTail(bytes);
            if (tail > 0) {
                QStringDecoder head(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
                text = head.decode(QByteArrayView(bytes).first(bytes.size() - tail));
                good = !head.hasError();
                text += QChar(QChar::ReplacementCharacter);
            }
        }
        if (good) {
            squeezeIfLoose(text);
            result.text = std::move(text);
            result.encodingName = QStringLiteral("UTF-8");
            return result;
        }
    }

    if (!codeset.isEmpty() && !isUtf8Name(codeset) && utf16.isEmpty()
        && decodeWith(bytes, codeset, true, result.text)) {
        result.encodingName = displayName(codeset);
        return result;
    }

    const QByteArray found = utf16.isEmpty() ? detect(bytes) : utf16;
    if (!found.isEmpty() && decodeWith(bytes, found, false, result.text)) {
        result.encodingName = displayName(found);
        result.guessed = true;
        return result;
    }

    // Nothing fits: UTF-8, with a replacement character for each broken sequence.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    result.text = utf8.decode(bytes);
    squeezeIfLoose(result.text);
    result.encodingName = QStringLiteral("UTF-8");
    result.guessed = true;
    return result;
}

Result decode(const QByteArray &bytes)
{
    return decode(bytes, localeCodeset());
}

} // namespace TextDecoding
