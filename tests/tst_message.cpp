/*
 * Checks the message format with Qt Test tables: a _data slot fills rows of input bytes and
 * expected results, and the slot of the same name runs once per row. Framing comes first, with
 * Reader turning a list of reads into messages. Parsing then takes whole messages, without a
 * Reader, and sorts them into ignored, fetch and update. The HTTP and INI checks that make parse()
 * ignore a message also have tables of their own. The reply bytes and the size limit are tested
 * without tables.
 */
#include "rvmessage.h"

#include <QtTest>

// The remote-control wire format on its own: no sockets, no window. How one connection's reads
// are framed into messages, and what each message asks for.
class TestMessage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds tests by slot name: X_data() is not a test itself but is called before X(), so
    // the two names must stay in step.
    void framing_data();
    void framing();
    void parse_data();
    void parse();
    void httpRequestLine_data();
    void httpRequestLine();
    void httpSniffer_data();
    void httpSniffer();
    void plainIniText_data();
    void plainIniText();
    void fetchReplyBytes();
    void overflow();
};

namespace {

// Rows built from these constants follow a changed marker without failing. Rows that spell the
// bytes out, as in fetchReplyBytes(), pin the actual wire text.
const QByteArray settings = RVMessage::settingsMarker;
const QByteArray content = RVMessage::contentMarker;
const QByteArray keyword = RVMessage::fetchKeyword;

// Adds no end mark, so a Reader given these bytes keeps them pending until a NUL arrives or
// finish() is called.
QByteArray update(const QByteArray &ini, const QByteArray &script)
{
    return settings + ini + content + script;
}

} // namespace

void TestMessage::framing_data()
{
    // One entry per append() call, so the cuts between entries are part of the case.
    QTest::addColumn<QList<QByteArray>>("reads");
    // Each completed message, in order; the last entry is what finish() gives when the
    // connection falls quiet or closes.
    QTest::addColumn<QList<QByteArray>>("messages");

    const QByteArray upd = update("[style]\nfontSize=40\n", "text");
    QTest::addRow("fetch keyword completes at once")
        << QList<QByteArray> { keyword } << QList<QByteArray> { keyword, QByteArray() };
    // The keyword is recognised in what has been gathered, not in a single read.
    QTest::addRow("keyword split over reads") << QList<QByteArray> { "get_con", "tent_and_", "setting" }
                                              << QList<QByteArray> { keyword, QByteArray() };
    // Completion needs the gathered bytes to equal the keyword exactly. Here the line end is in
    // the same read, so append() stays pending and finish() hands over the keyword with its CR LF,
    // which parse() then ignores.
    QTest::addRow("keyword with CR LF waits for the quiet end")
        << QList<QByteArray> { keyword + "\r\n" } << QList<QByteArray> { keyword + "\r\n" };
    QTest::addRow("keyword twice waits for the quiet end")
        << QList<QByteArray> { keyword + keyword } << QList<QByteArray> { keyword + keyword };
    // The cuts fall inside the settings marker, after "setti", and inside the settings text, after
    // "fon".
    QTest::addRow("update gathered over reads")
        << QList<QByteArray> { upd.left(5), upd.mid(5, 20), upd.mid(25) } << QList<QByteArray> { upd };
    // The explicit length 5 keeps the NUL and "tail"; without it QByteArray would stop at the NUL.
    // The later read "next" starts a new message.
    QTest::addRow("NUL ends the message, the rest of that read is dropped")
        << QList<QByteArray> { upd + QByteArray("\0tail", 5), "next" } << QList<QByteArray> { upd, "next" };
    QTest::addRow("NUL in a later read ends what was gathered")
        << QList<QByteArray> { upd.left(10), upd.mid(10) + QByteArray("\0", 1) }
        << QList<QByteArray> { upd, QByteArray() };
    // A complete message can be empty, so the status, not the size, tells whether one is ready.
    QTest::addRow("NUL first gives an empty message")
        << QList<QByteArray> { QByteArray("\0abc", 4) } << QList<QByteArray> { QByteArray(), QByteArray() };
    QTest::addRow("nothing sent, nothing gathered")
        << QList<QByteArray> {} << QList<QByteArray> { QByteArray() };
}

