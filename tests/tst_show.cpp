#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvmainwindow.h"
#include "rvmotion.h"
#include "rvshow.h"
#include "rvshowcontrol.h"
#include "rvshowpanel.h"
#include "rvsubview.h"
#include "rvview.h"
#include "standins.h"
#include "styleconfig.h"
#include "ui_rvmainwindow.h"
#include "ui_rvshowpanel.h"

#include <QAbstractTextDocumentLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>

#include <cmath>

// Show control through the real window on the test display, with a clock the test moves.
class TestShow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void figures_data();
    void figures();
    void statusBandNeverCoversText();
    void presenterScreenIsClean();
    void autoPace_data();
    void autoPace();
    void speedKeyEndsAutoPace();
    void endTimeTarget();
    void speakerJumps_data();
    void speakerJumps();
    void speakerListJumps();
    void partsFollowNewText();
    void bookmarks();
    void countdown();
    void countdownOnBothScreens();
    void runOut();
    void leaveFullScreenKeepsPlace();
    void liveSwitchesKeepPlace_data();
    void liveSwitchesKeepPlace();
    void clickerKeys();
    void remappedKey();
    void refusedKeys_data();
    void refusedKeys();

private:
    void open(const QString &text);
    void sendKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    RVShowControl *show() const { return m_window->showControl(); }
    /// Moves the show clock on, and the text as time-based motion moves it at the current speed.
    void advance(qint64 ms, bool moveText);
    /// Where the top of the line holding text is in the main view, in viewport pixels.
    double lineTopInView(const QString &text);
    QImage grabView(RVView *view);
    /// The window's pixels in area (window coordinates), once two grabs agree.
    QImage grabArea(QWidget *window, const QRect &area);
    void waitForFullScreen();

    QTemporaryDir m_dir;
    RVMainWindow *m_window = nullptr;
    qint64 m_now = 0;
    int m_fullHeight = 0;
};

void TestShow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    StyleConfig::instance()->configPath = m_dir.filePath(QStringLiteral("config.ini"));
}

void TestShow::init()
{
    QFile::remove(StyleConfig::instance()->configPath);
    m_window = new RVMainWindow;
    m_window->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTRY_VERIFY(m_window->isMaximized());
    m_window->initLanguage(2);
    m_now = 1000;
    // One clock for the show: its frames, its countdown and its figures.
    m_window->showCore()->setClock([this] { return m_now * 1000000; });
}

void TestShow::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void TestShow::open(const QString &text)
{
    const QString path = m_dir.filePath(QStringLiteral("script.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();
    QVERIFY(m_window->openScriptFile(path));
}

void TestShow::sendKey(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_window->mainView(), Qt::Key(key), modifiers);
}

void TestShow::advance(qint64 ms, bool moveText)
{
    // The frame timer stays out of it: each frame here is one the show draws, on its clock.
    m_window->scrollTimer()->stop();
    const qint64 frame = 50;
    for (qint64 done = 0; done < ms; done += frame) {
        const qint64 dt = std::min(frame, ms - done);
        const qint64 before = m_now;
        m_now += dt;
        if (moveText || !m_window->mainView()->isRolling())
            m_window->showCore()->advance();
        // The show ticks every 100 ms.
        if (before / 100 != m_now / 100) {
            show()->tick();
            m_window->scrollTimer()->stop();
        }
    }
}

double TestShow::lineTopInView(const QString &text)
{
    const RVGraphicsTextItem *item = m_window->mainView()->prompterScene()->textItem();
    QTextDocument *document = item->document();
    const QTextCursor found = document->find(text);
    if (found.isNull())
        return -1e9;
    const QTextBlock block = found.block();
    const QTextLine line = block.layout()->lineForTextPosition(found.selectionStart() - block.position());
    const double y = document->documentLayout()->blockBoundingRect(block).top() + line.y();
    return m_window->mainView()->mapFromScene(item->mapToScene(QPointF(0, y))).y();
}

// Full screen, and the view's height settled at it.
void TestShow::waitForFullScreen()
{
    QTRY_VERIFY(m_window->isFullScreen());
    QTRY_COMPARE(m_window->height(), m_window->screen()->geometry().height());
    int height = -1;
    for (int i = 0; i < 20 && height != m_window->mainView()->viewport()->height(); ++i) {
        height = m_window->mainView()->viewport()->height();
        QTest::qWait(50);
    }
    m_fullHeight = height;
}

QImage TestShow::grabView(RVView *view)
{
    QWidget *window = view->window();
    return grabArea(window, QRect(view->viewport()->mapTo(window, QPoint(0, 0)), view->viewport()->size()));
}

QImage TestShow::grabArea(QWidget *window, const QRect &area)
{
    auto shot = [&] {
        return window->screen()
            ->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    QTest::qWait(200);
    QImage image = shot();
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(50);
        const QImage again = shot();
        if (again == image)
            break;
        image = again;
    }
    return image;
}

namespace {

// Light pixels in the rectangle: the script is white on black, the marks are white too.
int lightPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (qGray(image.pixel(x, y)) > 200)
                ++count;
        }
    }
    return count;
}

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 150 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

