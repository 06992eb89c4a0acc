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
    const QList<RVMarkup::Cut> cuts = RVMarkup::cutMarkup(html, m_width, RVGraphicsTextItem::pieceHeight,
                                                          m_font, m_dotsPerInch, pieceChars);
    const double total = std::max<qsizetype>(1, html.size());
    const qsizetype count = cuts.size();
    QList<QTextDocument *> documents;
    documents.reserve(count);
    // From the last piece up: only the text before a piece is needed after it, so the rich
    // text gives its memory back as the documents take theirs.
    for (qsizetype i = count - 1; i >= 0 && !m_cancelled; --i) {
        const RVMarkup::Cut &cut = cuts.at(i);
        auto *doc = new RVTextDocument;
        RVGraphicsTextItem::preparePiece(doc, cut.text(html), m_width, i == 0, i == count - 1);
        html.truncate(cut.from);
        html.squeeze();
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
        documents.append(doc);
        emit progress(i == 0 ? 1000 : int(std::min(999.0, (total - double(cut.from)) * 1000 / total)));
    }
    if (m_cancelled) {
        qDeleteAll(documents);
        return;
    }
    std::reverse(documents.begin(), documents.end());
    for (QTextDocument *doc : std::as_const(documents))
        doc->moveToThread(m_target);
    m_documents = std::move(documents);
}
