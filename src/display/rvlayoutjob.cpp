#include "rvlayoutjob.h"

#include "rvgraphicstextitem.h"
#include "rvmarkup.h"
#include "rvtextdocument.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>

#include <algorithm>

RVLayoutJob::RVLayoutJob(Source source, qreal width, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_width(width)
    , m_font(QGuiApplication::font())
    , m_target(thread())
{
    // The same font and resolution as a text laid out on the window's thread.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        m_dotsPerInch = screen->logicalDotsPerInchY();
}

RVLayoutJob::~RVLayoutJob()
{
    if (m_thread) {
        m_cancelled = true;
        m_thread->wait();
        delete m_thread;
    }
    qDeleteAll(m_documents);
}

void RVLayoutJob::start()
{
    if (m_thread)
        return;
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("rolvane layout"));
    connect(m_thread, &QThread::finished, this, [this] {
        if (!m_cancelled)
            emit finished();
    });
    m_thread->start(QThread::LowPriority);
}

void RVLayoutJob::cancel()
{
    m_cancelled = true;
}

void RVLayoutJob::abandon()
{
    m_cancelled = true;
    if (isRunning())
        connect(m_thread, &QThread::finished, this, &QObject::deleteLater);
    else
        deleteLater();
}

bool RVLayoutJob::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

QList<QTextDocument *> RVLayoutJob::takeDocuments()
{
    if (isRunning())
        return {};
    return std::exchange(m_documents, {});
}

void RVLayoutJob::run()
{
    QString html = std::exchange(m_source, {})();
    if (m_cancelled)
        return;
    html = RVMarkup::boundedMarkup(html);
    // The pieces are laid out as they are cut, so that only one is held besides the text.
    int done = 0;
    const double total = std::max<qsizetype>(1, html.size());
    qsizetype consumed = 0;
    QString pending;
    bool havePending = false;
    auto layOut = [&](QString &&piece, bool isLast) {
        auto *doc = new RVTextDocument;
        RVGraphicsTextItem::preparePiece(doc, piece, m_width, done == 0, isLast);
        consumed += piece.size();
        piece.clear();
        // A block remembers the font engine it last shaped with, and this thread's engines
        // must not be drawn with on the window's.
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            if (QTextLayout *layout = block.layout())
                layout->setFont(layout->font());
        }
        // Counted here, so that pacing need not read the whole text on the window's thread.
        const RVShowPlan::ReadingUnits units = RVShowPlan::countReadingUnits(doc->toRawText());
        m_units.words += units.words;
        m_units.characters += units.characters;
        m_documents.append(doc);
        ++done;
        emit progress(isLast ? 1000 : int(std::min(999.0, double(consumed) * 1000 / total)));
    };
    // A piece is known to be the last only when the next one does not come, so each is laid
    // out when the one after it arrives.
    const bool complete = RVMarkup::splitMarkup(html, m_width, RVGraphicsTextItem::pieceHeight, m_font,
                                                m_dotsPerInch, pieceChars, [&](QString &&piece) {
                                                    if (m_cancelled)
                                                        return false;
                                                    if (havePending)
                                                        layOut(std::move(pending), false);
                                                    pending = std::move(piece);
                                                    havePending = true;
                                                    return !m_cancelled;
                                                });
    html.clear();
    if (complete && havePending && !m_cancelled) {
        layOut(std::move(pending), true);
    }
    if (m_cancelled) {
        qDeleteAll(m_documents);
        m_documents.clear();
        return;
    }
    for (QTextDocument *doc : std::as_const(m_documents))
        doc->moveToThread(m_target);
}