// Rows of area holding a pixel other than the background.
QList<int> inkRows(const QImage &image, const QRect &area, QRgb background)
{
    QList<int> rows;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (image.pixel(x, y) != background) {
                rows << y;
                break;
            }
        }
    }
    return rows;
}

QString plainScript(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("Line %1 of a plain script, long enough to read\n").arg(i);
    return text;
}

} // namespace

// --- the operator's figures -----------------------------------------------------------------

void TestShow::figures_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("unitsPerLine");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("speedSteps");

    QTest::addRow("english words at the start speed")
        << QStringLiteral("one two three four five six seven eight") << 60 << 8 << QStringLiteral("words/min")
        << 0;
    QTest::addRow("english words three levels faster")
        << QStringLiteral("one two three four five six seven eight") << 60 << 8 << QStringLiteral("words/min")
        << 3;
    QTest::addRow("chinese by characters")
        << QStringLiteral("大家好欢迎收看今天的节目") << 60 << 12 << QStringLiteral("characters/min") << 0;
    QTest::addRow("markup does not count") << QStringLiteral("<b>bold</b> and <i>plain</i> [roler_B]words")
                                           << 60 << 4 << QStringLiteral("words/min") << 0;
}

void TestShow::figures()
{
    QFETCH(QString, line);
    QFETCH(int, lines);
    QFETCH(int, unitsPerLine);
    QFETCH(QString, unit);
    QFETCH(int, speedSteps);

    QString text;
    for (int i = 0; i < lines; ++i)
        text += line + QLatin1Char('\n');
    open(text);
    for (int i = 0; i < speedSteps; ++i)
        sendKey(Qt::Key_Plus);

    const double pps = 1000.0 / (30 - speedSteps); // step 1.0 at interval 30 - steps
    QCOMPARE(show()->pixelsPerSecond(), pps);
    const RVGraphicsScene *scene = m_window->mainView()->prompterScene();
    const double textHeight = scene->contentHeight() - scene->topMargin();
    const int expected = int(std::lround(lines * unitsPerLine * pps * 60.0 / textHeight));
    QCOMPARE(show()->readingUnits().total(), lines * unitsPerLine);

    m_window->mainView()->setPosition(std::floor(m_window->mainView()->maximum() / 4));
    show()->tick();
    const QString info = show()->infoLabel()->text();
    QVERIFY2(info.contains(QStringLiteral("%1 %2").arg(expected).arg(unit)), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("25% read")), qPrintable(info));
    // The one time-left figure: whole seconds to the end, rounded up, as every screen shows it.
    const double left = (m_window->mainView()->maximum() - m_window->mainView()->position()) / pps;
    const QString timeLeft
        = QCoreApplication::translate("RVView", "; Remaining time:") + RVShowPlan::clockText(std::ceil(left));
    QVERIFY2(info.contains(timeLeft), qPrintable(info));
    QVERIFY2(info.startsWith(QCoreApplication::translate("RVView", "Current speed:")
                             + QString::number(30 + speedSteps)),
             qPrintable(info));
    QCOMPARE(m_window->mainView()->remainingSeconds(), int(std::ceil(left)));
    QVERIFY(show()->infoLabel()->isVisible());
}

