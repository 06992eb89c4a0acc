/*
 * Cuts the shown text into lower-case words that each remember the range of text they came from,
 * so a word heard can be traced back to its place on screen. split() finds runs of word characters
 * and passes each to addToken(), which trims the run and either keeps it, swaps leading digits for
 * the words of spellNumber(), or drops it. The list keeps text order, which searches by position
 * depend on. countAllWords() is a separate pass by looser rules: it counts the ideographs that
 * split() steps over.
 */
#include "rvscriptwords.h"

#include <QSet>

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'\'' || c == u'\u2019';
}

// These characters also pass isWordChar(), so callers have to test for them separately.
bool isIdeograph(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3040 && u <= 0x30ff) || (u >= 0x3400 && u <= 0x9fff) || (u >= 0xac00 && u <= 0xd7af)
        || (u >= 0xf900 && u <= 0xfaff);
}

const char *const ones[] = { "zero",     "one",     "two",     "three",     "four",     "five",    "six",
                             "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
                             "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen" };
// The first two entries are never read: anything below twenty is taken from ones.
const char *const tens[]
    = { "", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety" };

// Expects 1 to 999, as 0 would come out as "zero"; 342 gives "three hundred forty two".
void spellBelowThousand(int n, QStringList &out)
{
    if (n >= 100) {
        out << QLatin1String(ones[n / 100]) << QStringLiteral("hundred");
        n %= 100;
        // A round hundred ends here, or 300 would become "three hundred zero".
        if (n == 0)
            return;
    }
    if (n >= 20) {
        out << QLatin1String(tens[n / 10]);
        if (n % 10)
            out << QLatin1String(ones[n % 10]);
    } else {
        out << QLatin1String(ones[n]);
    }
}

// A script says the same few thousand words over and over: each spelling is held once.
QString interned(QSet<QString> &spellings, const QString &word)
{
    const auto it = spellings.constFind(word);
    if (it != spellings.cend())
        return *it;
    spellings.insert(word);
    return word;
}

// position is where the token begins in the whole text; a token may add no word, one, or several.
void addToken(QList<RVScriptWord> &words, QSet<QString> &spellings, const QString &token, int position)
{
    // Apostrophes as quotation marks are not part of the word.
    int from = 0;
    int to = int(token.size());
    while (from < to && !token.at(from).isLetterOrNumber())
        ++from;
    while (to > from && !token.at(to - 1).isLetterOrNumber())
        --to;
    if (from == to)
        return;
    QString word = token.mid(from, to - from).toLower();
    word.replace(u'\u2019', u'\'');
    // Measured on the token rather than on word, because lower-casing can change a string's length
    // and the range must fit the shown text.
    const int start = position + from;
    const int length = to - from;

    // Digits with letters around them ("8th", "2nd"): the number is said, the suffix is not.
    int digits = 0;
    while (digits < word.size() && word.at(digits).isDigit())
        ++digits;
    if (digits > 0) {
        bool ok = false;
        const qint64 number = word.left(digits).toLongLong(&ok);
        // A number too large for qint64 or for spellNumber() adds no words. "21st" at position 40
        // adds "twenty" and "one", both with position 40 and length 4.
        const QStringList spelled = ok ? RVScriptWords::spellNumber(number) : QStringList();
        for (const QString &s : spelled)
            words.append({ interned(spellings, s), start, length });
        return;
    }
    // Words with digits inside are not something a dictionary holds.
    for (QChar c : std::as_const(word)) {
        if (c.isDigit())
            return;
    }
    words.append({ interned(spellings, word), start, length });
}

} // namespace

namespace RVScriptWords {

QStringList spellNumber(qint64 number)
{
    QStringList out;
    if (number < 0 || number > 999'999'999)
        return out;
    if (number == 0)
        return { QStringLiteral("zero") };
    // Groups of three digits, with empty groups left out: 1 002 300 splits into 1, 2 and 300 and
    // reads "one million two thousand three hundred".
    const int millions = int(number / 1'000'000);
    const int thousands = int(number / 1000 % 1000);
    const int rest = int(number % 1000);
    if (millions) {
        spellBelowThousand(millions, out);
        out << QStringLiteral("million");
    }
    if (thousands) {
        spellBelowThousand(thousands, out);
        out << QStringLiteral("thousand");
    }
    if (rest)
        spellBelowThousand(rest, out);
    return out;
}

QList<RVScriptWord> split(const QString &text)
{
    QList<RVScriptWord> words;
    QSet<QString> spellings;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        if (!isWordChar(text.at(i)) || isIdeograph(text.at(i))) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < n && isWordChar(text.at(i)) && !isIdeograph(text.at(i)))
            ++i;
        addToken(words, spellings, text.mid(start, i - start), start);
    }
    // Grown by doubling; a long script's words are kept as long as it is shown.
    words.squeeze();
    return words;
}

QStringList texts(const QList<RVScriptWord> &words)
{
    QStringList out;
    out.reserve(words.size());
    for (const RVScriptWord &w : words)
        out.append(w.text);
    return out;
}

// Digits and apostrophes neither start nor end a word, so "don't" counts once and "42" not at all.
// An ideograph ends the run before it, so letters right after it count as a new word.
int countAllWords(const QString &text)
{
    int count = 0;
    bool inWord = false;
    for (QChar c : text) {
        if (isIdeograph(c)) {
            ++count;
            inWord = false;
        } else if (c.isLetter()) {
            if (!inWord)
                ++count;
            inWord = true;
        } else if (!isWordChar(c)) {
            inWord = false;
        }
    }
    return count;
}

} // namespace RVScriptWords
