#pragma once

#include <QByteArray>
#include <QString>

// The remote-control wire format, free of sockets and widgets: the protocol texts, the 8-bit
// wire encoding, collecting one connection's bytes into messages, and telling messages apart.
namespace RVMessage {

inline constexpr char fetchKeyword[] = "get_content_and_setting";
inline constexpr char settingsMarker[] = "settings_2404_";
inline constexpr char contentMarker[] = "content_2404_";

/// The most bytes one message may hold; a connection that sends more is closed.
inline constexpr qsizetype maxMessageBytes = 32 * 1024 * 1024;

/// Decodes wire bytes in the system code page, up to the first NUL.
QString decode(const QByteArray &bytes);
/// Encodes text in the system code page, with no byte-order mark.
QByteArray encode(const QString &text);

enum class Kind {
    Ignored, ///< matches no form: nothing changes and nothing is sent
    Fetch, ///< answer with the settings text and the script text
    Update, ///< store settingsText as config.ini, then show scriptText
};

struct Message
{
    Kind kind = Kind::Ignored;
    QString settingsText;
    QString scriptText;
};

/// What one complete message asks for. Text that opens with an HTTP request line, and a
/// settings text that QSettings would read as typed data, are ignored.
Message parse(const QByteArray &bytes);

/// The one block of bytes that answers a fetch request.
QByteArray fetchReply(const QString &settingsText, const QString &scriptText);

/// True when the text opens with an HTTP request line such as "POST / HTTP/1.1" (what a web
/// page can make a browser send to this port).
bool startsWithHttpRequestLine(const QString &text);

/// False when QSettings would read some value of this INI file content as a typed object
/// rather than as text: a value that begins with a single '@' ("@Variant(", "@ByteArray(", ...),
/// however it is escaped or quoted. "@@" is QSettings' own escape for a plain '@' and passes.
/// Errs on the side of refusing: a lone '@' anywhere counts.
bool isPlainIniText(const QByteArray &ini);

// Tells from the first bytes of a connection whether it is an HTTP request: after any empty
// lines, a method token (any method, any case), blanks, a request target, blanks and "HTTP/"
// in any case. Fed the connection's bytes in order, however they are cut into reads; a
// web page's request (fetch, form, WebSocket) always opens like this, and no peer of this
// protocol does.
class HttpSniffer
{
public:
    enum class Verdict {
        Undecided, ///< the bytes so far may still open a request line
        Http,
        NotHttp,
    };

    Verdict feed(QByteArrayView bytes);
    Verdict verdict() const { return m_verdict; }

private:
    enum class State { LineStart, Method, BlankAfterMethod, Target, BlankAfterTarget };

    State m_state = State::LineStart;
    int m_versionMatched = 0; ///< characters of "HTTP/" matched so far
    Verdict m_verdict = Verdict::Undecided;
};

// Gathers the bytes of one connection into messages. A message is complete when its bytes
// are exactly the fetch keyword, when a NUL arrives (the bytes before it; the rest of that
// read is dropped), or when the connection falls quiet or closes (finish()). Which pause
// counts as quiet is the caller's business.
class Reader
{
public:
    enum class Status {
        Pending, ///< more may follow
        Complete, ///< takeMessage() holds a message
        Overflow, ///< more than maxMessageBytes: the buffer is dropped
    };

    /// Adds the bytes of one read.
    Status append(const QByteArray &bytes);
    /// The message that the last append() completed.
    QByteArray takeMessage();
    /// The connection fell quiet or closed: what has been gathered is a message (maybe empty).
    QByteArray finish();
    bool isEmpty() const { return m_buffer.isEmpty(); }

private:
    QByteArray m_buffer;
    QByteArray m_complete;
};

} // namespace RVMessage