void TestMessage::framing()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<QByteArray>, messages);

    RVMessage::Reader reader;
    QList<QByteArray> got;
    for (const QByteArray &read : reads) {
        const RVMessage::Reader::Status status = reader.append(read);
        QVERIFY(status != RVMessage::Reader::Status::Overflow);
        if (status == RVMessage::Reader::Status::Complete)
            got << reader.takeMessage();
    }
    // Added even when nothing is left, which is why every row's list ends with one entry for
    // finish().
    got << reader.finish();
    QCOMPARE(got, messages);
    // finish() must also clear the reader, or old bytes would run into the next message.
    QVERIFY(reader.isEmpty());
}

void TestMessage::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("settingsText");
    QTest::addColumn<QString>("scriptText");

    const int ignored = int(RVMessage::Kind::Ignored);
    const int fetch = int(RVMessage::Kind::Fetch);
    const int upd = int(RVMessage::Kind::Update);
    const QByteArray ini = "[style]\r\nfontSize=40\r\n";
    const QString iniText = QString::fromLatin1(ini);

    QTest::addRow("fetch keyword") << keyword << fetch << QString() << QString();
    QTest::addRow("fetch in upper case is nothing")
        << QByteArray("GET_CONTENT_AND_SETTING") << ignored << QString() << QString();
    QTest::addRow("fetch with CR LF is nothing") << keyword + "\r\n" << ignored << QString() << QString();
    QTest::addRow("fetch twice is nothing") << keyword + keyword << ignored << QString() << QString();
    // parse() cuts at the NUL itself and does not rely on a Reader having done so.
    QTest::addRow("fetch ended by NUL") << keyword + QByteArray("\0x", 2) << fetch << QString() << QString();
    QTest::addRow("update, line ends kept")
        << update(ini, "[roler_A]Hi\r\n") << upd << iniText << QStringLiteral("[roler_A]Hi\r\n");
    // The e of the word is written \x65 because a plain e after \x9f would be read as another hex
    // digit of that escape.
    QTest::addRow("update decoded as UTF-8") << update(ini, "Gr\xc3\xbc\xc3\x9f\x65 \xe5\xae\x8b") << upd
                                             << iniText << QStringLiteral(u"Grüße 宋");
    QTest::addRow("empty settings text")
        << update(QByteArray(), "s") << upd << QString() << QStringLiteral("s");
    QTest::addRow("empty script") << update(ini, QByteArray()) << upd << iniText << QString();
    // With two content markers the split would be ambiguous, so the message is dropped rather than
    // cut at the first one.
    QTest::addRow("two content markers")
        << update(ini, "a" + content + "b") << ignored << QString() << QString();
    QTest::addRow("no content marker") << settings + ini + "script" << ignored << QString() << QString();
    QTest::addRow("no settings marker") << ini + content + "script" << ignored << QString() << QString();
    QTest::addRow("settings marker in the script is removed")
        << update(ini, "a" + settings + "b") << upd << iniText << QStringLiteral("ab");
    // The settings marker must be present but may stand anywhere. The content marker alone divides
    // the text: what precedes it is settings, what follows is script, each with the settings
    // marker taken out.
    QTest::addRow("settings marker after the content marker")
        << ini + content + "x" + settings + "y" << upd << iniText << QStringLiteral("xy");
    QTest::addRow("NUL cuts off the content marker")
        << settings + ini + QByteArray("\0", 1) + content + "s" << ignored << QString() << QString();
    // The body is a valid update, so the request line in front is what makes the message ignored.
    // The next row shows that the same kind of line inside the script does no harm.
    QTest::addRow("HTTP request line before an update")
        << "POST / HTTP/1.1\r\nHost: x\r\n\r\n" + update(ini, "s") << ignored << QString() << QString();
    QTest::addRow("request line inside the script is text")
        << update(ini, "GET / HTTP/1.1") << upd << iniText << QStringLiteral("GET / HTTP/1.1");
    // QSettings decodes INI values starting with a single @ as typed data, while @@ stands for a
    // literal @. One typed value rejects the whole message.
    QTest::addRow("typed settings value")
        << update("[style]\nfontFamily=@Variant(abc)\n", "s") << ignored << QString() << QString();
    // The text is passed on undecoded, with both at signs still in it.
    QTest::addRow("@@ is a plain at sign")
        << update("[style]\nfontFamily=@@x\n", "s") << upd << QStringLiteral("[style]\nfontFamily=@@x\n")
        << QStringLiteral("s");
}

