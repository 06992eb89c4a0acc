// Long scripts are laid out on a worker thread: the script on screen stays, and keeps
// scrolling, until the new one is ready; after a second the status bar shows how far it is,
// with Cancel.
#include "rvmainwindow.h"
#include "ui_rvmainwindow.h"

#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvlayoutjob.h"
#include "rvview.h"
#include "scriptdocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTextDocument>
#include <QThread>

namespace {

// Deletes documents a few at a time, on a timer, so that other events come in between: a long
// text, deleted at once, would hold up the window for as long as its layout took to show. What
// is left goes with the window.
class PieceDisposal : public QObject
{
public:
    PieceDisposal(QList<QTextDocument *> documents, QObject *parent)
        : QObject(parent)
        , m_documents(std::move(documents))
    {
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, &PieceDisposal::step);
        m_timer.start();
    }
    ~PieceDisposal() override { qDeleteAll(m_documents); }

private:
    void step()
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_documents.isEmpty() && clock.elapsed() < sliceMs)
            delete m_documents.takeLast();
        if (m_documents.isEmpty()) {
            m_timer.stop();
            deleteLater();
        }
    }

    static constexpr qint64 sliceMs = 5;
    QList<QTextDocument *> m_documents;
    QTimer m_timer;
};

// Lets go of a long text on a thread of its own: giving its memory back takes a while.
void dropElsewhere(QString &&text)
{
    if (!text.isDetached() || text.size() < 1'000'000) {
        text = QString();
        return;
    }
    QThread *thread = QThread::create([dropped = std::move(text)]() mutable { dropped = QString(); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
}

} // namespace

void RVMainWindow::startLayout(ReadingPlace place, bool fromEditor)
{
    if (m_layoutJob) {
        // The newer text wins; the one on screen is still what Cancel goes back to.
        std::exchange(m_layoutJob, nullptr)->abandon();
    } else {
        m_nameBeforeLayout = m_scriptName;
    }
    const QString text = script->text();
    const RichTextStyle style = RichTextStyle::current();
    // Built on the worker from copies: the style may change meanwhile.
    auto *job = new RVLayoutJob(
        [text, style] {
            ScriptDocument document;
            document.setText(text);
            return document.takeRichText(style);
        },
        m_mainView->textWidth(), this);
    m_layoutJob = job;
    m_layoutPlace = place;
    m_layoutFromEditor = fromEditor;
    m_layoutText = text;
    richText.clear();
    connect(job, &RVLayoutJob::finished, this, [this, job] {
        if (job == m_layoutJob)
            showLaidOut();
    });
    connect(job, &RVLayoutJob::progress, this, [this, job](int permille) {
        if (job == m_layoutJob && m_layoutBar)
            m_layoutBar->setValue(permille);
    });
    // Most scripts are laid out before anyone could read a progress bar.
    if (!m_layoutProgressDelay.isActive() && !(m_layoutProgress && m_layoutProgress->isVisible()))
        m_layoutProgressDelay.start(layoutProgressDelayMs);
    if (m_layoutBar)
        m_layoutBar->setValue(0);
    job->start();
}

void RVMainWindow::showLaidOut()
{
    RVLayoutJob *job = std::exchange(m_layoutJob, nullptr);
    hideLayoutProgress();
    const double oldPlace = m_mainView->position();
    const double oldHeight = m_mainView->prompterScene()->contentHeight();
    // The text on screen and its script go once the new one is in: a few pieces at a time, and
    // on another thread. Deleted at once here, a long one would hold up the window.
    QList<QTextDocument *> shown;
    if (RVGraphicsTextItem *item = m_mainView->prompterScene()->textItem())
        shown = item->releasePieces();
    QString shownText = m_shownText;
    m_mainView->setLaidOutText(job->takeDocuments());
    new PieceDisposal(std::move(shown), this);
    m_mainView->prompterScene()->textItem()->setReadingUnits(job->readingUnits());
    textShown(m_layoutPlace, oldPlace, oldHeight, std::exchange(m_layoutText, QString()));
    dropElsewhere(std::move(shownText));
    // The view changed width while the text was being laid out.
    if (qAbs(job->width() - m_mainView->textWidth()) >= 1.0 && !m_relayoutPending) {
        m_relayoutPending = true;
        QTimer::singleShot(0, this, &RVMainWindow::relayoutForWidth);
    }
    job->deleteLater();
}

void RVMainWindow::dropLayout()
{
    if (!m_layoutJob)
        return;
    std::exchange(m_layoutJob, nullptr)->abandon();
    m_layoutText.clear();
    hideLayoutProgress();
}

void RVMainWindow::endLayouts()
{
    m_layoutJob = nullptr;
    hideLayoutProgress();
    // Each waits for its worker, which stops at the next piece.
    qDeleteAll(findChildren<RVLayoutJob *>(Qt::FindDirectChildrenOnly));
}

void RVMainWindow::cancelLayout()
{
    if (!m_layoutJob)
        return;
    const QString dropped = m_layoutText;
    const bool fromEditor = m_layoutFromEditor;
    dropLayout();
    script->setText(m_shownText);
    m_scriptName = m_nameBeforeLayout;
    // The script on screen stays, and so does its show.
    m_openPending = false;
    m_textSource = RVShow::Source::Operator;
    retranslateDesktop();
    if (fromEditor) {
        // The edit is not lost: back in the editor, as it was left.
        editor->setPlainText(dropped);
        ui->stackedWidget->setCurrentIndex(1);
        const QSignalBlocker quiet(ui->actionEdit);
        ui->actionEdit->setChecked(true);
    }
    statusBar()->showMessage(tr("Laying out the new script was cancelled: the script on screen stays."),
                             15000);
}

void RVMainWindow::setUpLayoutProgress()
{
    m_layoutProgressDelay.setSingleShot(true);
    connect(&m_layoutProgressDelay, &QTimer::timeout, this, &RVMainWindow::showLayoutProgress);
    // The window lives until the process ends: layouts still running end before it does.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &RVMainWindow::endLayouts);
}

void RVMainWindow::showLayoutProgress()
{
    if (!m_layoutJob)
        return;
    if (!m_layoutProgress) {
        m_layoutProgress = new QWidget(this);
        m_layoutProgress->setObjectName(QStringLiteral("layoutProgress"));
        auto *row = new QHBoxLayout(m_layoutProgress);
        row->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(tr("Laying out the script…"), m_layoutProgress);
        m_layoutBar = new QProgressBar(m_layoutProgress);
        m_layoutBar->setRange(0, 1000);
        m_layoutBar->setTextVisible(false);
        m_layoutBar->setMaximumWidth(200);
        auto *cancel = new QPushButton(tr("Cancel"), m_layoutProgress);
        cancel->setObjectName(QStringLiteral("cancelLayout"));
        connect(cancel, &QPushButton::clicked, this, &RVMainWindow::cancelLayout);
        row->addWidget(label);
        row->addWidget(m_layoutBar);
        row->addWidget(cancel);
        statusBar()->addPermanentWidget(m_layoutProgress);
    }
    m_layoutProgress->show();
}

void RVMainWindow::hideLayoutProgress()
{
    m_layoutProgressDelay.stop();
    if (m_layoutProgress)
        m_layoutProgress->hide();
}