// Light letters on a light page, where figures drawn over the script could not be read: the
// band is an opaque dark bar of its own under the view, and the line at the lead line and
// every line below it down to the view's bottom show in full, in full screen as in the window.
// The position bar beside them is dark too.
void TestShow::statusBandNeverCoversText()
{
    StyleConfig *style = StyleConfig::instance();
    const QColor page(250, 244, 214);
    const auto restore = qScopeGuard([style] {
        style->backgroundColor = Qt::black;
        style->applyBackground();
    });
    style->backgroundColor = page;
    style->applyBackground();
    open(plainScript(200)); // in the first role's colour, white
    RVView *view = m_window->mainView();
    QLabel *band = show()->infoLabel();
    sendKey(Qt::Key_Space);
    waitForFullScreen();
    sendKey(Qt::Key_Space);
    QCOMPARE(m_window->showCore()->mode(), RVShow::Mode::Paused);
    // Text from the top of the view to its bottom, through the lead line.
    view->setPosition(std::floor(view->maximum() / 2));

    for (const bool fullScreen : { true, false }) {
        const QString where = fullScreen ? QStringLiteral("full screen") : QStringLiteral("window");
        if (!fullScreen) {
            sendKey(Qt::Key_W);
            QTRY_VERIFY(m_window->isMaximized());
        }
        QTRY_VERIFY(band->isVisible());
        const int pixels = band->font().pixelSize();
        QVERIFY2(pixels >= 16 && pixels <= 28, qPrintable(QString::number(pixels)));
        QVERIFY(band->height() > pixels);
        const QRect viewport(view->viewport()->mapTo(m_window, QPoint(0, 0)), view->viewport()->size());
        const QRect bandArea(band->mapTo(m_window, QPoint(0, 0)), band->size());
        QVERIFY2(bandArea.top() > viewport.bottom(), qPrintable(where));
        QVERIFY(bandArea.left() <= viewport.left() && bandArea.right() >= viewport.right());

        const QRect both = viewport.united(bandArea);
        const QImage shot = grabArea(m_window, both);
        const QRect inShot = viewport.translated(-both.topLeft());
        const QRect bandInShot = bandArea.translated(-both.topLeft());
        // Script rows at the lead line and in the view's last rows.
        const QList<int> rows = inkRows(shot, inShot, page.rgb());
        const int lead = inShot.top() + view->leadLineY();
        auto rowsIn = [&rows](int from, int to) {
            return std::count_if(rows.cbegin(), rows.cend(), [&](int y) { return y >= from && y <= to; });
        };
        QVERIFY2(rowsIn(lead, lead + 80) > 10, qPrintable(where));
        QVERIFY2(rowsIn(inShot.bottom() - 100, inShot.bottom()) > 10, qPrintable(where));
        // The band: dark grey throughout with light figures on it, not a pixel of the page.
        int dark = 0;
        int light = 0;
        int coloured = 0;
        for (int y = bandInShot.top(); y <= bandInShot.bottom(); ++y) {
            for (int x = bandInShot.left(); x <= bandInShot.right(); ++x) {
                const QRgb pixel = shot.pixel(x, y);
                coloured
                    += qAbs(qRed(pixel) - qBlue(pixel)) >= 12 || qAbs(qGreen(pixel) - qBlue(pixel)) >= 12;
                dark += qGray(pixel) < 60;
                light += qGray(pixel) > 180;
            }
        }
        QVERIFY2(coloured == 0,
                 qPrintable(QStringLiteral("%1: %2 pixels of colour").arg(where).arg(coloured)));
        const int area = bandInShot.width() * bandInShot.height();
        QVERIFY2(dark > area * 7 / 10,
                 qPrintable(QStringLiteral("%1: %2 of %3").arg(where).arg(dark).arg(area)));
        QVERIFY2(light > 20 * pixels, qPrintable(QStringLiteral("%1: %2 light").arg(where).arg(light)));

        // No bright position bar beside the script.
        const QScrollBar *bar = m_window->form()->verticalScrollBar_roll;
        if (bar->isVisible()) {
            const QImage barShot = grabArea(m_window, QRect(bar->mapTo(m_window, QPoint(0, 0)), bar->size()));
            int bright = 0;
            for (int y = 0; y < barShot.height(); ++y) {
                for (int x = 0; x < barShot.width(); ++x)
                    bright += qGray(barShot.pixel(x, y)) > 110;
            }
            QVERIFY2(bright == 0, qPrintable(QStringLiteral("%1: %2 bright pixels").arg(where).arg(bright)));
        }
    }
}

// The presenter's glass shows the script alone: no figures (red or other), and no position bar.
void TestShow::presenterScreenIsClean()
{
    open(plainScript(60));
    RVSubView *glass = m_window->subScreenWindow();
    if (!glass->isVisible())
        QSKIP("needs the two-monitor test display");
    sendKey(Qt::Key_Space);
    waitForFullScreen();
    advance(1000, true);
    sendKey(Qt::Key_Space);
    QVERIFY(m_window->mainView()->position() > 0);

    for (const QScrollBar *bar : glass->findChildren<QScrollBar *>())
        QVERIFY2(!bar->isVisible(), qPrintable(bar->objectName()));
    RVView *presenter = m_window->subScreenView();
    QCOMPARE(presenter->width(), glass->width());
    // The status the operator's band shows is there, but not on the glass.
    QVERIFY(!presenter->statusText().isEmpty());

    const QImage shot = grabArea(glass, glass->rect());
    int red = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            red += isRed(shot.pixel(x, y));
    }
    QCOMPARE(red, 0);
    // Above the first line (just below the lead line), edges included: black glass only.
    const int firstLine = presenter->leadLineY() - int(m_window->mainView()->position());
    QVERIFY(firstLine > 100);
    const QRgb black = qRgb(0, 0, 0);
    QVERIFY(inkRows(shot, QRect(0, 0, shot.width(), firstLine - 10), black).isEmpty());
}

// --- pacing ---------------------------------------------------------------------------------

void TestShow::autoPace_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("lines");
    QTest::addRow("60 s, faster than the start speed") << 60 << 120;
    QTest::addRow("60 s, slower than the start speed") << 60 << 10;
    QTest::addRow("600 s") << 600 << 120;
}