void TestMessage::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(QString, settingsText);
    QFETCH(QString, scriptText);

    const RVMessage::Message message = RVMessage::parse(bytes);
    QCOMPARE(int(message.kind), kind);
    QCOMPARE(message.settingsText, settingsText);
    QCOMPARE(message.scriptText, scriptText);
}

void TestMessage::httpRequestLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isRequest");

    QTest::addRow("POST") << QStringLiteral("POST / HTTP/1.1\r\n") << true;
    QTest::addRow("GET with a query") << QStringLiteral("GET /?a=b HTTP/1.0\r\n") << true;
    // Leading CR and LF are skipped, but a leading blank is not, as a later row shows. The line
    // needs no line end after its version.
    QTest::addRow("after empty lines") << QStringLiteral("\r\n\nPUT /x HTTP/1.1") << true;
    QTest::addRow("OPTIONS *") << QStringLiteral("OPTIONS * HTTP/1.1") << true;
    QTest::addRow("no version") << QStringLiteral("GET /\r\n") << false;
    QTest::addRow("settings marker first") << QStringLiteral("settings_2404_[style]") << false;
    QTest::addRow("fetch keyword") << QStringLiteral("get_content_and_setting") << false;
    QTest::addRow("blank before the method") << QStringLiteral(" GET / HTTP/1.1") << false;
    QTest::addRow("empty") << QString() << false;
}

void TestMessage::httpRequestLine()
{
    QFETCH(QString, text);
    QFETCH(bool, isRequest);
    QCOMPARE(RVMessage::startsWithHttpRequestLine(text), isRequest);
}

void TestMessage::httpSniffer_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("verdict");

    const int undecided = int(RVMessage::HttpSniffer::Verdict::Undecided);
    const int http = int(RVMessage::HttpSniffer::Verdict::Http);
    const int notHttp = int(RVMessage::HttpSniffer::Verdict::NotHttp);
    QTest::addRow("POST request") << QByteArray("POST / HTTP/1.1\r\nHost: x\r\n\r\nsettings_2404_") << http;
    QTest::addRow("lower-case method and version") << QByteArray("post /a?b=c http/1.0\r\n") << http;
    QTest::addRow("any method token") << QByteArray("BREW /pot HTTP/1.1") << http;
    QTest::addRow("WebSocket upgrade") << QByteArray("GET /ws HTTP/1.1\r\nUpgrade: websocket\r\n") << http;
    QTest::addRow("after empty lines") << QByteArray("\r\n\r\nGET / HTTP/1.1") << http;
    // The verdict stays Http whatever follows the version, a NUL included.
    QTest::addRow("NUL after the request line") << QByteArray("GET / HTTP/1.1\0settings_2404_", 30) << http;
    QTest::addRow("request line not yet complete") << QByteArray("POST / HT") << undecided;
    // Letters and underscores are legal in an HTTP method, so the keyword could still be the start
    // of a request line.
    QTest::addRow("fetch keyword") << QByteArray("get_content_and_setting") << undecided;
    // Digits are legal in a method too, so the marker alone decides nothing; the [ is the first
    // byte that a method cannot contain.
    QTest::addRow("update") << QByteArray("settings_2404_[style]\n") << notHttp;
    QTest::addRow("update with an empty settings text")
        << QByteArray("settings_2404_content_2404_[roler_A]Hello") << notHttp;
    QTest::addRow("NUL inside the method") << QByteArray("PO\0ST / HTTP/1.1", 16) << notHttp;
    QTest::addRow("line ends before the version") << QByteArray("GET /\r\n") << notHttp;
    QTest::addRow("blank first") << QByteArray(" GET / HTTP/1.1") << notHttp;
    QTest::addRow("other version word") << QByteArray("GET / FTP/1.1") << notHttp;
}

