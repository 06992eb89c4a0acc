#include "rvaligner.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace {

const QSet<QString> &functionWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        const char *const list[]
            = { "a",    "an",  "the",  "of",   "to",    "and",  "in",   "on",   "at",   "is",  "it",
                "we",   "i",   "you",  "that", "for",   "with", "as",   "by",   "or",   "are", "be",
                "was",  "our", "us",   "he",   "she",   "they", "his",  "her",  "its",  "my",  "me",
                "so",   "but", "if",   "this", "there", "who",  "what", "from", "not",  "do",  "has",
                "have", "had", "will", "can",  "all",   "one",  "up",   "out",  "them", "him", "am" };
        for (const char *w : list)
            set.insert(QLatin1String(w));
        return set;
    }();
    return words;
}

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

} // namespace

RVAligner::RVAligner(const QStringList &script)
{
    setScript(script);
}

void RVAligner::setScript(const QStringList &script)
{
    m_script = script;
    m_weights = {};
    m_index.clear();
    m_weights.reserve(script.size());
    for (int i = 0; i < script.size(); ++i) {
        const QString &w = script.at(i);
        m_weights.append(functionWords().contains(w) ? 0.3 : 1.0 + 0.1 * std::min<qsizetype>(w.size(), 10));
        m_index[w].append(i);
    }
    setPlace(m_place);
}

void RVAligner::takeScript(RVAligner &&prepared)
{
    m_script = std::move(prepared.m_script);
    m_weights = std::move(prepared.m_weights);
    m_index = std::move(prepared.m_index);
    setPlace(m_place);
}

void RVAligner::setPlace(int place)
{
    m_place = std::clamp(place, 0, size());
    beginUtterance();
}

void RVAligner::beginUtterance()
{
    m_anchor = m_place;
    m_consumed = 0;
}

double RVAligner::weight(int index) const
{
    return index >= 0 && index < m_weights.size() ? m_weights.at(index) : 0.0;
}

double RVAligner::skipPenalty(int words) const
{
    // Opening a gap costs most: one word heard after a gap says little, two in a row say more.
    if (words <= 0)
        return 0;
    if (words <= skipCap)
        return gapCost + skipCost * words;
    return gapCost + skipCost * skipCap + farSkipCost * (words - skipCap);
}

int RVAligner::update(const QStringList &hypothesis)
{
    if (m_script.isEmpty())
        return m_place;
    // A recogniser may mark alternative pronunciations ("read(2)"); fillers are not words.
    QStringList heard;
    for (int i = m_consumed; i < hypothesis.size(); ++i) {
        QString w = hypothesis.at(i).toLower();
        const int paren = int(w.indexOf(u'('));
        if (paren > 0)
            w.truncate(paren);
        if (w.isEmpty() || w.startsWith(u'<') || w.startsWith(u'['))
            continue;
        heard.append(w);
    }
    if (heard.isEmpty())
        return m_place;
    if (farJump(heard)) {
        m_consumed = int(hypothesis.size());
        return m_place;
    }

    const int n = size();
    const int m = int(heard.size());
    const int lo = std::max(0, m_anchor - behind);
    const int hi = std::min(n, m_anchor + ahead + 2 * m);
    const int width = hi - lo + 1; // pointer positions lo..hi

    // score[p - lo]: the best alignment so far that leaves the pointer at p (words before p said).
    QList<double> score(width, minusInfinity);
    for (int p = lo; p <= hi; ++p) {
        score[p - lo] = p >= m_anchor ? -skipPenalty(p - m_anchor) : -backCost * (m_anchor - p) - 1.0;
    }
    QList<double> next(width);
    QList<double> farBest(width); // best of score[q] + farSkipCost * q for q <= p
    for (int i = 0; i < m; ++i) {
        const QString &word = heard.at(i);
        for (int k = 0; k < width; ++k)
            next[k] = score[k] - extraCost;
        double running = minusInfinity;
        for (int k = 0; k < width; ++k) {
            running = std::max(running, score[k] + farSkipCost * (lo + k));
            farBest[k] = running;
        }
        for (int p = lo; p < hi; ++p) {
            if (m_script.at(p) != word)
                continue;
            // Reach script word p from a pointer q <= p, passing over p - q words.
            double best = minusInfinity;
            const int nearFrom = std::max(lo, p - skipCap);
            for (int q = nearFrom; q <= p; ++q)
                best = std::max(best, score[q - lo] - skipPenalty(p - q));
            if (nearFrom - 1 >= lo) {
                // Beyond the cap the penalty grows linearly: the best start is a running maximum.
                best = std::max(best,
                                farBest[nearFrom - 1 - lo] - farSkipCost * p - gapCost - skipCost * skipCap
                                    + farSkipCost * skipCap);
            }
            next[p + 1 - lo] = std::max(next[p + 1 - lo], best + m_weights.at(p));
        }
        std::swap(score, next);
    }

    // The best end; on a tie the earlier place, so the place never runs ahead of the words.
    int bestP = m_anchor;
    double bestScore = minusInfinity;
    for (int p = lo; p <= hi; ++p) {
        if (score[p - lo] > bestScore + 1e-9) {
            bestScore = score[p - lo];
            bestP = p;
        }
    }
    m_place = bestP;
    return m_place;
}

bool RVAligner::farJump(const QStringList &heard)
{
    // The shortest run of the last heard words that is distinctive enough and fits exactly
    // one passage beyond the window.
    const int nearEnd = m_anchor + ahead + 2 * int(heard.size());
    const int longest = std::min(int(heard.size()), 3 * farRun);
    for (int length = farRun; length <= longest; ++length) {
        const QStringList run = heard.mid(heard.size() - length);
        const auto found = m_index.constFind(run.first());
        if (found == m_index.constEnd())
            return false;
        int target = -1;
        bool ambiguous = false;
        bool weak = false;
        for (int start : *found) {
            if (start + length > size())
                break;
            bool same = true;
            double weight = 0;
            int content = 0;
            for (int k = 0; k < length && same; ++k) {
                same = m_script.at(start + k) == run.at(k);
                weight += m_weights.at(start + k);
                content += m_weights.at(start + k) >= 1.0 ? 1 : 0;
            }
            if (!same)
                continue;
            if (weight < farWeight || content < 2) {
                weak = true;
                continue;
            }
            if (start >= m_anchor - behind && start < nearEnd)
                return false; // the window sees this run; the alignment decides
            if (target >= 0)
                ambiguous = true;
            target = start + length;
        }
        if (ambiguous)
            return false; // more than one passage fits: not sure enough to move
        if (target > m_anchor) {
            m_place = target;
            m_anchor = target;
            return true;
        }
        if (!weak)
            return false; // no passage has this run; longer runs cannot have it either
    }
    return false;
}