void TestShow::autoPace()
{
    QFETCH(int, target);
    QFETCH(int, lines);
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("Line %1 of the paced script.\n").arg(i);
    open(text);

    show()->setTargetSeconds(target);
    show()->setAutoPace(true);
    sendKey(Qt::Key_Space);
    QVERIFY(m_window->mainView()->isRolling());
    QTRY_VERIFY(m_window->isFullScreen());
    const double distance = m_window->mainView()->maximum();
    QVERIFY(distance > 0);

    // Long enough for three times the target; the end stops the scroll. The speed holds steady
    // on the way, with no rush at the end, and the time left reads true.
    int early = 0;
    int late = 0;
    for (int i = 0; i < target * 30 && m_window->mainView()->isRolling()
         && m_window->mainView()->position() < m_window->mainView()->maximum();
         ++i) {
        advance(100, true);
        if (i == target * 3) { // 30 % of the target
            early = m_window->speedCounter();
            const double left = show()->secondsLeft();
            QVERIFY2(std::fabs(left - 0.7 * target) < 0.05 * target, qPrintable(QString::number(left)));
        }
        if (i == target * 9)
            late = m_window->speedCounter();
    }
    QVERIFY2(std::abs(late - early) <= 3, qPrintable(QStringLiteral("%1 then %2").arg(early).arg(late)));
    QCOMPARE(m_window->mainView()->position(), m_window->mainView()->maximum());
    const double ended = show()->elapsedSeconds();
    QVERIFY2(std::fabs(ended - target) <= 0.02 * target,
             qPrintable(QStringLiteral("ended after %1 s").arg(ended)));
    QVERIFY(show()->autoPace());
    QVERIFY(m_window->speedCounter() != 30);
}

void TestShow::speedKeyEndsAutoPace()
{
    open(rolesScript());
    show()->setTargetSeconds(30);
    show()->setAutoPace(true);
    sendKey(Qt::Key_Space);
    advance(3000, true);
    QVERIFY(show()->autoPace());
    const int paced = m_window->speedCounter();
    QVERIFY(paced > 30); // 30 s for the whole script needs more than the start speed
    QVERIFY(show()->infoLabel()->text().contains(QStringLiteral("auto pace")));

    sendKey(Qt::Key_Minus);
    QVERIFY(!show()->autoPace());
    QCOMPARE(m_window->speedCounter(), paced - 1);
    QVERIFY(!show()->action(RVCommand::AutoPace)->isChecked());
    advance(3000, true);
    QCOMPARE(m_window->speedCounter(), paced - 1); // the operator's speed stays

    sendKey(Qt::Key_A); // back on from its key
    QVERIFY(show()->autoPace());
    advance(1000, true);
    QVERIFY(m_window->speedCounter() != paced - 1);
    QWheelEvent wheel(QPointF(10, 10), m_window->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m_window, &wheel);
    QVERIFY(!show()->autoPace());
}

// A time of day as the target: the next time it comes, counted down by the show clock.
void TestShow::endTimeTarget()
{
    open(rolesScript());
    const QTime end = QTime::currentTime().addSecs(120);
    show()->setTargetEndTime(end);
    QVERIFY(std::fabs(show()->secondsToTarget() - 120) < 2);
    advance(10000, false);
    QVERIFY(std::fabs(show()->secondsToTarget() - 110) < 2);
    show()->tick();
    QVERIFY(show()->infoLabel()->text().contains(QStringLiteral("target ")
                                                 + end.toString(QStringLiteral("HH:mm"))));
    // One already past today is tomorrow's.
    show()->setTargetEndTime(QTime::currentTime().addSecs(-60));
    QVERIFY(show()->secondsToTarget() > 23 * 3600);
}

// --- speakers -------------------------------------------------------------------------------

void TestShow::speakerJumps_data()
{
    QTest::addColumn<int>("startPart"); // -1: at the very start
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("landsOn"); // empty: stays where it was

    // The lead line stands above the text's start: the first part is still to come.
    QTest::addRow("next from the start") << -1 << int(Qt::Key_N) << QStringLiteral("Line 0 of");
    // At the lead line as the text starts: the first part is being read, next is the second.
    QTest::addRow("next from the top, lead line not moved")
        << -2 << int(Qt::Key_N) << QStringLiteral("Line 10 of");
    QTest::addRow("next from the first part") << 0 << int(Qt::Key_N) << QStringLiteral("Line 10 of");
    QTest::addRow("next from the middle") << 5 << int(Qt::Key_N) << QStringLiteral("Line 60 of");
    QTest::addRow("next at the last part stays") << 11 << int(Qt::Key_N) << QString();
    QTest::addRow("previous from the middle") << 5 << int(Qt::Key_P) << QStringLiteral("Line 40 of");
    QTest::addRow("previous from the last part") << 11 << int(Qt::Key_P) << QStringLiteral("Line 100 of");
    QTest::addRow("previous at the first part stays") << 0 << int(Qt::Key_P) << QString();
}

