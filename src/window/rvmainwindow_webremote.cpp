// The main window's side of the remote page: its state and its commands.
#include "rvmainwindow.h"
#include "ui_rvmainwindow.h"

#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvshowcontrol.h"
#include "rvview.h"
#include "rvwebremote.h"
#include "rvwebremotedialog.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

QString lineIn(const RVGraphicsTextItem *item, qreal y);

// The text line at viewport height y of the view: the line that holds y, or else the first
// line below it.
QString lineAt(const RVView *view, int y)
{
    const RVGraphicsTextItem *item = view->prompterScene()->textItem();
    if (!item)
        return QString();
    const QPointF inItem = item->mapFromScene(view->mapToScene(QPoint(view->width() / 2, y)));
    // The pages look after every change of the show, most of which leave the line alone.
    // A new text item may take the place of the old one in memory: the scene's count of text
    // items tells them apart.
    static struct
    {
        quint64 generation = 0;
        qreal y = 0;
        int revision = -1;
        qreal width = -1;
        QString text;
    } last;
    const int revision = item->pieceDocument(0)->revision();
    const quint64 generation = view->prompterScene()->generation();
    if (last.generation == generation && last.y == inItem.y() && last.revision == revision
        && last.width == item->textWidth())
        return last.text;
    last.generation = generation;
    last.y = inItem.y();
    last.revision = revision;
    last.width = item->textWidth();
    last.text = lineIn(item, inItem.y());
    return last.text;
}

QString lineIn(const RVGraphicsTextItem *item, qreal y)
{
    const QPointF inItem(0, y);
    for (int piece = item->pieceCount() - 1; piece >= 0; --piece) {
        if (item->pieceTop(piece) > inItem.y() && piece > 0)
            continue;
        const QTextDocument *document = item->pieceDocument(piece);
        QAbstractTextDocumentLayout *layout = document->documentLayout();
        const qreal docY = inItem.y() - item->pieceTop(piece);
        const int position = layout->hitTest(QPointF(0, std::max<qreal>(docY, 0)), Qt::FuzzyHit);
        for (QTextBlock block = document->findBlock(std::max(position, 0)); block.isValid();
             block = block.next()) {
            const QRectF rect = layout->blockBoundingRect(block);
            const QTextLayout *lines = block.layout();
            if (!lines || rect.bottom() <= docY)
                continue;
            // Lines run top to bottom: the first whose bottom lies below y.
            int low = 0;
            int high = lines->lineCount();
            while (low < high) {
                const int mid = (low + high) / 2;
                const QTextLine line = lines->lineAt(mid);
                if (rect.top() + line.y() + line.height() <= docY)
                    low = mid + 1;
                else
                    high = mid;
            }
            if (low >= lines->lineCount())
                continue;
            const QTextLine line = lines->lineAt(low);
            QString text = block.text().mid(line.textStart(), line.textLength());
            text.replace(QChar::LineSeparator, u' ');
            text.replace(QChar::ObjectReplacementCharacter, u' ');
            return text.simplified();
        }
        return QString();
    }
    return QString();
}

// The show's mode by its name in the page's protocol.
QString modeName(RVShow::Mode mode)
{
    switch (mode) {
    case RVShow::Mode::Stopped:
        return QStringLiteral("stopped");
    case RVShow::Mode::CountingDown:
        return QStringLiteral("countdown");
    case RVShow::Mode::Rolling:
        return QStringLiteral("rolling");
    case RVShow::Mode::Paused:
        return QStringLiteral("paused");
    case RVShow::Mode::Following:
        return QStringLiteral("following");
    case RVShow::Mode::Ended:
        return QStringLiteral("ended");
    }
    return QStringLiteral("stopped");
}

} // namespace

RVRemoteState RVMainWindow::remoteState() const
{
    RVRemoteState state;
    state.scriptLoaded = m_core->isLoaded();
    // Counting down counts as playing: the page's button then pauses, which cancels the count.
    state.playing = m_core->isRunning();
    state.mode = modeName(m_core->mode());
    state.countdown = m_core->countdownNumber();
    state.speed = m_core->speedNumber();
    state.secondsLeft = m_core->wholeSecondsLeft();
    state.place = m_core->shareRead();
    state.readingLine = lineAt(m_mainView, m_core->leadLineY());
    state.leadLines = m_core->isOn(RVShow::Switch::MainLeadLine);
    return state;
}

void RVMainWindow::runRemoteCommand(RVCommand command)
{
    // The page's buttons are the show's commands, with the keys' rules (nothing before a
    // script is open).
    if (!m_core->isLoaded())
        return;
    runCommand(command, RVShow::Source::Phone);
}

bool RVMainWindow::hasRemoteCommand(RVCommand command) const
{
    // The speaker jumps need show control's parts, which a window may be built without.
    return m_show || (command != RVCommand::PreviousSpeaker && command != RVCommand::NextSpeaker);
}

void RVMainWindow::on_actionRemotePage_triggered()
{
    RVWebRemoteDialog dialog(m_webRemote, this);
    dialog.exec();
}
