#pragma once

#include <QHash>
#include <QList>
#include <QStringList>

// Finds the presenter's place in the script from the words a recogniser heard.
//
// The place is the number of script words already said: the next word expected. Each update
// gets the whole hypothesis of the current utterance (a recogniser revises its last words as
// it hears more), and aligns it to the script near the place the utterance began: a window a
// little behind and further ahead, tolerant of misheard, missing and extra words. Words
// that fit nowhere (ad-libbing) move nothing; a run of distinctive words that matches the
// script further on moves the place there (the presenter skipped a passage). The place is
// only ever set just after a word that was heard, never beyond.
class RVAligner
{
public:
    RVAligner() = default;
    explicit RVAligner(const QStringList &script);

    void setScript(const QStringList &script);
    /// Takes the script of an aligner set up elsewhere (on another thread, for a long
    /// script), as setScript would set it.
    void takeScript(RVAligner &&prepared);
    const QStringList &script() const { return m_script; }
    int size() const { return int(m_script.size()); }

    /// Moves the place (clamped to 0..size()) and starts a new utterance there.
    void setPlace(int place);
    int place() const { return m_place; }

    /// The words that follow belong to a new utterance, aligned from the current place.
    void beginUtterance();
    /// Aligns the current utterance's hypothesis; returns the new place.
    int update(const QStringList &hypothesis);

    /// How much a match of script word index counts: little for short function words.
    double weight(int index) const;

    // Tuning, in score units: a match scores its weight.
    int behind = 12; // words behind the utterance's start that a re-reading may reach
    int ahead = 80; // words ahead that the window reaches (grows with the utterance)
    double gapCost = 1.0; // for passing over script words at all
    double skipCost = 0.3; // and per word passed over
    int skipCap = 8; // beyond this many words, passing over costs little more
    double farSkipCost = 0.02;
    double extraCost = 0.4; // per heard word that matches nothing
    double backCost = 0.8; // per word of going back
    int farRun = 5; // heard words in a row that a skip beyond the window needs (at least)
    double farWeight = 4.0; // and their least total weight, with two words that are not function words

private:
    double skipPenalty(int words) const;
    bool farJump(const QStringList &heard);

    QStringList m_script;
    QList<double> m_weights;
    QHash<QString, QList<int>> m_index;
    int m_place = 0;
    int m_anchor = 0;
    int m_consumed = 0; // hypothesis words of this utterance already accounted for
};
