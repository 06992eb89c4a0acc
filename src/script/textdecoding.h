#pragma once

#include <QByteArray>
#include <QString>

// Turns the bytes of a text file into text. A byte-order mark decides first, then valid UTF-8,
// then the locale's own codeset when that is not UTF-8, and last a detector (uchardet), with a
// small test of its own for UTF-16 without a mark. Decoding goes through iconv, so every
// codeset the C library knows can be read.
namespace TextDecoding {

struct Result
{
    QString text;
    /// The encoding as shown to the user, e.g. "Shift-JIS".
    QString encodingName;
    /// True when nothing in the file or the locale named the encoding: it was detected.
    bool guessed = false;
};

/// Decodes bytes as described above. localeCodeset is what nl_langinfo(CODESET) says; empty
/// or a UTF-8 name skips that step.
Result decode(const QByteArray &bytes, const QByteArray &localeCodeset);
/// Decodes with the locale of this process.
Result decode(const QByteArray &bytes);

/// The codeset of the current locale (nl_langinfo(CODESET)), e.g. "GBK" or "UTF-8".
QByteArray localeCodeset();

/// The encoding the detector finds for bytes, as an iconv name ("SHIFT_JIS", "UTF-16LE"), or
/// empty when it finds none.
QByteArray detect(const QByteArray &bytes);

/// Decodes bytes from encoding (an iconv name) into out. strict: false at the first invalid
/// sequence; otherwise each invalid byte becomes U+FFFD. False too when iconv lacks encoding.
bool decodeWith(const QByteArray &bytes, const QByteArray &encoding, bool strict, QString &out);

/// The name the user sees for an iconv encoding name.
QString displayName(const QByteArray &encoding);

} // namespace TextDecoding
