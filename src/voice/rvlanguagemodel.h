#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// A bigram language model made of the script's own words, in the ARPA text form the
// recogniser reads. Restricting recognition to the script is what makes it work: the
// general English model hears mostly other words.
namespace RVLanguageModel {

/// The model of the word sequence; words it has never seen follow each other through the
/// unigrams, so a presenter may start anywhere and skip.
QByteArray arpa(const QStringList &words);

} // namespace RVLanguageModel

// The pronouncing dictionary: which words the recogniser can hear, and how they sound.
class RVPronouncingDictionary
{
public:
    /// Reads a CMU-style dictionary ("word PH ON EMES", alternatives as "word(2) ...").
    bool load(const QString &path);
    bool isEmpty() const { return m_entries.isEmpty(); }
    bool contains(const QString &word) const { return m_entries.contains(word); }
    /// The dictionary lines of the given words, alternatives included.
    QByteArray entries(const QSet<QString> &words) const;

private:
    QHash<QString, QList<QByteArray>> m_entries;
};
