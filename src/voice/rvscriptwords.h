#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One spoken word of the shown script: its spelling as the recogniser's dictionary writes it,
// and where it stands in the shown text.
struct RVScriptWord
{
    QString text;
    int position = 0;
    int length = 0;
};
// Moved as bytes: a long script's list of words then grows in place, not into a second copy.
Q_DECLARE_TYPEINFO(RVScriptWord, Q_RELOCATABLE_TYPE);

// Splits the shown script into the words a presenter says: lower case, punctuation dropped,
// numbers spelled out in English (each spelled word points at the whole number).
namespace RVScriptWords {

QList<RVScriptWord> split(const QString &text);
/// The English words of a whole number, "twenty one" for 21; empty beyond 999 999 999.
QStringList spellNumber(qint64 number);
/// The words alone.
QStringList texts(const QList<RVScriptWord> &words);
/// How many words the text has in any script: letters runs, and every Han, kana or Hangul
/// character on its own. Tells an English script from one in another language.
int countAllWords(const QString &text);

} // namespace RVScriptWords