void TestShow::speakerJumps()
{
    QFETCH(int, startPart);
    QFETCH(int, key);
    QFETCH(QString, landsOn);

    open(rolesScript());
    QCOMPARE(show()->parts().size(), 12);
    QCOMPARE(show()->parts().at(1).key, QStringLiteral("[roler_B]"));
    QVERIFY(show()->parts().at(1).firstWords.startsWith(QStringLiteral("Line 10 of")));
    // A lead line away from the text's start, so every part can reach it.
    if (startPart != -2) {
        for (int i = 0; i < 100; ++i)
            sendKey(Qt::Key_D);
    }
    const int lead = m_window->mainView()->leadLineY();

    if (startPart >= 0) {
        show()->jumpToPart(startPart);
        QCOMPARE(lineTopInView(QStringLiteral("Line %1 of").arg(startPart * 10)), double(lead));
    }
    const double before = m_window->mainView()->position();
    sendKey(key);
    if (landsOn.isEmpty()) {
        QCOMPARE(m_window->mainView()->position(), before);
    } else {
        QCOMPARE(lineTopInView(landsOn), double(lead));
    }
    // The menu entries do the same as the keys.
    if (!landsOn.isEmpty() && startPart >= 0) {
        show()->action(key == Qt::Key_N ? RVCommand::PreviousSpeaker : RVCommand::NextSpeaker)->trigger();
        QCOMPARE(m_window->mainView()->position(), before);
    }
}

void TestShow::speakerListJumps()
{
    QString text = rolesScript();
    // A marker in the middle of a line starts a part there.
    text += QStringLiteral("Closing words [roler_E]and the last speaker.\n");
    open(text);
    show()->showPanel();
    RVShowPanel *panel = show()->panel();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    panel->form()->tabWidget->setCurrentWidget(panel->form()->tab_speakers);
    QTreeWidget *tree = panel->form()->tw_speakers;
    QCOMPARE(tree->topLevelItemCount(), 5); // every role, [roler_D] without a part
    QCOMPARE(tree->findItems(QStringLiteral("[roler_D]"), Qt::MatchExactly).value(0)->childCount(), 0);
    QTreeWidgetItem *roleE = tree->findItems(QStringLiteral("[roler_E]"), Qt::MatchExactly).value(0);
    QVERIFY(roleE);
    QCOMPARE(roleE->childCount(), 1);
    QVERIFY(roleE->child(0)->text(1).startsWith(QStringLiteral("and the last speaker")));
    QTreeWidgetItem *roleB = tree->findItems(QStringLiteral("[roler_B]"), Qt::MatchExactly).value(0);
    QCOMPARE(roleB->childCount(), 4);

    for (int i = 0; i < 100; ++i)
        sendKey(Qt::Key_D);
    tree->scrollToItem(roleB->child(1));
    const QRect rect = tree->visualItemRect(roleB->child(1));
    QVERIFY(!rect.isEmpty());
    QSignalSpy clicked(tree, &QTreeWidget::itemClicked);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(lineTopInView(QStringLiteral("Line 40 of")), double(m_window->mainView()->leadLineY()));
}

// A new text from a peer, the editor or the settings is measured anew, even where its text item
// happens to take the old one's place in memory.
void TestShow::partsFollowNewText()
{
    open(rolesScript());
    QCOMPARE(show()->parts().size(), 12);
    m_window->setScriptText(QStringLiteral("Opening.\n[roler_D]Second speaker.\n[roler_E]Third speaker.\n"));
    QCOMPARE(show()->parts().size(), 3);
    QCOMPARE(show()->parts().at(1).key, QStringLiteral("[roler_D]"));
    QCOMPARE(show()->parts().at(2).firstWords, QStringLiteral("Third speaker."));
    QCOMPARE(show()->readingUnits().words, 5);
    for (int i = 0; i < 100; ++i)
        sendKey(Qt::Key_D);
    sendKey(Qt::Key_N);
    sendKey(Qt::Key_N);
    QCOMPARE(lineTopInView(QStringLiteral("Second speaker")), double(m_window->mainView()->leadLineY()));
}

// --- bookmarks ------------------------------------------------------------------------------

void TestShow::bookmarks()
{
    open(rolesScript());
    const double third = std::floor(m_window->mainView()->maximum() / 3);
    m_window->mainView()->setPosition(third);
    sendKey(Qt::Key_3, Qt::ControlModifier);
    QCOMPARE(m_window->mainView()->position(), third); // setting does not move
    m_window->mainView()->setPosition(100);
    sendKey(Qt::Key_7, Qt::ControlModifier);

    sendKey(Qt::Key_End);
    sendKey(Qt::Key_3);
    QCOMPARE(m_window->mainView()->position(), third);
    sendKey(Qt::Key_7);
    QCOMPARE(m_window->mainView()->position(), 100.0);
    sendKey(Qt::Key_5); // never set
    QCOMPARE(m_window->mainView()->position(), 100.0);

    // While scrolling too, and a new script forgets them.
    sendKey(Qt::Key_Space);
    sendKey(Qt::Key_3);
    QCOMPARE(m_window->mainView()->position(), third);
    sendKey(Qt::Key_Space);
    open(rolesScript());
    sendKey(Qt::Key_3);
    QCOMPARE(m_window->mainView()->position(), 0.0);
}

