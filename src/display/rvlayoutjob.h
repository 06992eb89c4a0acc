#pragma once

#include "rvshowplan.h"

#include <QFont>
#include <QList>
#include <QObject>

#include <atomic>
#include <functional>

class QTextDocument;
class QThread;

// The prompter's text laid out on a worker thread, so that no script holds up the window: the
// source makes the rich text there, which is cut into pieces, each parsed and laid out into a
// document of its own and handed over to the job's thread. The text on screen stays until the
// caller shows the result; a cancelled job drops it.
class RVLayoutJob : public QObject
{
    Q_OBJECT

public:
    /// Makes the rich text to lay out; runs on the worker thread, so it must use only what it
    /// was given.
    using Source = std::function<QString()>;

    RVLayoutJob(Source source, qreal width, QObject *parent = nullptr);
    /// Cancels a job still running and waits for its thread.
    ~RVLayoutJob() override;

    void start();
    /// Stops at the next piece, without finished(), and deletes the job once its thread has
    /// ended, without waiting for it.
    void abandon();
    bool isRunning() const;
    qreal width() const { return m_width; }

    /// The laid-out documents after finished(), top to bottom; the caller owns them.
    QList<QTextDocument *> takeDocuments();
    /// The words and characters of the laid-out text, counted on the worker.
    RVShowPlan::ReadingUnits readingUnits() const { return m_units; }

    /// The most characters one piece's document holds when it can end at a line break: each
    /// piece is parsed and laid out in one go, with passing memory in proportion, and cancelling
    /// waits for the one under way. Below 16 K: a document's text grows in blocks of powers of
    /// two bytes, and one just past a power of two would hold twice its size.
    static inline qsizetype pieceChars = 16'000;

signals:
    /// How much of the text is laid out, in thousandths.
    void progress(int permille);
    void finished();

private:
    void run();

    Source m_source;
    const qreal m_width;
    const QFont m_font;
    qreal m_dotsPerInch = 96;
    QThread *m_target = nullptr;
    QThread *m_thread = nullptr;
    std::atomic_bool m_cancelled { false };
    // Written by the worker, read once its thread has finished.
    QList<QTextDocument *> m_documents;
    RVShowPlan::ReadingUnits m_units;
};