void TestMessage::httpSniffer()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, verdict);

    RVMessage::HttpSniffer whole;
    QCOMPARE(int(whole.feed(bytes)), verdict);
    // The same verdict whatever the reads: here one byte each.
    RVMessage::HttpSniffer bytewise;
    // as_const keeps the loop from detaching the byte array. The view carries its length, so a NUL
    // is fed like any other byte.
    for (char c : std::as_const(bytes))
        bytewise.feed(QByteArrayView(&c, 1));
    QCOMPARE(int(bytewise.verdict()), verdict);
}

void TestMessage::plainIniText_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("plain");

    QTest::addRow("plain keys") << QByteArray("[style]\nfontSize=40\nfontFamily=DejaVu Sans\n") << true;
    QTest::addRow("@Variant value") << QByteArray("[style]\nfontFamily=@Variant(\\0\\0)\n") << false;
    // Hex 40 and octal 100 are both 64, the code of @. The check must see through escapes, and
    // through an opening quote, to the character the value really starts with.
    QTest::addRow("@ as a hex escape") << QByteArray("[style]\nfontFamily=\\x40Size(1 2)\n") << false;
    QTest::addRow("@ as an octal escape") << QByteArray("[style]\nfontFamily=\\100Size(1 2)\n") << false;
    QTest::addRow("@ behind a quote") << QByteArray("[style]\nfontFamily=\"@Rect(1 2 3 4)\"\n") << false;
    QTest::addRow("@@ escape") << QByteArray("[style]\nfontFamily=@@Size(1 2)\n") << true;
    // No second @ follows to make it a literal one, so the value does not count as plain.
    QTest::addRow("@ at the very end") << QByteArray("[style]\nfontFamily=@") << false;
    QTest::addRow("empty") << QByteArray() << true;
}

void TestMessage::plainIniText()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, plain);
    QCOMPARE(RVMessage::isPlainIniText(ini), plain);
}

void TestMessage::fetchReplyBytes()
{
    QCOMPARE(RVMessage::fetchReply(QStringLiteral("[style]\n"), QStringLiteral(u"[roler_A]宋")),
             QByteArray("settings_2404_[style]\ncontent_2404_[roler_A]\xe5\xae\x8b"));
    // Both markers are sent even when there is nothing between or after them, so the reply keeps
    // the layout of an update.
    QCOMPARE(RVMessage::fetchReply(QString(), QString()), QByteArray("settings_2404_content_2404_"));
}

void TestMessage::overflow()
{
    RVMessage::Reader reader;
    const QByteArray chunk(1024 * 1024, 'x');
    // Fills the reader in whole chunks. The single byte below overflows only if the loop ends
    // exactly at maxMessageBytes, so that limit must be a multiple of 1 MiB: at 2.5 MiB, two
    // chunks would fit and the extra byte would still be pending. A message of exactly the limit
    // is allowed.
    for (qsizetype sent = 0; sent + chunk.size() <= RVMessage::maxMessageBytes; sent += chunk.size())
        QCOMPARE(reader.append(chunk), RVMessage::Reader::Status::Pending);
    // One byte more than a message may hold.
    QCOMPARE(reader.append("x"), RVMessage::Reader::Status::Overflow);
    // On overflow the reader drops what it had gathered instead of holding on to it.
    QVERIFY(reader.isEmpty());
}

// Runs without an application object, so a test added here cannot count on an event loop.
QTEST_APPLESS_MAIN(TestMessage)
#include "tst_message.moc"