// --- countdown ------------------------------------------------------------------------------

void TestShow::countdown()
{
    open(rolesScript());
    show()->countdownAction()->setChecked(true);

    sendKey(Qt::Key_Space);
    QTRY_VERIFY(m_window->isFullScreen());
    QVERIFY(show()->countingDown());
    QVERIFY(!m_window->mainView()->isRolling());
    QCOMPARE(m_window->mainView()->showOverlay().countdown, 3);
    QCOMPARE(m_window->subScreenView()->showOverlay().countdown, 3);
    // Real events go on; the text waits for the count.
    QTest::qWait(300);
    QCOMPARE(m_window->mainView()->position(), 0.0);
    advance(1000, false);
    QCOMPARE(m_window->mainView()->showOverlay().countdown, 2);
    advance(1000, false);
    QCOMPARE(m_window->mainView()->showOverlay().countdown, 1);
    QCOMPARE(m_window->subScreenView()->showOverlay().countdown, 1);
    QVERIFY(!m_window->mainView()->isRolling());
    advance(1000, false);
    QVERIFY(!show()->countingDown());
    QVERIFY(m_window->mainView()->isRolling());
    QCOMPARE(m_window->mainView()->showOverlay().countdown, 0);
    QCOMPARE(show()->elapsedSeconds(), 0.0); // the show starts when the text moves

    // Paused and started again in the middle: no countdown.
    sendKey(Qt::Key_Space);
    m_window->mainView()->setPosition(500);
    sendKey(Qt::Key_Space);
    QVERIFY(m_window->mainView()->isRolling());
    QVERIFY(!show()->countingDown());

    // Space during the count stops it; Escape too.
    sendKey(Qt::Key_Escape);
    sendKey(Qt::Key_Space);
    QVERIFY(show()->countingDown());
    sendKey(Qt::Key_Space);
    QVERIFY(!show()->countingDown());
    QVERIFY(!m_window->mainView()->isRolling());
    advance(4000, false);
    QVERIFY(!m_window->mainView()->isRolling());
    sendKey(Qt::Key_Space);
    QVERIFY(show()->countingDown());
    sendKey(Qt::Key_Escape);
    QVERIFY(!show()->countingDown());
    QCOMPARE(m_window->mainView()->showOverlay().countdown, 0);
    advance(4000, false);
    QVERIFY(!m_window->mainView()->isRolling());

    // Switched off, Space starts at once.
    show()->countdownAction()->setChecked(false);
    sendKey(Qt::Key_Space);
    QVERIFY(m_window->mainView()->isRolling());
    QVERIFY(QSettings(StyleConfig::instance()->configPath, QSettings::IniFormat)
                .value(QStringLiteral("show/countdown"))
                .isValid());
}

void TestShow::countdownOnBothScreens()
{
    open(QStringLiteral("short\n"));
    QVERIFY(m_window->subScreenWindow()->isVisible());
    auto centre = [](RVView *view) {
        const QSize size = view->viewport()->size();
        return QRect(size.width() / 2 - 100, size.height() / 2 - 140, 200, 280);
    };
    // Nothing there before: the one short line sits below the middle.
    QCOMPARE(
        lightPixels(grabView(m_window->mainView()), centre(m_window->mainView()).adjusted(0, 0, 0, -160)), 0);
    show()->countdownAction()->setChecked(true);
    sendKey(Qt::Key_Space);
    waitForFullScreen();
    const QImage mainImage = grabView(m_window->mainView());
    const QImage subImage = grabView(m_window->subScreenView());
    QVERIFY(lightPixels(mainImage, centre(m_window->mainView()).adjusted(0, 0, 0, -160)) > 1000);
    QVERIFY(lightPixels(subImage, centre(m_window->subScreenView()).adjusted(0, 0, 0, -160)) > 1000);
    advance(3000, false);
    QVERIFY(m_window->mainView()->isRolling());
    sendKey(Qt::Key_Space);
    QCOMPARE(
        lightPixels(grabView(m_window->mainView()), centre(m_window->mainView()).adjusted(0, 0, 0, -160)), 0);
}

// --- the end of the script ------------------------------------------------------------------

