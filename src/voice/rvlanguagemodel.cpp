/*
 * Builds the two texts that confine the recogniser to a script. arpa() counts the script's words
 * and neighbouring pairs and writes them as a bigram model with back-off; the dictionary files raw
 * pronunciation lines under their bare word and returns those of a chosen set. The two do not call
 * each other: RVRecognizer gives arpa() only words the dictionary contains, so both texts cover
 * the same words.
 */
#include "rvlanguagemodel.h"

#include <QFile>
#include <QMap>

#include <cmath>

namespace {

// ARPA files hold base-10 logarithms, so the probability must be above zero.
QByteArray logText(double probability)
{
    return QByteArray::number(std::log10(probability), 'f', 4);
}

} // namespace

namespace RVLanguageModel {

QByteArray arpa(const QStringList &words)
{
    const QString begin = QStringLiteral("<s>");
    const QString end = QStringLiteral("</s>");

    // Sorted, so that the same script always gives the same file.
    QMap<QString, int> unigrams;
    QMap<QString, QMap<QString, int>> bigrams;
    for (int i = 0; i < words.size(); ++i) {
        ++unigrams[words.at(i)];
        const QString &previous = i == 0 ? begin : words.at(i - 1);
        ++bigrams[previous][words.at(i)];
    }
    if (!words.isEmpty())
        ++bigrams[words.last()][end];
    ++unigrams[end];

    const double total = double(words.size() + 1);
    // For the script "a b a", total is 4 and vocabulary 3: a gets 3/7, b and the end mark 2/7
    // each.
    const double vocabulary = double(unigrams.size());
    // Add-one unigrams: every word may open an utterance, however rare.
    auto unigram = [&](const QString &w) { return (unigrams.value(w) + 1.0) / (total + vocabulary); };

    // Absolute discounting; the freed mass goes to the unigrams of unseen followers.
    const double discount = 0.5;
    QByteArray bigramText;
    int bigramCount = 0;
    QHash<QString, double> backoff;
    for (auto h = bigrams.cbegin(); h != bigrams.cend(); ++h) {
        int count = 0;
        double seenUnigrams = 0;
        for (auto f = h.value().cbegin(); f != h.value().cend(); ++f) {
            count += f.value();
            seenUnigrams += unigram(f.key());
        }
        for (auto f = h.value().cbegin(); f != h.value().cend(); ++f) {
            bigramText += logText((f.value() - discount) / count) + ' ' + h.key().toUtf8() + ' '
                + f.key().toUtf8() + '\n';
            ++bigramCount;
        }
        // In "a b a", a has two followers seen once each: they get 0.25 apiece and 0.5 is freed.
        // Their unigrams sum to 4/7, so the weight is 0.5 / (3/7), about 1.17, and the whole still
        // sums to 1. The floor avoids dividing by zero when every word has followed this one.
        const double freed = discount * double(h.value().size()) / count;
        backoff.insert(h.key(), freed / std::max(1e-6, 1.0 - seenUnigrams));
    }

    QByteArray out;
    out += "\\data\\\n";
    out += "ngram 1=" + QByteArray::number(unigrams.size() + 1) + '\n';
    out += "ngram 2=" + QByteArray::number(bigramCount) + "\n\n";
    out += "\\1-grams:\n";
    // -99 is ARPA's customary log of zero: the begin mark is never predicted and serves only as a
    // context, so it is counted apart from unigrams.
    out += "-99.0000 <s> " + logText(backoff.value(begin, 1.0)) + '\n';
    for (auto u = unigrams.cbegin(); u != unigrams.cend(); ++u) {
        out += logText(unigram(u.key())) + ' ' + u.key().toUtf8();
        if (backoff.contains(u.key()))
            out += ' ' + logText(backoff.value(u.key()));
        out += '\n';
    }
    out += "\n\\2-grams:\n";
    out += bigramText;
    out += "\n\\end\\\n";
    return out;
}

} // namespace RVLanguageModel

bool RVPronouncingDictionary::load(const QString &path)
{
    m_entries.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = file.readAll();
    qsizetype from = 0;
    while (from < all.size()) {
        qsizetype to = all.indexOf('\n', from);
        if (to < 0)
            to = all.size();
        const QByteArray line = all.mid(from, to - from).trimmed();
        from = to + 1;
        const qsizetype space = line.indexOf(' ');
        if (space <= 0)
            continue;
        QByteArray head = line.left(space);
        // "read(2) R EH D" is filed under "read", but its line is stored whole, so entries() gives
        // the marker back.
        const qsizetype paren = head.indexOf('(');
        if (paren > 0)
            head.truncate(paren);
        m_entries[QString::fromUtf8(head)].append(line);
    }
    return !m_entries.isEmpty();
}

QByteArray RVPronouncingDictionary::entries(const QSet<QString> &words) const
{
    QStringList sorted(words.cbegin(), words.cend());
    sorted.sort();
    QByteArray out;
    for (const QString &w : std::as_const(sorted)) {
        const auto found = m_entries.constFind(w);
        if (found == m_entries.constEnd())
            continue;
        for (const QByteArray &line : *found)
            out += line + '\n';
    }
    return out;
}
