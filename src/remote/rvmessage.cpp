/*
 * Turns the bytes of a remote-control connection into fetch requests or script updates, and builds
 * the reply to a fetch. Reader cuts the stream into messages, and parse() decodes one message and
 * gives it a kind only after its checks have passed. HttpSniffer judges the raw bytes as they
 * arrive, before a message is complete. Reader and HttpSniffer carry state from call to call, so
 * each connection needs its own; the free functions keep none.
 */
#include "rvmessage.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <cstring>
#include <utility>

namespace RVMessage {

QString decode(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    // The view borrows from bytes without copying; the decoded string owns its text.
    const QByteArrayView text = nul < 0 ? QByteArrayView(bytes) : QByteArrayView(bytes).first(nul);
    QStringDecoder decoder(QStringConverter::System);
    return decoder.decode(text);
}

QByteArray encode(const QString &text)
{
    QStringEncoder encoder(QStringConverter::System);
    return encoder.encode(text);
}

QByteArray fetchReply(const QString &settingsText, const QString &scriptText)
{
    // Settings come first and the script second, the same order in which parse() splits an update.
    return encode(QLatin1String(settingsMarker) + settingsText + QLatin1String(contentMarker) + scriptText);
}

bool startsWithHttpRequestLine(const QString &text)
{
    // request-line = method SP request-target SP HTTP-version; servers skip empty lines before it.
    const qsizetype size = text.size();
    // For "POST / HTTP/1.1" the method ends at index 4, the target is index 5, the second space is
    // index 6 and the version is looked for from 7. Unlike HttpSniffer, this accepts just one
    // space at each gap and "HTTP/" in capitals only.
    qsizetype i = 0;
    while (i < size && (text.at(i) == QLatin1Char('\r') || text.at(i) == QLatin1Char('\n')))
        ++i;
    auto isTokenChar = [](QChar c) {
        // The ASCII limit is needed because isLetterOrNumber() also accepts letters such as 'é',
        // which no method token may hold.
        return c.unicode() < 0x80 && (c.isLetterOrNumber() || QStringView(u"!#$%&'*+-.^_`|~").contains(c));
    };
    const qsizetype methodStart = i;
    while (i < size && isTokenChar(text.at(i)))
        ++i;
    if (i == methodStart || i >= size || text.at(i) != QLatin1Char(' '))
        return false;
    const qsizetype targetStart = ++i;
    while (i < size && text.at(i).unicode() > 0x20 && text.at(i).unicode() != 0x7f)
        ++i;
    if (i == targetStart || i >= size || text.at(i) != QLatin1Char(' '))
        return false;
    return QStringView(text).sliced(i + 1).startsWith(QLatin1String("HTTP/"));
}

bool isPlainIniText(const QByteArray &ini)
{
    // Follows QSettings' unescaping of INI values: "\x40", "\100", quotes and dropped escape
    // characters can all put an '@' at the start of a value that the raw text does not show.
    // Element boundaries are not tracked, so any lone '@' refuses; a run of two or more '@'
    // reads as plain text in QSettings wherever it starts.
    static const char simpleEscapes[] = "abfnrtv\"?'\\";
    auto isHex
        = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    auto hexValue = [](char c) -> quint32 {
        if (c >= '0' && c <= '9')
            return quint32(c - '0');
        if (c >= 'a' && c <= 'f')
            return quint32(c - 'a' + 10);
        return quint32(c - 'A' + 10);
    };

    const qsizetype size = ini.size();
    // A run is judged when the next other character comes: "a=@x" ends a run of 1 and is refused,
    // "a=@@x" ends a run of 2 and passes.
    qsizetype run = 0; // '@' characters in a row
    qsizetype i = 0;
    while (i < size) {
        const char c = ini.at(i++);
        // False means the input gave no character at all, so the run goes on: in @"@ the quote
        // vanishes and the run reaches 2. A unit of 0 is a real character and ends the run.
        bool produced = true;
        char16_t unit = 0;
        if (c == '"') {
            produced = false; // quotes vanish and join what stands around them
        } else if (c == '\\') {
            if (i >= size)
                break;
            const char e = ini.at(i++);
            // strchr() also finds the terminating NUL of its string, so a NUL byte has to be ruled
            // out first.
            if (e != '\0' && std::strchr(simpleEscapes, e)) {
                unit = char16_t(uchar(e)); // none of these is '@'
            } else if (e == 'x') {
                if (i < size && isHex(ini.at(i))) {
                    // QSettings gathers every hex digit into 32 bits and keeps the low 16.
                    quint32 value = 0;
                    while (i < size && isHex(ini.at(i)))
                        value = (value << 4) + hexValue(ini.at(i++));
                    // "\x40" gives 0x40, an '@', and so does "\x10040" once cut to 16 bits;
                    // "\x40a" gives 0x40a, which is not one.
                    unit = char16_t(value);
                } else {
                    produced = false;
                }
            } else if (e >= '0' && e <= '7') {
                // "\100" grows from 1 to 8 to 64, which is 0x40, again an '@'.
                quint32 value = quint32(e - '0');
                while (i < size && ini.at(i) >= '0' && ini.at(i) <= '7')
                    value = (value << 3) + quint32(ini.at(i++) - '0');
                unit = char16_t(value);
            } else {
                // An unknown escape drops its character; a backslash before a line end joins lines.
                produced = false;
                // A two-byte line end such as CR LF is skipped as one; of two equal line-end bytes
                // only the first is taken.
                if ((e == '\n' || e == '\r') && i < size && (ini.at(i) == '\n' || ini.at(i) == '\r')
                    && ini.at(i) != e)
                    ++i;
            }
        } else {
            unit = char16_t(uchar(c)); // bytes above 0x7f are never '@' once decoded
        }
        if (!produced)
            continue;
        if (unit == u'@') {
            ++run;
        } else {
            if (run == 1)
                return false;
            run = 0;
        }
    }
    // A run at the very end has no later character to judge it, so it is judged here. Empty
    // content passes.
    return run != 1;
}

Message parse(const QByteArray &bytes)
{
    Message message;
    const QString text = decode(bytes);
    // The whole text must equal the keyword; with a line end after it, the message is ignored.
    if (text == QLatin1String(fetchKeyword)) {
        message.kind = Kind::Fetch;
        return message;
    }
    if (!text.contains(QLatin1String(settingsMarker)) || !text.contains(QLatin1String(contentMarker)))
        return message;
    if (startsWithHttpRequestLine(text))
        return message;

    // The content marker is counted after the removal, so one that only forms when the text around
    // a removed settings marker joins up is counted too.
    QString rest = text;
    rest.remove(QLatin1String(settingsMarker));
    const qsizetype content = rest.indexOf(QLatin1String(contentMarker));
    // Exactly one content marker may remain, since a second would leave the border between
    // settings and script in doubt.
    if (content < 0 || rest.indexOf(QLatin1String(contentMarker), content + 1) >= 0)
        return message;
    QString settings = rest.first(content);
    if (!isPlainIniText(encode(settings)))
        return message;

    message.kind = Kind::Update;
    message.settingsText = std::move(settings);
    // sizeof counts the closing NUL, hence the minus 1. In "a=1content_2404_Hi" the marker is at 3
    // and 13 long, so the script starts at 16.
    message.scriptText = rest.sliced(content + qsizetype(sizeof(contentMarker) - 1));
    return message;
}

// The state lasts between calls, so a request line may be cut anywhere, and a verdict once reached
// is final. The fetch keyword consists of token characters only, so it stays Undecided to its end;
// a caller must not wait for a verdict before handling it.
HttpSniffer::Verdict HttpSniffer::feed(QByteArrayView bytes)
{
    auto isTokenChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c));
    };
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    // The cast matters where char is signed: bytes above 0x7f would be negative there and fail the
    // first comparison.
    auto isTargetChar = [](char c) { return uchar(c) > 0x20 && uchar(c) != 0x7f; };
    static const char version[] = "HTTP/";

    for (const char c : bytes) {
        if (m_verdict != Verdict::Undecided)
            break;
        // Each state sets this for the bytes it accepts; any other byte settles NotHttp.
        bool fits = false;
        switch (m_state) {
        case State::LineStart:
            if (c == '\r' || c == '\n') {
                fits = true;
            } else if (isTokenChar(c)) {
                m_state = State::Method;
                fits = true;
            }
            break;
        case State::Method:
            if (isTokenChar(c)) {
                fits = true;
            } else if (isBlank(c)) {
                m_state = State::BlankAfterMethod;
                fits = true;
            }
            break;
        case State::BlankAfterMethod:
            if (isBlank(c)) {
                fits = true;
            } else if (isTargetChar(c)) {
                m_state = State::Target;
                fits = true;
            }
            break;
        case State::Target:
            if (isTargetChar(c)) {
                fits = true;
            } else if (isBlank(c)) {
                m_state = State::BlankAfterTarget;
                fits = true;
            }
            break;
        case State::BlankAfterTarget:
            // Blanks are accepted only before the first matched letter, so "H TTP/" does not fit.
            if (m_versionMatched == 0 && isBlank(c)) {
                fits = true;
            } else if (QChar::toUpper(char16_t(uchar(c))) == char16_t(version[m_versionMatched])) {
                fits = true;
                // The fifth match sets the verdict, which ends the loop before version could be
                // read past its slash.
                if (++m_versionMatched == int(sizeof(version) - 1))
                    m_verdict = Verdict::Http;
            }
            break;
        }
        if (!fits)
            m_verdict = Verdict::NotHttp;
    }
    return m_verdict;
}

Reader::Status Reader::append(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    const qsizetype taken = nul < 0 ? bytes.size() : nul;
    // Checked before appending, so the buffer never grows past the limit; exactly maxMessageBytes
    // still fits, and the NUL is not counted.
    if (m_buffer.size() + taken > maxMessageBytes) {
        m_buffer = QByteArray();
        return Status::Overflow;
    }
    m_buffer.append(bytes.constData(), taken);
    // Compares everything gathered, so a keyword split over two reads completes with the second.
    // An update without a NUL stays Pending until finish().
    if (nul < 0 && m_buffer != QByteArrayView(fetchKeyword))
        return Status::Pending;
    // Leaves the buffer empty for the next message. A completed message not yet taken is replaced,
    // so call takeMessage() after each Complete.
    m_complete = std::exchange(m_buffer, QByteArray());
    return Status::Complete;
}

QByteArray Reader::takeMessage()
{
    // Hands the message over once; a second call returns an empty array.
    return std::exchange(m_complete, QByteArray());
}

QByteArray Reader::finish()
{
    // Returns the bytes directly and leaves m_complete alone, so no takeMessage() follows.
    return std::exchange(m_buffer, QByteArray());
}

} // namespace RVMessage