void TestShow::runOut()
{
    m_window->mainView()->setClock(RVView::Clock()); // real time: the frame timer moves the text
    open(rolesScript());
    sendKey(Qt::Key_Space);
    QTRY_VERIFY(m_window->isFullScreen());
    sendKey(Qt::Key_Space);
    waitForFullScreen();
    const double rangeEnd = m_window->mainView()->maximum();
    const RVGraphicsScene *scene = m_window->mainView()->prompterScene();
    // Without run-out the last line stops at the bottom of the screen.
    QCOMPARE(rangeEnd, scene->contentHeight() - m_window->mainView()->viewport()->height());

    show()->runOutAction()->setChecked(true);
    const int lead = m_window->mainView()->leadLineY();
    // The script ends with a line end, as saved files do: the empty line after the last line of
    // text is not what reaches the lead line.
    const double textBottom = m_window->mainView()->textBottom();
    QVERIFY(textBottom < scene->textItem()->boundingRect().height() - 10);
    QCOMPARE(m_window->mainView()->maximum(), scene->topMargin() + textBottom - lead);
    // Scrolling into the end stops with the last line of text on the lead line.
    m_window->mainView()->setPosition(m_window->mainView()->maximum() - 40);
    sendKey(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->mainView()->isRolling(), 20000);
    QCOMPARE(m_window->mainView()->position(), m_window->mainView()->maximum());
    const RVGraphicsTextItem *item = scene->textItem();
    const double bottom = m_window->mainView()->mapFromScene(item->mapToScene(QPointF(0, textBottom))).y();
    QCOMPARE(bottom, double(lead));
    QVERIFY(lineTopInView(QStringLiteral("Line 119 of")) < lead);
    QVERIFY(lineTopInView(QStringLiteral("Line 119 of")) > lead - 200);
    QVERIFY(m_window->mainView()->showOverlay().endMark);
    QVERIFY(m_window->subScreenView()->showOverlay().endMark);

    // The end mark shows below the last line on both screens.
    const QImage mainImage = grabView(m_window->mainView());
    const QRect below(0, lead + 8, m_window->mainView()->viewport()->width(), 120);
    QVERIFY(lightPixels(mainImage, below) > 2000);
    show()->runOutAction()->setChecked(false);
    QCOMPARE(m_window->mainView()->maximum(), rangeEnd);
    QCOMPARE(m_window->mainView()->position(), rangeEnd); // moved back inside
    QVERIFY(!m_window->mainView()->showOverlay().endMark);

    // The lead line moving moves the end with it.
    show()->runOutAction()->setChecked(true);
    sendKey(Qt::Key_D);
    QCOMPARE(m_window->mainView()->maximum(), scene->topMargin() + textBottom - (lead - 1));
    QVERIFY(QSettings(StyleConfig::instance()->configPath, QSettings::IniFormat)
                .value(QStringLiteral("show/runOut"))
                .toBool());
}

// --- live changes ---------------------------------------------------------------------------

void TestShow::leaveFullScreenKeepsPlace()
{
    // The show's clock stands still: frames come, but the text moves only by what W does.
    open(rolesScript());
    sendKey(Qt::Key_Space);
    QTRY_VERIFY(m_window->isFullScreen());
    waitForFullScreen();
    const double place = 1234.5;
    m_window->mainView()->setPosition(place); // between pixels, as scrolling leaves it

    sendKey(Qt::Key_W);
    QTRY_VERIFY(m_window->isMaximized());
    QTRY_VERIFY(m_window->mainView()->viewport()->height() < m_fullHeight);
    QTest::qWait(200);
    QCOMPARE(m_window->mainView()->position(), place);
    QVERIFY(m_window->mainView()->isRolling());
    QVERIFY(m_window->form()->menuBar->isVisible());
    QVERIFY(m_window->form()->toolBar->isVisible());
    QVERIFY(!m_window->isEscapedFullScreen());

    // Scrolling goes on from there, in real time.
    m_window->showCore()->setClock(RVShow::Clock());
    QTRY_VERIFY(m_window->mainView()->position() > place);

    // The menu entry does it too; Escape still stops and rewinds.
    sendKey(Qt::Key_Space);
    sendKey(Qt::Key_Space);
    QTRY_VERIFY(m_window->isFullScreen());
    const double again = m_window->mainView()->position();
    sendKey(Qt::Key_Space);
    show()->action(RVCommand::LeaveFullScreen)->trigger();
    QTRY_VERIFY(m_window->isMaximized());
    QCOMPARE(m_window->mainView()->position(), again);
    sendKey(Qt::Key_Escape);
    QCOMPARE(m_window->mainView()->position(), 0.0);
}

void TestShow::liveSwitchesKeepPlace_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("action");
    QTest::addRow("main lead line") << int(Qt::Key_L) << QStringLiteral("actionMainLeadLine");
    QTest::addRow("presenter lead line") << int(Qt::Key_K) << QStringLiteral("actionSubLeader");
    QTest::addRow("main mirror") << int(Qt::Key_M) << QStringLiteral("actionMainMirror");
    QTest::addRow("presenter screen") << int(Qt::Key_S) << QStringLiteral("actionSubEnable");
}

void TestShow::liveSwitchesKeepPlace()
{
    QFETCH(int, key);
    QFETCH(QString, action);
    open(rolesScript());
    QAction *switched = m_window->findChild<QAction *>(action);
    QVERIFY(switched);
    sendKey(Qt::Key_Space);
    QTRY_VERIFY(m_window->isFullScreen());
    waitForFullScreen();
    const double place = 2345.25;
    m_window->mainView()->setPosition(place);
    m_window->scrollTimer()->stop();

    const bool before = switched->isChecked();
    sendKey(key);
    QCOMPARE(switched->isChecked(), !before);
    QCOMPARE(m_window->mainView()->position(), place);
    QVERIFY(m_window->mainView()->isRolling());
    sendKey(key);
    QCOMPARE(switched->isChecked(), before);
    QCOMPARE(m_window->mainView()->position(), place);
}

