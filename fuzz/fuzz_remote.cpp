// libFuzzer target for the remote-control wire format: framing one connection's bytes into
// messages, telling the messages apart, and the check that keeps typed QSettings values out
// of config.ini (compared against QSettings itself reading the text).
#include "rvmessage.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir *scratch = nullptr;
quint64 fileNumber = 0;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_remote: %s\n", what);
    std::abort();
}

// Text that the check lets through must read back from QSettings as plain text only.
void checkPlainAgainstQSettings(const QByteArray &ini)
{
    if (!RVMessage::isPlainIniText(ini))
        return;
    // A fresh name each time: QSettings caches files by path and trusts size and time stamp.
    const QString path = scratch->filePath(QStringLiteral("%1.ini").arg(++fileNumber));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
            fail("cannot write the scratch file");
    }
    {
        QSettings settings(path, QSettings::IniFormat);
        for (const QString &key : settings.allKeys()) {
            // An empty key is listed but cannot be read back.
            if (key.isEmpty())
                continue;
            const QVariant value = settings.value(key);
            if (!value.isValid()) // nothing typed reads as invalid once '@' is kept out
                continue;
            const int type = value.typeId();
            if (type != QMetaType::QString && type != QMetaType::QStringList)
                fail("isPlainIniText passed a value that QSettings reads as a typed object");
        }
    }
    QFile::remove(path);
}

void checkMessage(const QByteArray &bytes)
{
    const RVMessage::Message message = RVMessage::parse(bytes);
    const QString text = RVMessage::decode(bytes);
    switch (message.kind) {
    case RVMessage::Kind::Fetch:
        if (text != QLatin1String(RVMessage::fetchKeyword))
            fail("a fetch that is not the keyword");
        break;
    case RVMessage::Kind::Update:
        if (!text.contains(QLatin1String(RVMessage::settingsMarker))
            || !text.contains(QLatin1String(RVMessage::contentMarker)))
            fail("an update without both markers");
        if (message.settingsText.contains(QLatin1String(RVMessage::contentMarker))
            || message.scriptText.contains(QLatin1String(RVMessage::contentMarker)))
            fail("a content marker left in an update's parts");
        if (RVMessage::startsWithHttpRequestLine(text))
            fail("an HTTP request taken as an update");
        if (message.settingsText.size() + message.scriptText.size() > text.size())
            fail("update parts longer than the message");
        checkPlainAgainstQSettings(RVMessage::encode(message.settingsText));
        break;
    case RVMessage::Kind::Ignored:
        if (!message.settingsText.isEmpty() || !message.scriptText.isEmpty())
            fail("an ignored message with parts");
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    scratch = new QTemporaryDir;
    if (!scratch->isValid())
        fail("no scratch folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks how the rest is cut into reads.
    const unsigned cut = data[0];
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    checkMessage(input);
    checkPlainAgainstQSettings(input);
    RVMessage::startsWithHttpRequestLine(RVMessage::decode(input));

    // The verdict on a connection's first bytes does not depend on how they are cut into reads.
    RVMessage::HttpSniffer whole;
    whole.feed(input);
    RVMessage::HttpSniffer pieces;
    for (qsizetype at = 0, piece = 0; at < input.size(); ++piece) {
        const qsizetype length = qMin<qsizetype>(input.size() - at, 1 + (cut + piece) % 7);
        pieces.feed(QByteArrayView(input).sliced(at, length));
        at += length;
    }
    if (whole.verdict() != pieces.verdict())
        fail("the HTTP verdict depends on how the bytes were cut");
    if (whole.verdict() == RVMessage::HttpSniffer::Verdict::Http && !input.toUpper().contains("HTTP/"))
        fail("HTTP without HTTP/");

    RVMessage::Reader reader;
    qsizetype delivered = 0;
    bool completedEarly = false;
    qsizetype at = 0;
    for (unsigned piece = 0; at < input.size(); ++piece) {
        const qsizetype length
            = qMin<qsizetype>(input.size() - at, 1 + ((cut >> (piece % 8)) * 7 + piece) % 64);
        const QByteArray read = input.mid(at, length);
        at += length;
        switch (reader.append(read)) {
        case RVMessage::Reader::Status::Pending:
            break;
        case RVMessage::Reader::Status::Overflow:
            fail("overflow far below the cap");
        case RVMessage::Reader::Status::Complete: {
            const QByteArray message = reader.takeMessage();
            if (message.contains('\0'))
                fail("a NUL inside a message");
            if (!read.contains('\0') && message != RVMessage::fetchKeyword)
                fail("a message completed by neither NUL nor the keyword");
            delivered += message.size();
            completedEarly = true;
            checkMessage(message);
            break;
        }
        }
    }
    const QByteArray rest = reader.finish();
    delivered += rest.size();
    if (delivered > input.size())
        fail("more bytes out than in");
    if (!completedEarly && !input.contains('\0') && rest != input)
        fail("a quiet connection's message differs from what was sent");
    if (!reader.finish().isEmpty() || !reader.isEmpty())
        fail("bytes left after finish");
    checkMessage(rest);
    return 0;
}
