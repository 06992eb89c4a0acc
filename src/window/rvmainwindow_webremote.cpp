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
#include <QKeyEvent>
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
    // The pages look many times a second; while nothing moves the answer stays the same.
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

} // namespace

RVRemoteState RVMainWindow::remoteState() const
{
    RVRemoteState state;
    state.scriptLoaded = scriptLoaded;
    state.playing = m_mainView->isRolling();
    state.speed = speed;
    state.secondsLeft = m_mainView->remainingSeconds();
    const double top = m_mainView->maximum();
    state.place = top > 0 ? std::clamp(m_mainView->position() / top, 0.0, 1.0) : 0.0;
    state.readingLine = lineAt(m_mainView, m_mainView->leadLineY());
    state.leadLines = ui->actionMainLeadLine->isChecked();
    return state;
}

void RVMainWindow::runRemoteCommand(RVRemoteCommand command)
{
    int key = 0;
    switch (command) {
    case RVRemoteCommand::PlayPause:
        key = Qt::Key_Space;
        break;
    case RVRemoteCommand::Stop:
        key = Qt::Key_Escape;
        break;
    case RVRemoteCommand::Faster:
        key = Qt::Key_Plus;
        break;
    case RVRemoteCommand::Slower:
        key = Qt::Key_Minus;
        break;
    case RVRemoteCommand::Reverse:
        key = Qt::Key_Return;
        break;
    case RVRemoteCommand::PageUp:
        key = Qt::Key_PageUp;
        break;
    case RVRemoteCommand::PageDown:
        key = Qt::Key_PageDown;
        break;
    case RVRemoteCommand::Home:
        key = Qt::Key_Home;
        break;
    case RVRemoteCommand::End:
        key = Qt::Key_End;
        break;
    case RVRemoteCommand::LeadLines: {
        // One switch for both screens; the actions' own slots show or hide the lines.
        const bool on = !ui->actionMainLeadLine->isChecked();
        ui->actionMainLeadLine->setChecked(on);
        ui->actionSubLeader->setChecked(on);
        return;
    }
    case RVRemoteCommand::PreviousSpeaker:
        if (m_show)
            m_show->previousSpeaker();
        return;
    case RVRemoteCommand::NextSpeaker:
        if (m_show)
            m_show->nextSpeaker();
        return;
    }
    // The page's buttons are the keys: the same handler, the same rules (nothing before a
    // script is open).
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    keyPressEvent(&event);
}

bool RVMainWindow::hasRemoteCommand(RVRemoteCommand command) const
{
    // The speaker jumps belong to show control, which a window may be built without.
    return m_show || (command != RVRemoteCommand::PreviousSpeaker && command != RVRemoteCommand::NextSpeaker);
}

void RVMainWindow::on_actionRemotePage_triggered()
{
    RVWebRemoteDialog dialog(m_webRemote, this);
    dialog.exec();
}