// --- keys -----------------------------------------------------------------------------------

void TestShow::clickerKeys()
{
    open(rolesScript());
    sendKey(Qt::Key_F5);
    QVERIFY(m_window->mainView()->isRolling());
    QTRY_VERIFY(m_window->isFullScreen());
    sendKey(Qt::Key_Period);
    QVERIFY(!m_window->mainView()->isRolling());
    const double place = m_window->mainView()->position();
    sendKey(Qt::Key_F5);
    QVERIFY(m_window->mainView()->isRolling());
    QCOMPARE(m_window->mainView()->position(), place); // play resumes, it does not rewind
    sendKey(Qt::Key_B);
    QVERIFY(!m_window->mainView()->isRolling());
    sendKey(Qt::Key_B); // pause stays pause
    QVERIFY(!m_window->mainView()->isRolling());
    // Page Down and Escape keep their meaning.
    m_window->mainView()->setPosition(0);
    sendKey(Qt::Key_PageDown);
    QCOMPARE(m_window->mainView()->position(), double(m_window->mainView()->height()));
    sendKey(Qt::Key_Escape);
    QCOMPARE(m_window->mainView()->position(), 0.0);
    QTRY_VERIFY(m_window->isMaximized());
}

void TestShow::remappedKey()
{
    open(rolesScript());
    show()->showPanel();
    RVShowPanel *panel = show()->panel();
    auto *edit = panel->findChild<QKeySequenceEdit *>(QStringLiteral("key_nextSpeaker"));
    QVERIFY(edit);
    QCOMPARE(edit->keySequence(), QKeySequence(Qt::Key_N));
    edit->setKeySequence(QKeySequence(Qt::Key_J));
    QTest::mouseClick(panel->form()->btn_saveKeys, Qt::LeftButton);
    QCOMPARE(panel->form()->lb_keysMessage->text(), QStringLiteral("Keys saved."));
    QVERIFY(show()->action(RVCommand::NextSpeaker)->text().endsWith(QStringLiteral("\tJ")));

    sendKey(Qt::Key_N);
    QCOMPARE(m_window->mainView()->position(), 0.0);
    sendKey(Qt::Key_J);
    QVERIFY(m_window->mainView()->position() > 0);
    const double part = m_window->mainView()->position();

    // Kept in config.ini in a section of its own; the style keys stay as they are.
    QSettings settings(StyleConfig::instance()->configPath, QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("showKeys/nextSpeaker")).toString(), QStringLiteral("J"));
    QCOMPARE(settings.value(QStringLiteral("style/fontSize")).toInt(), 72);
    QCOMPARE(settings.value(QStringLiteral("style/alignment")).toInt(), 1);

    // The next start uses it.
    cleanup();
    m_window = new RVMainWindow;
    m_window->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->initLanguage(2);
    open(rolesScript());
    sendKey(Qt::Key_J);
    QCOMPARE(m_window->mainView()->position(), part);
}

void TestShow::refusedKeys_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addRow("a prompter key") << QKeySequence(Qt::Key_Space);
    QTest::addRow("a prompter key with control") << QKeySequence(Qt::CTRL | Qt::Key_D);
    QTest::addRow("a menu shortcut") << QKeySequence(Qt::Key_F11);
    QTest::addRow("settings shortcut") << QKeySequence(Qt::CTRL | Qt::Key_Comma);
    QTest::addRow("a bookmark") << QKeySequence(Qt::CTRL | Qt::Key_4);
    QTest::addRow("another command's key") << QKeySequence(Qt::Key_P);
}

void TestShow::refusedKeys()
{
    QFETCH(QKeySequence, key);
    QVERIFY(!show()->setKeys(RVCommand::NextSpeaker, { key }));
    QCOMPARE(show()->keys(RVCommand::NextSpeaker), QList<QKeySequence> { QKeySequence(Qt::Key_N) });
    QVERIFY(!QSettings(StyleConfig::instance()->configPath, QSettings::IniFormat)
                 .contains(QStringLiteral("showKeys/nextSpeaker")));
    // Two commands may swap their keys in one go.
    QHash<int, QList<QKeySequence>> swapped;
    for (const RVCommand command : RVShowControl::remappable())
        swapped.insert(int(command), RVShowControl::defaultKeys(command));
    swapped[int(RVCommand::NextSpeaker)] = { QKeySequence(Qt::Key_P) };
    swapped[int(RVCommand::PreviousSpeaker)] = { QKeySequence(Qt::Key_N) };
    QCOMPARE(show()->setAllKeys(swapped), QString());
    QCOMPARE(show()->keys(RVCommand::NextSpeaker), QList<QKeySequence> { QKeySequence(Qt::Key_P) });
}

QTEST_MAIN(TestShow)
#include "tst_show.moc"
