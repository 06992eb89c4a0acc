// The prompter display: scene and text item, the scroll engine of RVView, the overlay and the
// sub-screen, on real windows of the two-monitor test display.

#include "modaldialogs.h"
#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvshow.h"
#include "rvsubview.h"
#include "rvtextdocument.h"
#include "rvview.h"
#include "rvviewportchoice.h"
#include "scriptdocument.h"
#include "standins.h"
#include "styleconfig.h"

#include <QAbstractTextDocumentLayout>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QKeyEvent>
#include <QMessageBox>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>
#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

QString scriptText(int lines)
{
    static const char *const markers[] = { "[roler_A]", "[roler_B]", "[roler_C]" };
    QString script;
    for (int i = 0; i < lines; ++i) {
        script += QLatin1String(markers[i % 3]);
        script += QStringLiteral("Line %1 of the script, with words enough to read\n").arg(i);
    }
    return script;
}

// Goes through ScriptDocument, so the views get the rich text that buildRichText() makes, not
// hand-written HTML. Tests that need another alignment, line height or font size set them in
// StyleConfig before they call this.
QString richText(int lines)
{
    ScriptDocument document;
    document.setText(scriptText(lines));
    return document.buildRichText();
}

// The channels are summed, so the limit is 300 out of 765. Pure red (255, 0, 0) sums to 255 and is
// not ink, while a role colour such as (60, 255, 60) sums to 375 and is. A colour that a test
// wants found by this needs some of the other channels too.
bool isInk(QRgb pixel)
{
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 300;
}

// One strong channel and two weak ones are asked for, so white or grey text does not count as red
// although its red channel is high. A role colour like (250, 60, 60) would count, so a test that
// expects no red at all must not show such text.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 150 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

// Used to find the lead line in grabs. Green role text such as (60, 250, 60) passes as well, so
// the lead line tests must not run with that colour set.
bool isGreen(QRgb pixel)
{
    return qGreen(pixel) > 150 && qRed(pixel) < 90 && qBlue(pixel) < 90;
}

// Scans row by row from the top and stops at the first ink pixel. The result is a row of the whole
// image, not counted from fromRow. -1 means no ink was found, also when fromRow lies beyond the
// last row; several tests use that to show that an area is empty.
int firstInkRow(const QImage &image, int fromRow)
{
    for (int y = fromRow; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isInk(image.pixel(x, y)))
                return y;
        }
    }
    return -1;
}

// Share of ink pixels of a or b (rows from..to of a, shifted by dx, dy in b) where only one
// of them has ink.
double inkMismatch(const QImage &a, const QImage &b, int from, int to, int dy = 0, int dx = 0)
{
    qint64 ink = 0;
    qint64 differ = 0;
    // Keeps both rows inside their images, as b is read at y + dy. With b 700 rows high and dy 400
    // the loop ends at row 300, which reads row 699 of b last.
    to = std::min({ to, a.height(), b.height() - dy });
    for (int y = from; y < to; ++y) {
        // The same for the columns: with dx = -4 the loop starts at x = 4, so that x + dx is 0,
        // and with dx = 4 it ends four columns before the right edge of b.
        for (int x = qMax(0, -dx); x < qMin(a.width(), b.width() - dx); ++x) {
            const bool inA = isInk(a.pixel(x, y));
            const bool inB = isInk(b.pixel(x + dx, y + dy));
            // The bools add as 0 or 1. Ink counts the pixels where either image has some, so a
            // large empty background does not water down the share.
            ink += inA || inB;
            differ += inA != inB;
        }
    }
    // Without ink in either image the result is the worst value, 1.0, not a perfect match. A view
    // that painted nothing therefore fails the tests that ask for a small mismatch.
    return ink ? double(differ) / double(ink) : 1.0;
}

// The same, at the best of a few pixels' horizontal shift: a view's frame makes its text a
// little wider than its viewport, which moves mirrored text by that much.
double mirroredMismatch(const QImage &a, const QImage &b, int from, int to)
{
    // Starts from the worst value and keeps the smallest of nine shifts, -4 to 4. Text that is
    // really different stays far from a match at each of these shifts, so the tolerance does not
    // hide a wrong picture.
    double best = 1.0;
    for (int dx = -4; dx <= 4; ++dx)
        best = qMin(best, inkMismatch(a, b, from, to, 0, dx));
    return best;
}

// Paints an item as a view does, exposing only `exposed` (item coordinates), into an image
// of that size on grey.
QImage paintExposed(QGraphicsItem *item, const QRectF &exposed)
{
    // The size is rounded to whole pixels while the exposed rectangle keeps its fraction, so a top
    // of 20007.5 puts the item half a pixel off the image grid.
    QImage image(exposed.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::gray);
    QPainter painter(&image);
    // The view has this hint set too, as viewStartsEmpty() checks. Both items of a comparison are
    // painted through here, so their glyph edges are smoothed alike and the images can be compared
    // pixel by pixel.
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintExposed(painter, item, exposed);
    return image;
}

// Pieces as the scene cuts them: in the application's font at the primary screen's resolution.
QStringList splitAsShown(const QString &html, qreal width, qreal limit)
{
    // Font and resolution decide how tall the text becomes and with it where the cuts fall, so
    // both are taken from the running application. A limit far above the text height, such as
    // 1e12, gives the markup back as one piece.
    return RVMarkup::splitMarkup(html, width, limit, QGuiApplication::font(),
                                 QGuiApplication::primaryScreen()->logicalDotsPerInchY());
}

// The current data row's script (six hundred lines, roles running over many lines) as rich
// text, and Qt's own item showing it; the role colours it sets go back when it goes.
struct SeamsFixture
{
    SeamsFixture();
    // Puts back the colours alone. Alignment, line height and font size, which the constructor
    // changes as well, are reset by cleanup() after the test.
    ~SeamsFixture() { StyleConfig::instance()->roleColors = roles; }

    // As a member with an initialiser it is filled before the constructor's body runs, so it holds
    // the colours from before the body changes them.
    const QMap<QString, QColor> roles = StyleConfig::instance()->roleColors;
    QString html;
    const qreal width = 1500;
    // The reference for the comparisons: one QGraphicsTextItem with the whole script in one
    // document. It is in no scene, as paintExposed() paints it directly.
    QGraphicsTextItem stock;
};

// QFETCH reads the row of the test that is running, so the fixture can be built only inside a test
// function whose data has all five of these columns. The style is set before the script is turned
// into rich text at the end.
SeamsFixture::SeamsFixture()
{
    QFETCH(int, alignment);
    QFETCH(int, lineHeight);
    QFETCH(int, fontSize);
    QFETCH(bool, blankLines);
    QFETCH(QString, head);
    StyleConfig *style = StyleConfig::instance();
    style->roleColors[QStringLiteral("[roler_A]")] = QColor(250, 60, 60);
    style->roleColors[QStringLiteral("[roler_B]")] = QColor(60, 250, 60);
    style->roleColors[QStringLiteral("[roler_C]")] = QColor(90, 90, 250);
    style->alignment = alignment;
    style->lineHeight = lineHeight;
    style->fontSize = fontSize;
    QString script = head;
    for (int i = 0; i < 600; ++i) {
        // A role runs over many lines, so that cuts fall inside its colour.
        if (i % 40 == 0)
            script += QStringLiteral("[roler_%1]").arg(QChar(u'A' + (i / 40) % 3));
        script += QStringLiteral("Line %1 of the script, long enough to wrap at times\n").arg(i);
        // Two more newlines leave two empty lines after each line of text, so a cut can fall next
        // to an empty line.
        if (blankLines)
            script += QStringLiteral("\n\n");
    }
    ScriptDocument document;
    document.setText(script);
    html = document.buildRichText();
    stock.setTextWidth(width);
    stock.setHtml(html);
}

} // namespace

// Qt Test calls the private slots in the order they are declared, once for each row where a _data
// function of the same name exists. initTestCase() runs once before them and cleanup() after each
// row, also after a failed one. StyleConfig and the statics of the text item are shared by the
// whole process, so what a test changes there must be put back, either in cleanup() or by the test
// itself.
class TestDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void viewStartsEmpty();
    void textItemIsReplaced();
    void mirroredItemKeepsItsPlace();
    void setRichTextShowsTheStart();
    void scrollEngine_data();
    void scrollEngine();
    void rollingForwardStopsAtMaximum();
    void rollingBackwardStopsAtZero();
    void remainingTimeEstimate();
    void speedLadder();
    void scrollBarCoupling();
    void leadLineBounds();
    void statusText_data();
    void statusText();
    void keysAndClicksAreAnnounced();

    void lookMatchesQtRendering_data();
    void lookMatchesQtRendering();
    void hostileMarkup_data();
    void hostileMarkup();
    void piecesLookLikeOneDocument_data();
    void piecesLookLikeOneDocument();
    // SeamsFixture fetches the same columns in both tests, so the rows are shared. A column added
    // for one of them appears in the other too.
    void blocksLookLikeOneParagraph_data() { piecesLookLikeOneDocument_data(); }
    void blocksLookLikeOneParagraph();
    void piecesKeepAllText_data();
    void piecesKeepAllText();
    void tallScriptReachesItsEnd_data();
    void tallScriptReachesItsEnd();

    void textPlacementOnScreen();
    void mirroredTextOnScreen();
    void leadLineOnScreen();
    void backgroundColour();
    void subScreen();
    void subScreenWarningOnOneMonitor();

private:
    // A shown view of the given size on the left monitor, waiting until it has painted.
    RVView *shownView(int width, int height);
    // With repaint set, the scene is first repainted through settle(). Pass false for a second
    // view of a scene that was just repainted through the first: the grab then shows what that
    // view got by itself.
    QImage grab(RVView *view, bool repaint = true);
    bool twoMonitors() const;
    void settle(RVView *view);

    // Holds the configuration file of the run and is removed with the test object.
    QTemporaryDir m_dir;
    // Top-level widgets to delete after the test. Child views are not listed, as their parent
    // deletes them. The QPointer turns null if a widget has already gone, so it is not deleted
    // twice.
    QList<QPointer<QWidget>> m_windows;
};

void TestDisplay::initTestCase()
{
    // Sends Qt's standard locations to test folders, and the line below puts the configuration
    // into the temporary folder, so that a run does not touch the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    StyleConfig::instance()->configPath = m_dir.filePath(QStringLiteral("config.ini"));
}

// Runs after a failed row too, where QVERIFY or QCOMPARE has left the test function early.
// Resetting shared state here and not at the end of a test keeps one failure from spreading to the
// next tests.
void TestDisplay::cleanup()
{
    for (const QPointer<QWidget> &window : std::as_const(m_windows))
        delete window.data();
    m_windows.clear();
    StyleConfig *style = StyleConfig::instance();
    // backgroundColour() hands the style a pointer to its view, and that view has just been
    // deleted above. Dropping the targets keeps the next applyBackground() from reaching it.
    style->setBackgroundTargets(nullptr, nullptr);
    style->backgroundColor = Qt::black;
    style->alignment = 1;
    style->lineHeight = 100;
    style->fontSize = 72;
    // A little under half of 8388607, the height below which tallScriptReachesItsEnd() wants each
    // piece to stay doubled: 2 x 4,000,000 is 8,000,000.
    RVGraphicsTextItem::pieceHeight = 4'000'000;
}

// Judges by the shape of the whole desktop, in integer division. Two 1920x1080 monitors side by
// side give 3840 / 1080 = 3, one of them gives 1920 / 1080 = 1. The check of the height comes
// first, so there is no division by zero.
bool TestDisplay::twoMonitors() const
{
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    return desktop.height() > 0 && desktop.width() / desktop.height() >= 2;
}

// The view has no parent; m_windows takes it over and cleanup() deletes it, so callers must not.
// The waits only warn, because QVERIFY returns without a value and cannot be used in a function
// that returns a pointer.
RVView *TestDisplay::shownView(int width, int height)
{
    auto *view = new RVView;
    m_windows.append(view);
    // Without a window frame the size asked for is the size of the window, which tests count on
    // when they compute with 600 pixels of height or 900 of width.
    view->setWindowFlag(Qt::FramelessWindowHint);
    // As the program does: the view's own background, in the style's colour.
    view->setBackgroundBrush(Qt::black);
    view->setGeometry(40, 40, width, height);
    view->show();
    if (!QTest::qWaitForWindowExposed(view))
        qWarning("view not exposed");
    // A window manager may apply the geometry later than the first exposure. Page steps, text
    // width and scroll range depend on the size, so the tests must not start before it is right.
    if (!QTest::qWaitFor([&] { return view->size() == QSize(width, height); }))
        qWarning("view not resized");
    return view;
}

// Asks for a repaint of the whole scene and runs the event loop until the viewport has had a paint
// event. The filter is installed before the update, so that this paint cannot be missed. If none
// comes in time, QTRY_VERIFY marks the test as failed and returns from here, but the calling test
// goes on.
void TestDisplay::settle(RVView *view)
{
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    view->scene()->update();
    QTRY_VERIFY(counter.count > 0);
    view->viewport()->removeEventFilter(&counter);
    // The frame reaches the X server after the paint event.
    QTest::qWait(150);
}

// Reads the pixels from the window on the screen, not from a render of the scene, so that whatever
// the view paints over the text is in the picture as well.
QImage TestDisplay::grab(RVView *view, bool repaint)
{
    if (repaint)
        settle(view);
    QWidget *window = view->window();
    // grabWindow() counts from the corner of the top-level window, while the viewport may lie
    // inside a frame or, for the sub-screen, inside another widget.
    const QPoint at = view->viewport()->mapTo(window, QPoint(0, 0));
    // Converting to RGB32 gives all grabs one pixel format, so comparing two of them compares
    // their colours.
    auto shot = [&] {
        return window->screen()
            ->grabWindow(window->winId(), at.x(), at.y(), view->viewport()->width(),
                         view->viewport()->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // A busy machine may be late with the frame: wait until two grabs agree.
    QImage image = shot();
    // At most 20 rounds with 50 ms of waiting each, so about a second. If the picture still
    // changes after that, the last grab is returned and the caller's own checks decide.
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(50);
        QImage again = shot();
        if (again == image)
            break;
        image = again;
    }
    return image;
}

void TestDisplay::viewStartsEmpty()
{
    // The OpenGL viewport as a hardware renderer gets it (the test display's is software).
    RVViewportChoice::setPreference(RVViewportChoice::Kind::OpenGL);
    // The preference must be set before the view is built, as the viewport is made in its
    // constructor. It goes back to Auto right after, before the first check that could leave the
    // function, so that later tests do not inherit OpenGL.
    RVView view;
    RVViewportChoice::setPreference(RVViewportChoice::Kind::Auto);
    auto *gl = qobject_cast<QOpenGLWidget *>(view.viewport());
    QVERIFY(gl);
    QCOMPARE(gl->format().samples(), 4);
    QCOMPARE(view.viewportUpdateMode(), QGraphicsView::NoViewportUpdate);
    QVERIFY(!(view.renderHints() & QPainter::Antialiasing));
    QVERIFY(view.renderHints() & QPainter::TextAntialiasing);
    QVERIFY(!(view.renderHints() & QPainter::SmoothPixmapTransform));
    QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!view.verticalScrollBar()->isEnabled());

    // Lead line and top margin both start at half the desktop's height, not the view's: 540 on a
    // desktop 1080 high. The text therefore begins at the lead line.
    const int half = QGuiApplication::primaryScreen()->virtualGeometry().height() / 2;
    QCOMPARE(view.position(), 0.0);
    QCOMPARE(view.maximum(), 0.0);
    QCOMPARE(view.remainingSeconds(), 0);
    QCOMPARE(view.step(), 1.0);
    QCOMPARE(view.interval(), 30);
    QCOMPARE(view.direction(), 0);
    QCOMPARE(view.leadLineY(), half);
    QVERIFY(!view.leadLineVisible());
    QVERIFY(!view.isRolling());
    QVERIFY(!view.mirror());
    QVERIFY(!view.canRoll());
    QCOMPARE(view.scene(), view.prompterScene());
    QCOMPARE(view.prompterScene()->topMargin(), half);
    QVERIFY(!view.prompterScene()->textItem());

    // Nothing to move yet: the fields change, nothing breaks.
    view.prompterScene()->setTextOffset(10);
    view.pageDown();
    view.end();
    QCOMPARE(view.position(), 0.0);
    // Position and maximum are both 0 here, so the view already stands at its end and a tick has
    // nothing to move.
    QCOMPARE(view.rollOnce(), false);
    QCOMPARE(view.remainingSeconds(), 0);
}

void TestDisplay::textItemIsReplaced()
{
    RVView view;
    RVGraphicsScene *scene = view.prompterScene();
    scene->setTextItem(richText(3), view.textWidth(), false);
    // The QPointer shows when the scene deletes the old item: it turns null by itself, which is
    // checked after the second text is set.
    QPointer<RVGraphicsTextItem> first = scene->textItem();
    QVERIFY(first);
    // setTextItem() only builds the item and lays it out; addTextItem() puts it into the scene. A
    // test that skips the second call has an item that can be measured but is not shown.
    QVERIFY(scene->items().isEmpty()); // not added yet
    scene->addTextItem();
    QCOMPARE(scene->items().size(), 1);

    scene->setTextItem(richText(5), 333, false);
    scene->addTextItem();
    QVERIFY(!first);
    QCOMPARE(scene->items().size(), 1);
    QCOMPARE(scene->items().first(), scene->textItem());
    QCOMPARE(scene->textItem()->textWidth(), 333.0);
    // The empty stretch above the text counts as content. With a top margin of 540 and 2000 pixels
    // of text the height is 2540.
    QCOMPARE(scene->contentHeight(), scene->topMargin() + scene->textItem()->boundingRect().height());

    scene->setTextOffset(100);
    // Scrolling moves the item, not the view: a larger offset lifts the text. At a margin of 540
    // an offset of 100 puts the item at y = 440.
    QCOMPARE(scene->textItem()->pos(), QPointF(0, scene->topMargin() - 100));

    // An empty rich text still gives an item, as high as an empty document.
    scene->setTextItem(QString(), view.textWidth(), false);
    QVERIFY(scene->textItem());
    QVERIFY(scene->textItem()->boundingRect().height() > 0);
    QCOMPARE(scene->contentHeight(), scene->topMargin() + scene->textItem()->boundingRect().height());

    // The view lays its text out at its own width.
    view.setRichText(richText(2));
    // The 333 given to the scene above does not last: setRichText() makes a new item with the
    // width of the view.
    QCOMPARE(scene->textItem()->textWidth(), double(view.width()));
}

// Mirroring must flip the text about its own middle. A plain scale by -1 would throw it to the
// left of x = 0, out of the scene, so the test checks that the bounds in the scene still start at
// (0, 0).
void TestDisplay::mirroredItemKeepsItsPlace()
{
    RVView view;
    RVGraphicsScene *scene = view.prompterScene();
    scene->setTextItem(richText(4), view.textWidth(), false);
    const QRectF plainBounds = scene->textItem()->boundingRect();
    QVERIFY(scene->textItem()->transform().isIdentity());

    scene->setTextItem(richText(4), view.textWidth(), true);
    RVGraphicsTextItem *item = scene->textItem();
    QCOMPARE(item->boundingRect(), plainBounds);
    QCOMPARE(item->pos(), QPointF(0, 0));
    const qreal w = plainBounds.width();
    // x turns into w - x and y stays. For an item 1000 wide the point (10, 25) lands on (990, 25).
    const QPointF mapped = item->sceneTransform().map(QPointF(10, 25));
    QCOMPARE(mapped.x(), w - 10);
    QCOMPARE(mapped.y(), 25.0);
    QCOMPARE(item->sceneBoundingRect(), QRectF(QPointF(0, 0), plainBounds.size()));
}

void TestDisplay::setRichTextShowsTheStart()
{
    RVView *view = shownView(900, 600);
    view->setRichText(richText(30));
    // Moves away from the start first, so that the 0 found below comes from the second
    // setRichText() and is not just the initial value.
    view->setPosition(300);
    QSignalSpy spy(view, &RVView::sig_rollChange);
    view->setRichText(richText(40));
    QCOMPARE(view->position(), 0.0);
    // The maximum is the whole content height, not less a view height: at the end the item stands
    // at topMargin - contentHeight, which is minus its own height, so the last line has just left
    // through the top edge.
    QCOMPARE(view->maximum(), view->prompterScene()->contentHeight());
    QVERIFY(!spy.isEmpty());
    QCOMPARE(spy.last().at(0).toReal(), 0.0);
    QCOMPARE(view->prompterScene()->textItem()->pos(), QPointF(0, view->prompterScene()->topMargin()));
    QCOMPARE(view->sceneRect(), QRectF(0, 0, 900, view->prompterScene()->contentHeight()));
}

// A page is one view height, 600 here: from 100 down to 700, from 650 up to 50. Page steps are
// clamped to the range, while setPosition() refuses a value outside it and stays put without a
// signal, as the last two rows show.
void TestDisplay::scrollEngine_data()
{
    // Positions are numbers, or "max" with an offset; the view is 600 pixels high.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("argument"); // for setPosition
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("emits");

    QTest::addRow("page down in the middle") << "pageDown"
                                             << "100"
                                             << ""
                                             << "700" << true;
    QTest::addRow("page down one view height before the end reaches maximum") << "pageDown"
                                                                              << "max-600"
                                                                              << ""
                                                                              << "max" << true;
    QTest::addRow("page down near the end is clamped") << "pageDown"
                                                       << "max-10"
                                                       << ""
                                                       << "max" << true;
    QTest::addRow("page up from the view height goes to 0") << "pageUp"
                                                            << "600"
                                                            << ""
                                                            << "0" << true;
    QTest::addRow("page up in the middle") << "pageUp"
                                           << "650"
                                           << ""
                                           << "50" << true;
    QTest::addRow("page up near the start is clamped") << "pageUp"
                                                       << "20"
                                                       << ""
                                                       << "0" << true;
    QTest::addRow("home") << "home"
                          << "700"
                          << ""
                          << "0" << true;
    QTest::addRow("end") << "end"
                         << "700"
                         << ""
                         << "max" << true;
    QTest::addRow("set position inside") << "setPosition"
                                         << "0"
                                         << "123.5"
                                         << "123.5" << true;
    QTest::addRow("set position at maximum") << "setPosition"
                                             << "0"
                                             << "max"
                                             << "max" << true;
    QTest::addRow("set position -1 is ignored") << "setPosition"
                                                << "40"
                                                << "-1"
                                                << "40" << false;
    QTest::addRow("set position beyond maximum is ignored") << "setPosition"
                                                            << "40"
                                                            << "max+1"
                                                            << "40" << false;
}

void TestDisplay::scrollEngine()
{
    QFETCH(QString, operation);
    QFETCH(QString, start);
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    QFETCH(bool, emits);

    RVView *view = shownView(800, 600);
    QCOMPARE(view->height(), 600);
    view->setRichText(richText(120));
    const double max = view->maximum();
    // The rows with plain numbers go up to 700, so a long script keeps them away from the end and
    // only the rows written with "max" meet the clamping.
    QVERIFY(max > 3000);
    auto resolve = [max](const QString &text) {
        return text.startsWith(QLatin1String("max")) ? max + text.mid(3).toDouble() : text.toDouble();
    };
    view->setPosition(resolve(start));
    QCOMPARE(view->position(), resolve(start));

    // Created after the move to the start position, so that only the signals of the operation
    // itself are counted.
    QSignalSpy spy(view, &RVView::sig_rollChange);
    if (operation == QLatin1String("pageDown"))
        view->pageDown();
    else if (operation == QLatin1String("pageUp"))
        view->pageUp();
    else if (operation == QLatin1String("home"))
        view->home();
    else if (operation == QLatin1String("end"))
        view->end();
    else
        view->setPosition(resolve(argument));

    const double want = resolve(expected);
    QCOMPARE(view->position(), want);
    // One signal for one move, not one for each inner step, and none where the call was ignored.
    QCOMPARE(spy.size(), emits ? 1 : 0);
    if (emits)
        QCOMPARE(spy.first().at(0).toReal(), want);
    RVGraphicsScene *scene = view->prompterScene();
    // The item must have moved along with the position; a changed number alone would leave the old
    // text on the screen.
    QCOMPARE(scene->textItem()->pos().y(), scene->topMargin() - want);
}

void TestDisplay::rollingForwardStopsAtMaximum()
{
    RVView *view = shownView(800, 600);
    view->setRichText(richText(20));
    const double max = view->maximum();
    // Three whole steps of 1.0 fit into 3.5, and half a step is left over. The fourth tick must
    // land on the maximum itself and still report a move; the fifth returns false and sends no
    // signal.
    view->setPosition(max - 3.5);
    QSignalSpy spy(view, &RVView::sig_rollChange);
    QList<double> positions;
    int ticks = 0;
    // The count of ticks is only there to end the loop if rollOnce() keeps returning true.
    while (view->rollOnce() && ticks < 10) {
        positions.append(view->position());
        ++ticks;
    }
    QCOMPARE(positions, (QList<double> { max - 2.5, max - 1.5, max - 0.5, max }));
    QCOMPARE(spy.size(), 4);
    QCOMPARE(spy.last().at(0).toReal(), max);
    QCOMPARE(view->position(), max);
    QCOMPARE(view->remainingSeconds(), 0);
    QVERIFY(!view->canRoll());
    QCOMPARE(view->rollOnce(), false);
}

void TestDisplay::rollingBackwardStopsAtZero()
{
    RVView *view = shownView(800, 600);
    view->setRichText(richText(40));
    view->setPosition(2.5);
    // Direction 1 runs towards the start, 0 towards the end. From 2.5 the ticks give 1.5, then
    // 0.5, and the last one is cut to 0.0 instead of -0.5.
    view->setDirection(1);
    QVERIFY(view->rollOnce());
    QCOMPARE(view->position(), 1.5);
    QVERIFY(view->rollOnce());
    QCOMPARE(view->position(), 0.5);
    QVERIFY(view->rollOnce());
    QCOMPARE(view->position(), 0.0);
    const int shown = view->remainingSeconds();
    QCOMPARE(view->rollOnce(), false);
    QCOMPARE(view->position(), 0.0);
    // The end of the backward run leaves the estimate as it was.
    QCOMPARE(view->remainingSeconds(), shown);
}

void TestDisplay::remainingTimeEstimate()
{
    RVView *view = shownView(800, 600);
    view->setRichText(richText(200));
    const double pps = view->pixelsPerSecond();
    // Rounds up to whole seconds. The 1e-9 takes away rounding noise: a quotient of 10.0000000001
    // stays 10 and does not become 11, while 10.2 still gives 11.
    auto expected = [view, pps] { return int(std::ceil((view->maximum() - view->position()) / pps - 1e-9)); };

    // The distance to the end at the level's speed, before anything moves and while it does.
    QVERIFY(!view->isRolling());
    QCOMPARE(view->remainingSeconds(), expected());
    QVERIFY(view->remainingSeconds() > 0);
    QVERIFY(view->rollOnce());
    QCOMPARE(view->remainingSeconds(), expected());

    // Going back, it is still the time to the end, not back to the top.
    view->setPosition(std::floor(view->maximum() / 4));
    view->setDirection(1);
    QCOMPARE(view->remainingSeconds(), expected());
    // At a quarter of the way three quarters are left to the end, which is more than the 0.7 asked
    // for. The time back to the top would be only a quarter and would fail here.
    QVERIFY(view->remainingSeconds() > int(0.7 * view->maximum() / pps));
    view->setDirection(0);

    // A fraction of a second before the end shows one second; only the end shows 0.
    view->setPosition(view->maximum() - 0.5 * pps);
    // Half a second is left, which rounds up to 1. Rounding down would show 0 while text is still
    // moving.
    QCOMPARE(view->remainingSeconds(), 1);
    view->end();
    QCOMPARE(view->remainingSeconds(), 0);
    QVERIFY(!view->rollOnce());
    QCOMPARE(view->remainingSeconds(), 0);
}

// Speed has two parts, the interval between ticks and the step of each tick. The slow levels
// change the interval from 50 down to 0 at a step of 1.0; above that the interval stays 0 and the
// step grows to 7.1. The limits of 1000 in the loops only end them if a bound is lost.
void TestDisplay::speedLadder()
{
    {
        RVView view;
        view.startRolling();
        int levels = 0;
        while (view.canSpeedDown() && levels < 1000) {
            view.speedDown();
            ++levels;
        }
        // From the starting interval of 30 to the slowest, 50, is 20 levels of one each, and the
        // step is not touched on the way.
        QCOMPARE(levels, 20);
        QCOMPARE(view.interval(), 50);
        QCOMPARE(view.step(), 1.0);
    }

    RVView view;
    int faster = 0;
    while (view.interval() > 0 && view.canSpeedUp()) {
        view.speedUp();
        ++faster;
    }
    // The first part of the way up: 30 levels bring the interval from 30 to 0, still at a step of
    // 1.0.
    QCOMPARE(faster, 30);
    QCOMPARE(view.step(), 1.0);

    view.startRolling();
    int steps = 0;
    while (view.canSpeedUp() && steps < 1000) {
        view.speedUp();
        ++steps;
        QCOMPARE(view.interval(), 0);
    }
    // The second part: 61 levels take the step from 1.0 to 7.1, which is 0.1 a level. That sum is
    // compared with a tolerance, as 0.1 has no exact binary form.
    QCOMPARE(steps, 61);
    QVERIFY(qAbs(view.step() - 7.1) < 1e-9);
    QVERIFY(!view.canSpeedUp());

    // Down again: the step comes back to exactly 1.0 before the interval grows.
    for (int i = 0; i < 61; ++i) {
        QVERIFY(view.canSpeedDown());
        view.speedDown();
        QCOMPARE(view.interval(), 0);
    }
    // Compared without a qAbs() tolerance of its own, unlike the top of the ladder: leftover
    // rounding from 61 steps down must not make the view believe it is still above 1.0, or the
    // next level would not reach the interval.
    QCOMPARE(view.step(), 1.0);
    view.speedDown();
    QCOMPARE(view.interval(), 1);
    QCOMPARE(view.step(), 1.0);

    // Reset means the slowest level, 50, not the 30 a new view starts with.
    view.resetSpeed();
    QCOMPARE(view.interval(), 50);
    QVERIFY(!view.canSpeedDown());
    QVERIFY(view.canSpeedUp());
    view.stopRolling();
    QVERIFY(!view.isRolling());
    QVERIFY(!view.verticalScrollBar()->isEnabled());
}

void TestDisplay::scrollBarCoupling()
{
    RVView *view = shownView(800, 600);
    view->setRichText(richText(60));
    // Lets the paints from showing the view and setting the text pass, before the counter below is
    // installed.
    settle(view);
    PaintCounter paints;
    view->viewport()->installEventFilter(&paints);
    QSignalSpy spy(view, &RVView::sig_rollChange);

    view->slot_rollValueChange(250);
    QCOMPARE(view->position(), 250.0);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.last().at(0).toReal(), 250.0);
    QCOMPARE(view->prompterScene()->textItem()->pos().y(), view->prompterScene()->topMargin() - 250.0);
    QTRY_VERIFY(paints.count > 0);

    // Out of range: nothing moves and nothing is announced; the place never leaves the text.
    view->slot_rollValueChange(-5);
    QCOMPARE(view->position(), 250.0);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(view->prompterScene()->textItem()->pos().y(), view->prompterScene()->topMargin() - 250.0);

    // While rolling the call is ignored entirely, repaint included.
    view->setPosition(100);
    // Setting the position may still cause a repaint. It has to be over before the count is set to
    // 0, or it would look like a paint caused by the ignored call.
    QTest::qWait(200);
    spy.clear();
    view->startRolling();
    QTest::qWait(100);
    paints.count = 0;
    view->slot_rollValueChange(400);
    QTest::qWait(200);
    QCOMPARE(view->position(), 100.0);
    QCOMPARE(spy.size(), 0);
    QCOMPARE(paints.count, 0);
    view->stopRolling();

    // A range change of the view's own scroll bar sets the maximum.
    view->slot_range(0, 777);
    QCOMPARE(view->maximum(), 777.0);
    view->resize(800, 500);
    // After a resize the maximum follows the scroll bar: the content height less the viewport's
    // height. That is smaller than what setRichText() sets, which is the full content height. With
    // 5540 pixels of content and a viewport 500 high it is 5040.
    QTRY_COMPARE(view->maximum(), double(view->verticalScrollBar()->maximum()));
    QCOMPARE(view->maximum(), qRound(view->prompterScene()->contentHeight()) - view->viewport()->height());
    view->viewport()->removeEventFilter(&paints);
}

// The line moves one pixel a call, between 0 and the view's height. It may stand below the view,
// because it starts at half the desktop, and moving down does nothing there, while moving up still
// works.
void TestDisplay::leadLineBounds()
{
    RVView *view = shownView(600, 400);
    const int start = view->leadLineY();
    QVERIFY(start > 400); // half the desktop, taller than this view
    view->leadLineDown();
    QCOMPARE(view->leadLineY(), start); // above the view's height: no further down
    view->leadLineUp();
    QCOMPARE(view->leadLineY(), start - 1);
    while (view->leadLineY() > 0)
        view->leadLineUp();
    view->leadLineUp();
    QCOMPARE(view->leadLineY(), 0);
    // More calls than the view has pixels, so the line must run into its lower bound, the height
    // of 400.
    for (int i = 0; i < 1000; ++i)
        view->leadLineDown();
    QCOMPARE(view->leadLineY(), 400);
    view->resize(600, 300);
    QTRY_COMPARE(view->height(), 300);
    // Shrinking the view does not pull the line up with it: it stays at 400 in a view now 300
    // high.
    QCOMPARE(view->leadLineY(), 400);
    view->setLeadLineVisible(true);
    QVERIFY(view->leadLineVisible());
}

// The number shown is the interval, so a slower speed reads higher: one level down from 30 is 31,
// and rolling backward puts a minus in front. Without text the remaining time is 0:00.
void TestDisplay::statusText_data()
{
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("faster");
    QTest::addColumn<QString>("expected");
    QTest::addRow("start speed") << false << 0 << "Current speed:30; Remaining time:0:00";
    QTest::addRow("backward speed keeps its sign") << true << -1 << "Current speed:-31; Remaining time:0:00";
}

void TestDisplay::statusText()
{
    QFETCH(bool, backward);
    QFETCH(int, faster);
    QFETCH(QString, expected);
    RVView view;
    if (backward)
        view.showCore()->reverse(RVShow::Source::Operator);
    // The sign of the column gives the direction of each step and its size the number of steps; -1
    // makes one call with -1.
    for (int i = 0; i < qAbs(faster); ++i)
        view.showCore()->stepSpeed(faster > 0 ? 1 : -1, RVShow::Source::Operator);
    QCOMPARE(view.statusText(), expected);
}

void TestDisplay::keysAndClicksAreAnnounced()
{
    RVView *view = shownView(600, 400);
    view->setRichText(richText(10));
    view->activateWindow();
    view->setFocus();
    // A scene gets its key events through the view, and the focus may arrive late, so the test
    // waits for it before it sends keys.
    QTRY_VERIFY(view->hasFocus());
    QList<int> keys;
    QList<Qt::MouseButton> clicks;
    connect(view->prompterScene(), &RVGraphicsScene::sig_keyPressed, this,
            [&keys](QKeyEvent *event) { keys << event->key(); });
    connect(view->prompterScene(), &RVGraphicsScene::sig_mousePressed, this,
            [&clicks](Qt::MouseButton button) { clicks << button; });
    // An ordinary scroll area moves its scroll bar on the Up key. The place is kept here to show
    // that the key was announced without moving the text.
    const double place = view->position();
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_Up);
    QCOMPARE(keys, (QList<int> { Qt::Key_Space, Qt::Key_Up }));
    // A key the prompter does not use does not reach the view's hidden scroll bar.
    QCOMPARE(view->position(), place);

    // Mouse events of a scroll area arrive at its viewport, so the clicks go there while the keys
    // go to the view. Of the three buttons only left and right are announced.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, QPoint(100, 100));
    QTest::mouseClick(view->viewport(), Qt::MiddleButton, {}, QPoint(100, 100));
    QCOMPARE(clicks, (QList<Qt::MouseButton> { Qt::LeftButton, Qt::RightButton }));
}

// The rows put the exposed area at the start, in the middle and at the end. Line height 60 makes
// lines overlap, so a line just outside the area can still reach into it and must not be left out.
void TestDisplay::lookMatchesQtRendering_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("lineHeight");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<int>("lines");
    QTest::addColumn<double>("top"); // the exposed area's top, as a share of the text height
    QTest::addRow("default style, mid-script") << 1 << 100 << 72 << 400 << 0.5;
    QTest::addRow("centred, loose lines") << 4 << 180 << 48 << 300 << 0.37;
    QTest::addRow("right aligned, tight lines overlap") << 2 << 60 << 60 << 300 << 0.61;
    QTest::addRow("small font, start of script") << 1 << 100 << 12 << 300 << 0.0;
    QTest::addRow("end of script") << 1 << 100 << 72 << 200 << 0.97;
}

void TestDisplay::lookMatchesQtRendering()
{
    QFETCH(int, alignment);
    QFETCH(int, lineHeight);
    QFETCH(int, fontSize);
    QFETCH(int, lines);
    QFETCH(double, top);
    StyleConfig *style = StyleConfig::instance();
    style->alignment = alignment;
    style->lineHeight = lineHeight;
    style->fontSize = fontSize;
    const QString html = richText(lines);

    // The same rich text drawn by Qt's own text item and by the prompter's, each given only an
    // exposed area as a view gives it, one that starts and ends inside lines.
    auto render = [&](QGraphicsTextItem *item) {
        item->setTextWidth(1500);
        item->setHtml(html);
        // The half pixel moves the area off the pixel grid and lets it begin inside a line. For
        // text 40000 high and a share of 0.5 the top is 20007.5.
        return paintExposed(item, QRectF(0, qRound(item->boundingRect().height() * top) + 7.5, 1500, 1000));
    };
    QGraphicsTextItem stock;
    RVGraphicsTextItem prompter;
    const QImage expected = render(&stock);
    const QImage actual = render(&prompter);
    // If the two layouts differ, this fails with two rectangles to read, before the images are
    // compared.
    QCOMPARE(prompter.boundingRect(), stock.boundingRect());
    QVERIFY(firstInkRow(expected, 0) >= 0 || top > 0.9);
    QCOMPARE(actual, expected);
}

// Each row holds markup and, where something could be loaded, the name under which the document
// would ask for it. An empty name skips the resource check in the test. All rows contain the word
// "visible", which must survive whatever is dropped around it.
void TestDisplay::hostileMarkup_data()
{
    QTest::addColumn<QString>("markup"); // %1: a readable PNG, %2: a readable style sheet
    QTest::addColumn<QString>("resource");
    QTest::addRow("image by path") << R"(<img src="%1">visible)"
                                   << "%1";
    QTest::addRow("image by file url") << R"(<img src="file://%1">visible)"
                                       << "file://%1";
    QTest::addRow("image relative to the working folder") << R"(<img src="red.png">visible)"
                                                          << "red.png";
    QTest::addRow("image of /dev/zero") << R"(<img src="/dev/zero">visible)"
                                        << "/dev/zero";
    QTest::addRow("huge image attributes") << R"(<img src="%1" width="100000000" height="100000000">visible)"
                                           << "%1";
    QTest::addRow("qrc image")
        << R"(<img src="qrc:/qt-project.org/styles/commonstyle/images/file-16.png">visible)"
        << "qrc:/qt-project.org/styles/commonstyle/images/file-16.png";
    QTest::addRow("data url image")
        << R"(<img src="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==">visible)"
        << "data:image/"
           "png;base64,"
           "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
    QTest::addRow("remote image") << R"(<img src="http://127.0.0.1:%3/x.png">visible)"
                                  << "http://127.0.0.1:%3/x.png";
    QTest::addRow("css background image") << R"x(<p style="background-image: url(%1)">visible</p>)x"
                                          << "%1";
    QTest::addRow("body background attribute") << R"(<body background="%1">visible</body>)"
                                               << "%1";
    QTest::addRow("linked style sheet")
        << R"(<html><head><link rel="stylesheet" href="%2"></head>visible</html>)"
        << "%2";
    QTest::addRow("imported style sheet") << R"x(<style>@import url(%2);</style>visible)x"
                                          << "%2";
    // Tags are opened and not closed, so the nesting is as deep as the count. Code that calls
    // itself once a level would run out of stack at 100000.
    QTest::addRow("deeply nested inline tags")
        << QString(QStringLiteral("<b>").repeated(100000) + u"visible"_s) << QString();
    QTest::addRow("deeply nested lists")
        << QString(QStringLiteral("<ul><li>").repeated(20000) + u"visible"_s) << QString();
    QTest::addRow("deeply nested tables")
        << QString(QStringLiteral("<table><tr><td>").repeated(40) + u"visible"_s) << QString();
    // The space after the bracket and the capitals are there so that a plain search for "<table"
    // does not find these tags.
    QTest::addRow("nested tables behind odd spelling")
        << QString(QStringLiteral("< TABLE border=1><tr><td>").repeated(40) + u"visible"_s) << QString();
    QTest::addRow("huge cell padding")
        << u"<table cellpadding=100000000><tr><td>visible</td></tr></table>"_s << QString();
    QTest::addRow("huge cell spacing")
        << u"<table cellspacing=100000000><tr><td>visible</td></tr></table>"_s << QString();
    QTest::addRow("huge padding of a cell")
        << R"(<table><tr><td style="padding:100000000px">visible</td></tr></table>)" << QString();
    // The closing tag stands inside an attribute value. Counting tags without regard to quotes
    // sees each <b> closed at once, while a parser that reads attributes finds 100000 levels.
    QTest::addRow("nesting hidden from a naive reader")
        << QString(QStringLiteral("<b title=\"</b>\">").repeated(100000) + u"visible"_s) << QString();
}

void TestDisplay::hostileMarkup()
{
    QFETCH(QString, markup);
    QFETCH(QString, resource);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("red.png"));
    // A real image that would load if it were asked for, so an empty result in the checks below
    // comes from the document and not from a missing file.
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(png));
    const QString css = dir.filePath(QStringLiteral("style.css"));
    {
        QFile file(css);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // If this sheet were applied, the text of a paragraph would be red and enormous, which the
        // height check at the end would see.
        file.write("p { color: red; font-size: 400pt; }");
    }
    QTcpServer remote;
    // Listens on a free local port. It accepts nothing; a connection that turns up shows that the
    // remote image was requested.
    QVERIFY(remote.listen(QHostAddress::LocalHost));
    // Uses replace() and not arg(), as arg() fills the lowest marker present: in a row with only
    // %2 the first value, the image path, would land where the style sheet belongs.
    auto fill = [&](QString text) {
        return text.replace(QLatin1String("%1"), png)
            .replace(QLatin1String("%2"), css)
            .replace(QLatin1String("%3"), QString::number(remote.serverPort()));
    };
    const QString html = fill(markup);
    const QString resourceName = fill(resource);
    const QString oldCurrent = QDir::currentPath();
    // Makes the relative name red.png point at the real image. The old folder is restored before
    // the checks, since the working folder belongs to the whole process.
    QDir::setCurrent(dir.path());

#ifdef Q_OS_LINUX
    // Non-blocking, so that reading with no events returns -1 at once instead of waiting. The
    // watch starts after both files are written, so the test's own access to them is not counted.
    const int watch = inotify_init1(IN_NONBLOCK);
    QVERIFY(watch >= 0);
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_OPEN | IN_ACCESS) >= 0);
#endif

    RVView *view = shownView(800, 600);
    view->setRichText(html);
    QImage image(800, 600, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        // Paints once straight into an image and then, through settle(), on the screen. Resources
        // may be asked for only when text is laid out or painted, so both have to happen before
        // the events are read.
        view->prompterScene()->render(&painter, QRectF(), QRectF(0, 0, 800, 600));
    }
    settle(view);
    QDir::setCurrent(oldCurrent);

#ifdef Q_OS_LINUX
    char buffer[4096];
    const ssize_t events = read(watch, buffer, sizeof buffer);
    close(watch);
    QCOMPARE(events, ssize_t(-1)); // nothing in the folder was opened or read
#endif
    QVERIFY(!remote.hasPendingConnections());
    // Gives a request that is still on its way 50 ms to arrive.
    QVERIFY(!remote.waitForNewConnection(50));

    RVGraphicsTextItem *item = view->prompterScene()->textItem();
    QVERIFY(item);
    QTextDocument *document = item->document();
    if (!resourceName.isEmpty()) {
        // Asks the document itself: it may answer with something empty, but not with an image, a
        // pixmap or the bytes of a file.
        const QVariant loaded = document->resource(QTextDocument::ImageResource, QUrl(resourceName));
        QVERIFY(loaded.userType() != QMetaType::QImage && loaded.userType() != QMetaType::QPixmap);
        QVERIFY(loaded.toByteArray().isEmpty());
    }
    QVERIFY(document->toPlainText().contains(QLatin1String("visible")));
    // Neither images nor style sheets blow the text up.
    QVERIFY(item->boundingRect().height() < 3 * RVTextDocument::maxImageSide);
}

void TestDisplay::piecesLookLikeOneDocument_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("lineHeight");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<bool>("blankLines");
    QTest::addColumn<QString>("head"); // markup at the start of the script
    QTest::addRow("default style") << 1 << 100 << 72 << false << QString();
    QTest::addRow("centred, loose lines") << 4 << 180 << 48 << false << QString();
    QTest::addRow("right aligned, tight lines") << 2 << 60 << 60 << false << QString();
    QTest::addRow("blank lines at the seams") << 1 << 100 << 72 << true << QString();
    // The style rule stands only at the start of the script, yet the text below each cut has to be
    // bold and italic too.
    QTest::addRow("style sheet in the script")
        << 1 << 100 << 72 << false
        << QStringLiteral("<style>span { font-weight: bold; font-style: italic }</style>");
}

// Text cut into stacked documents must show what one document shows, seams included: the
// same lines at the same places, no indent or margin repeated, colours going on.
void TestDisplay::piecesLookLikeOneDocument()
{
    SeamsFixture fixture;
    const QString &html = fixture.html;
    const qreal width = fixture.width;
    QGraphicsTextItem &stock = fixture.stock;
    const qreal height = stock.boundingRect().height();
    // An eighth of the full height gives enough pieces for the two seams looked at below, which is
    // checked next.
    const QStringList pieces = splitAsShown(html, width, height / 8);
    QVERIFY2(pieces.size() > 3, qPrintable(QString::number(pieces.size())));
    QCOMPARE(splitAsShown(html, width, 1e12), QStringList { html });
    RVGraphicsTextItem prompter;
    prompter.setPieces(pieces, width);
    QCOMPARE(prompter.pieceCount(), pieces.size());
    QCOMPARE(prompter.boundingRect(), stock.boundingRect());

    // Each cut is at a line break, which the piece above leaves out.
    QStringList shown;
    for (int i = 0; i < prompter.pieceCount(); ++i)
        shown.append(prompter.pieceDocument(i)->toPlainText());
    // toPlainText() writes a line break as a newline. Joining with one newline a seam gives back
    // exactly the breaks left out, so a break kept in a piece or a second one dropped would show.
    QCOMPARE(shown.join(QLatin1Char('\n')), stock.document()->toPlainText());

    auto render
        = [&](QGraphicsTextItem *item, qreal top) { return paintExposed(item, QRectF(0, top, width, 900)); };
    // Areas across the first seams, starting and ending inside lines.
    for (int i = 1; i < 3; ++i) {
        // The area is 900 high and begins 437.5 above the seam, so the seam runs through its
        // middle with several lines on either side.
        const qreal top = qRound(prompter.pieceTop(i)) - 437.5;
        const QImage expected = render(&stock, top);
        QVERIFY(firstInkRow(expected, 0) >= 0);
        const QImage actual = render(&prompter, top);
        QCOMPARE(actual, expected);
    }
}

// The script is one long paragraph, which the scene cuts into blocks at line breaks (a block
// shapes all of its text whenever a line of it is drawn). The blocks must show what the one
// paragraph shows: the same lines at the same places, seams included.
void TestDisplay::blocksLookLikeOneParagraph()
{
    SeamsFixture fixture;
    const QString &html = fixture.html;
    const qreal width = fixture.width;
    QGraphicsTextItem &stock = fixture.stock;
    QCOMPARE(stock.document()->blockCount(), 1);
    RVGraphicsScene scene;
    scene.setTextItem(html, width, false);
    RVGraphicsTextItem *prompter = scene.textItem();
    // One piece only, so a difference can come from the cutting into blocks and not from the
    // stacking of documents.
    QCOMPARE(prompter->pieceCount(), 1);
    QTextDocument *doc = prompter->document();
    QVERIFY2(doc->blockCount() > 4, qPrintable(QString::number(doc->blockCount())));
    // A block ends at a line break, so it may run past blockChars up to the next one. The 200
    // characters leave room for that; the lines of this script are shorter.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        QVERIFY(block.length() < RVGraphicsTextItem::blockChars + 200);
    // A break between blocks and a line break inside one both come out as a newline, so the plain
    // text must be the same although the structure differs.
    QCOMPARE(doc->toPlainText(), stock.document()->toPlainText());
    QCOMPARE(prompter->boundingRect(), stock.boundingRect());

    // Areas across the first seams, starting and ending inside lines.
    for (int i = 1; i < 3; ++i) {
        const QRectF block = doc->documentLayout()->blockBoundingRect(doc->findBlockByNumber(i));
        // As in the test of the pieces, the seam lies 437.5 below the top of the area, here taken
        // from the block's place in the layout.
        const QRectF area(0, qRound(block.top()) - 437.5, width, 900);
        const QImage expected = paintExposed(&stock, area);
        QVERIFY(firstInkRow(expected, 0) >= 0);
        QCOMPARE(paintExposed(prompter, area), expected);
    }
}

// None of the first three rows has a line break, so the splitter has to cut inside the text:
// between words, inside one endless word, and among characters that take two QChars each. The last
// row mixes line breaks with stretches that are still too tall.
void TestDisplay::piecesKeepAllText_data()
{
    QTest::addColumn<QString>("html");
    QString words;
    for (int i = 0; i < 20000; ++i)
        words += QStringLiteral("word&amp;%1 ").arg(i);
    QString solid(200000, QLatin1Char('x'));
    QString pairs;
    for (int i = 0; i < 100000; ++i)
        pairs += QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString head = QStringLiteral("<html><body><p><span style=\"color:#ff0000;\">");
    const QString tail = QStringLiteral("</span></p></body></html>");
    QTest::addRow("words and entities, no line break") << head + words + tail;
    QTest::addRow("one word, no space") << head + solid + tail;
    QTest::addRow("character pairs") << head + pairs + tail;
    QTest::addRow("line breaks between long stretches")
        << head + words + QStringLiteral("<br>") + solid + QStringLiteral("<br>") + words + tail;
}

// A stretch too tall to stay whole without a line break is cut in its text: nothing of it is
// lost or doubled, no entity or character pair is broken, and the colour goes on.
void TestDisplay::piecesKeepAllText()
{
    QFETCH(QString, html);
    const qreal width = 800;
    const QStringList pieces = splitAsShown(html, width, 400'000);
    QVERIFY2(pieces.size() > 3, qPrintable(QString::number(pieces.size())));
    RVTextDocument whole;
    whole.setPageSize(QSizeF(0, 0));
    whole.setHtml(html);
    QString joined;
    for (const QString &piece : pieces) {
        RVTextDocument part;
        part.setPageSize(QSizeF(0, 0));
        part.setHtml(piece);
        // Goes through every format range of every block in the piece. The colour is set once, at
        // the start of the markup, so a piece that did not open the span again would show another
        // colour here.
        for (QTextBlock block = part.begin(); block.isValid(); block = block.next()) {
            for (const QTextLayout::FormatRange &range : block.textFormats())
                QCOMPARE(range.format.foreground().color(), QColor(255, 0, 0));
        }
        joined += part.toPlainText();
    }
    QString expected = whole.toPlainText();
    // Line ends aside (a cut at a line break leaves it to one side), the same text.
    joined.remove(QLatin1Char('\n'));
    expected.remove(QLatin1Char('\n'));
    // The sizes are compared first, as two numbers tell at once whether text was lost or doubled.
    QCOMPARE(joined.size(), expected.size());
    QVERIFY(joined == expected);
}

// The number is padded to six digits, 7 becoming 000007, so all lines have the same length and
// take the same height. The height of the text then grows in step with the number of lines.
static QString numberedScript(int lines)
{
    // One marker only: its colour must last to the end.
    QString script = QStringLiteral("[roler_B]");
    for (int i = 0; i < lines; ++i)
        script += QStringLiteral("Line of spoken text number %1 goes here\n").arg(i, 6, 10, QLatin1Char('0'));
    return script;
}

void TestDisplay::tallScriptReachesItsEnd_data()
{
    QTest::addColumn<bool>("mirrored");
    QTest::addRow("plain") << false;
    QTest::addRow("mirrored") << true;
}

// Qt's layout of one document stops working (or never finishes) beyond about 8.4 million
// pixels; a script taller than that is shown whole, down to its last line.
void TestDisplay::tallScriptReachesItsEnd()
{
    QFETCH(bool, mirrored);
    if (!twoMonitors())
        QSKIP("needs the two-monitor test display");
    StyleConfig *style = StyleConfig::instance();
    const QMap<QString, QColor> roles = style->roleColors;
    // Runs however the function is left, a failed check included; cleanup() does not restore the
    // role colours.
    auto restoreRoles = qScopeGuard([&] { style->roleColors = roles; });
    style->roleColors[QStringLiteral("[roler_B]")] = QColor(60, 255, 60);
    RVView *view = shownView(1920, 1000);
    // Set before the text, since the item is built mirrored or plain when setRichText() makes it.
    view->setMirror(mirrored);
    const int topMargin = view->prompterScene()->topMargin();

    const int shortLines = 2000;
    const int longLines = 60000; // about 2.5 MB of script
    ScriptDocument document;
    document.setText(numberedScript(shortLines));
    view->setRichText(document.buildRichText());
    QCOMPARE(view->prompterScene()->textItem()->pieceCount(), 1);
    // The maximum is the content height, which is the top margin and the text; less the margin it
    // is the height of the text alone.
    const double shortHeight = view->maximum() - topMargin;

    document.setText(numberedScript(longLines));
    view->setRichText(document.buildRichText());
    RVGraphicsTextItem *item = view->prompterScene()->textItem();
    // The short script fits into one piece and the long one does not, so the comparison of their
    // heights also covers the joining of pieces.
    QVERIFY(item->pieceCount() > 1);
    const double longHeight = view->maximum() - topMargin;
    QVERIFY2(longHeight > 8388607, qPrintable(QString::number(longHeight)));
    QCOMPARE(view->prompterScene()->contentHeight(), view->maximum());
    // Every line the same height, so the heights go with the line counts.
    QVERIFY2(qAbs(longHeight / shortHeight - double(longLines) / shortLines) < 0.01,
             qPrintable(QString::number(longHeight / shortHeight)));
    // Half the limit leaves each piece well inside what one layout can do, not just under it.
    for (int i = 0; i < item->pieceCount(); ++i)
        QVERIFY(item->pieceDocument(i)->size().height() < 8388607 / 2);

    // The last line of text, where the layout puts it.
    const int last = item->pieceCount() - 1;
    QTextDocument *lastPiece = item->pieceDocument(last);
    const QTextBlock block = lastPiece->lastBlock();
    QTextLayout *layout = block.layout();
    int lineIndex = layout->lineCount() - 1;
    while (lineIndex > 0
           && block.text()
                  .mid(layout->lineAt(lineIndex).textStart(), layout->lineAt(lineIndex).textLength())
                  .trimmed()
                  .isEmpty())
        --lineIndex;
    const QTextLine line = layout->lineAt(lineIndex);
    const QString lastText = block.text().mid(line.textStart(), line.textLength());
    // Adds up three offsets: the piece in the item, the block in its document and the line in its
    // block.
    const qreal lastY = item->pieceTop(last) + layout->position().y() + line.y();
    const QString lastNumber = QStringLiteral("%1").arg(longLines - 1, 6, 10, QLatin1Char('0'));
    // Numbering starts at 0, so the last of 60000 lines is 059999.
    QVERIFY(lastPiece->toPlainText().trimmed().endsWith(lastNumber + QStringLiteral(" goes here")));
    QVERIFY2(lastText.contains(QStringLiteral("goes here")), qPrintable(lastText));

    // Scrolled so that the last line stands 400 pixels down the view.
    const int lineTop = 400;
    // The item stands at topMargin - position. With a margin of 540 and the line at 12,000,000 the
    // position is 12,000,140, the item's top is at -11,999,600, and the line comes out at 400.
    view->setPosition(topMargin + lastY - lineTop);
    const QImage image = grab(view);
    QVERIFY(firstInkRow(image.copy(0, lineTop, 1920, qCeil(line.height())), 0) >= 0);
    // Nothing after it: the script ends there.
    QCOMPARE(firstInkRow(image.copy(0, lineTop + qCeil(line.height()) + 4, 1920, 500), 0), -1);
    // In the colour its marker set, far above the cut.
    int green = 0;
    int other = 0;
    for (int y = lineTop; y < lineTop + line.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (!isInk(pixel))
                continue;
            // Looser than isGreen(), with 120 for the weak channels in place of 90, to take in
            // more of the smoothed glyph edges.
            if (qGreen(pixel) > 150 && qRed(pixel) < 120 && qBlue(pixel) < 120)
                ++green;
            else
                ++other;
        }
    }
    // Some edge pixels may miss the limits, so green has to outnumber the others by more than ten
    // to one instead of being the only colour.
    QVERIFY2(green > 500 && other < green / 10, qPrintable(QStringLiteral("%1 %2").arg(green).arg(other)));
}

void TestDisplay::textPlacementOnScreen()
{
    if (!twoMonitors())
        QSKIP("needs the two-monitor test display");
    RVView *view = shownView(1000, 700);
    view->setRichText(richText(60));
    const int topMargin = view->prompterScene()->topMargin();
    const QImage atStart = grab(view);
    const int first = firstInkRow(atStart, 25);
    // The first glyphs start a little below the top of their line, so up to 100 pixels below the
    // margin are allowed.
    QVERIFY2(first >= topMargin && first < topMargin + 100, qPrintable(QString::number(first)));
    QCOMPARE(firstInkRow(atStart.copy(0, 25, 1000, topMargin - 25), 0), -1); // nothing above the text

    view->setPosition(400);
    const QImage moved = grab(view);
    // The same text, 400 pixels higher.
    QCOMPARE(firstInkRow(moved, 25), first - 400);
    // Row y of the moved picture matches row y + 400 of the first one. With 700 rows only the
    // first 300 have a partner.
    const int rows = moved.height() - 400;
    QVERIFY(inkMismatch(moved, atStart, first - 400, rows, 400) < 0.02);
    // The same comparison 40 pixels off must fail clearly. It shows that the small mismatch above
    // means something for this text.
    QVERIFY(inkMismatch(moved, atStart, first - 400, rows, 440) > 0.3); // a wrong place is seen
}

void TestDisplay::mirroredTextOnScreen()
{
    if (!twoMonitors())
        QSKIP("needs the two-monitor test display");
    RVView *view = shownView(1000, 700);
    view->setRichText(richText(30));
    view->setPosition(300);
    const QImage plain = grab(view);
    view->setMirror(true);
    // The text is set again after setMirror(), so that a new item is built mirrored. That also
    // returns to the start, so the position has to be set once more before the grabs can match.
    view->setRichText(richText(30));
    view->setPosition(300);
    const QImage mirrored = grab(view);
    const QImage flipped = plain.mirrored(true, false);
    QVERIFY(firstInkRow(plain, 25) >= 0);
    QVERIFY(mirroredMismatch(mirrored, flipped, 25, mirrored.height()) < 0.05);
    // Mirrored text must also differ from the plain picture; a mirror that did nothing would fail
    // here.
    QVERIFY(inkMismatch(mirrored, plain, 25, mirrored.height()) > 0.3);
}

void TestDisplay::leadLineOnScreen()
{
    if (!twoMonitors())
        QSKIP("needs the two-monitor test display");
    RVView *view = shownView(1000, 700);
    view->showCore()->reverse(RVShow::Source::Operator);
    view->showCore()->stepSpeed(-1, RVShow::Source::Operator);
    view->setRichText(richText(30));
    view->setPosition(200);
    const QImage without = grab(view);
    // The line is hidden by default, and no green may stand at its place. Otherwise the count
    // further down could be reached without it.
    for (int x = 0; x < 1000; x += 50)
        QVERIFY(!isGreen(without.pixel(x, view->leadLineY())));

    view->setLeadLineVisible(true);
    // One pixel a call: 140 steps from 540 give 400, which takes a desktop 1080 high.
    for (int i = 0; i < 140; ++i)
        view->leadLineUp(); // from 540 to 400
    QCOMPARE(view->leadLineY(), 400);
    const QImage with = grab(view);
    int green = 0;
    // A line drawn at y = 400 may fall on the pixel row above or below that edge, so either row
    // counts.
    for (int x = 0; x < with.width(); ++x)
        green += isGreen(with.pixel(x, 400)) || isGreen(with.pixel(x, 399));
    QVERIFY2(green > with.width() - 5, qPrintable(QString::number(green)));
    for (int x = 0; x < with.width(); x += 10) {
        // Rows 395 and 404 must be free of green, so the line is thin and covers no more than the
        // rows between them.
        QVERIFY(!isGreen(with.pixel(x, 395)));
        QVERIFY(!isGreen(with.pixel(x, 404)));
    }

    // Nothing else over the script: the status is the operator's band, beside the view.
    int red = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x)
            red += isRed(with.pixel(x, y));
    }
    QCOMPARE(red, 0);
}

void TestDisplay::backgroundColour()
{
    if (!twoMonitors())
        QSKIP("needs the two-monitor test display");
    RVView *view = shownView(800, 600);
    view->setRichText(richText(20));
    StyleConfig *style = StyleConfig::instance();
    style->setBackgroundTargets(view, nullptr);
    style->backgroundColor = QColor(20, 60, 200);
    style->applyBackground();
    const QImage image = grab(view);
    // Above the text (which starts half a desktop down) only the background shows.
    for (int y = 40; y < 500; y += 23) {
        for (int x = 0; x < 800; x += 37)
            QCOMPARE(QColor(image.pixel(x, y)), QColor(20, 60, 200));
    }
}

void TestDisplay::subScreen()
{
    if (!twoMonitors())
        QSKIP("needs the two-monitor test display");
    auto *sub = new RVSubView;
    m_windows.append(sub);
    // The view is a child of the sub-screen window, so it is deleted with it and only the window
    // goes into m_windows.
    auto *subView = new RVView(sub);
    subView->setBackgroundBrush(Qt::black);
    subView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    subView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sub->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    sub->addView(subView);
    sub->hide();
    QCOMPARE(sub->objectName(), QStringLiteral("RVSubView"));
    // The bar follows the place but never shows on the glass.
    QVERIFY(sub->scrollBar());
    QCOMPARE(sub->scrollBar()->orientation(), Qt::Vertical);
    QVERIFY(!sub->scrollBar()->isEnabled());
    QVERIFY(!sub->scrollBar()->isVisibleTo(sub));

    RVView *mainView = shownView(1000, 800);
    QWidget parent;
    QVERIFY(sub->switchOn(subView, mainView, &parent));
    QVERIFY(sub->isVisible());
    QTRY_COMPARE(sub->geometry(), QRect(1920, 0, 1920, 1080));
    QCOMPARE(sub->screen()->geometry(), QRect(1920, 0, 1920, 1080));
    QCOMPARE(subView->scene(), mainView->scene());
    // Both views show the same scene, so the sub-screen cannot mirror the item without mirroring
    // the main view too. It turns its own view transform round instead.
    QCOMPARE(subView->transform().m11(), -1.0);
    QVERIFY(QTest::qWaitForWindowExposed(sub));
    QVERIFY(!sub->scrollBar()->isVisible());
    QCOMPARE(subView->width(), sub->width());

    // Both screens show one text, the presenter's mirrored; same widths make them comparable.
    const int width = subView->viewport()->width();
    // The text wraps to the width, so both viewports must be equally wide. The difference between
    // view and viewport is added: if the frame took 2 pixels a side, a viewport of 1916 would need
    // a view of 1920.
    mainView->resize(width + mainView->width() - mainView->viewport()->width(), 800);
    QTRY_COMPARE(mainView->viewport()->width(), width);
    mainView->setRichText(richText(40));
    mainView->setPosition(350);
    // Only the main view is settled; both grabs then go without a repaint of their own. The
    // sub-screen must have followed the main view by itself.
    settle(mainView);
    const QImage onMain = grab(mainView, false);
    const QImage onSub = grab(subView, false);
    QVERIFY(firstInkRow(onMain, 25) >= 0);
    QVERIFY(mirroredMismatch(onSub, onMain.mirrored(true, false), 25, 800) < 0.05);
    // No figures on the presenter's screen.
    int red = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < width; ++x)
            red += isRed(onSub.pixel(x, y));
    }
    QCOMPARE(red, 0);

    // The presenter's lead line is its own and runs across the whole width.
    subView->setLeadLineVisible(true);
    mainView->updateScene();
    // The order of the two grabs matters: the first repaints the scene, and the second shows what
    // that brought to the sub-screen.
    const QImage withLine = grab(mainView) /* repaints the shared scene */, subLine = grab(subView, false);
    int green = 0;
    for (int x = 0; x < width; ++x)
        green += isGreen(subLine.pixel(x, subView->leadLineY()))
            || isGreen(subLine.pixel(x, subView->leadLineY() - 1));
    QVERIFY(green > width - 5);
    // The main view's own line is hidden, so its rows around 540 must stay free of the green that
    // the presenter sees.
    for (int x = 0; x < width; x += 10)
        QVERIFY(!isGreen(withLine.pixel(x, 540)) && !isGreen(withLine.pixel(x, 539)));

    // Off and on again: the lead line stays, the window comes back on the right monitor.
    sub->switchOff();
    QVERIFY(!sub->isVisible());
    // Switching off a window that is already hidden must be harmless, and it must not keep the
    // next switchOn() from working.
    sub->switchOff();
    QVERIFY(sub->switchOn(subView, mainView, &parent));
    QTRY_COMPARE(sub->geometry(), QRect(1920, 0, 1920, 1080));
    QVERIFY(subView->leadLineVisible());
    // Switched on for the first time over a long script, the presenter sees the operator's
    // place, not the middle of the script.
    sub->switchOff();
    // This window is made after the main view was scrolled to 350, so its view has not seen any of
    // the moves that led there.
    auto *late = new RVSubView;
    m_windows.append(late);
    auto *lateView = new RVView(late);
    lateView->setBackgroundBrush(Qt::black);
    late->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    late->addView(lateView);
    QVERIFY(late->switchOn(lateView, mainView, &parent));
    QVERIFY(QTest::qWaitForWindowExposed(late));
    QTRY_COMPARE(late->geometry(), QRect(1920, 0, 1920, 1080));
    settle(mainView);
    QVERIFY(mirroredMismatch(grab(lateView, false), onMain.mirrored(true, false), 25, 800) < 0.05);
    late->switchOff();
    QVERIFY(sub->switchOn(subView, mainView, &parent));
    QVERIFY(QTest::qWaitForWindowExposed(sub));

    // With the main mirror on, the presenter reads the text the right way round.
    mainView->setMirror(true);
    // The item itself is now mirrored, and the transform of the sub-screen turns it round again.
    // Two flips cancel, so the grab is compared with the first, plain picture and not with its
    // mirror image.
    mainView->setRichText(richText(40));
    mainView->setPosition(350);
    settle(mainView);
    const QImage subAgain = grab(subView, false);
    // Stops at row 530, above the presenter's lead line at 540. The line is still on, and the
    // older picture does not have it.
    QVERIFY(mirroredMismatch(subAgain, onMain, 25, 530) < 0.05);
}

void TestDisplay::subScreenWarningOnOneMonitor()
{
    if (twoMonitors()) {
        const QByteArray single = qgetenv("ROLVANE_SINGLE_DISPLAY");
        if (single.isEmpty())
            QSKIP("ROLVANE_SINGLE_DISPLAY names no one-monitor display");
        // The desktop is fixed for the process: ask a copy of this test on the other display.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(single));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // Naming the function as an argument makes the copy run this test alone. On a one-monitor
        // display it goes past this branch to the checks below.
        child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("subScreenWarningOnOneMonitor") });
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // A Qt Test program returns the number of failed checks, so 0 means the copy passed. Its
        // output goes to this process's own, where a failure can be read.
        QCOMPARE(child.exitCode(), 0);
        return;
    }

    auto *sub = new RVSubView;
    m_windows.append(sub);
    auto *subView = new RVView(sub);
    sub->addView(subView);
    sub->hide();
    RVView mainView;
    QWidget parent;
    parent.show();

    QString title;
    QString text;
    QWidget *boxParent = nullptr;
    QMessageBox::StandardButtons buttons;
    // Has to exist before switchOn() is called: the message box blocks there until it is answered.
    // The callback copies what the checks need while the box is still there and then presses OK,
    // which lets switchOn() return.
    WhenShown<QMessageBox> answer([&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        boxParent = box->parentWidget();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    const bool on = sub->switchOn(subView, &mainView, &parent);
    QVERIFY(answer.seen());
    QVERIFY(!on);
    QCOMPARE(title, QStringLiteral("warning"));
    QCOMPARE(text, QStringLiteral("sub-screen not open!"));
    QCOMPARE(boxParent, &parent);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!sub->isVisible());
    // A refused switch must leave the sub-screen as it was, without attaching it to the main
    // view's scene.
    QVERIFY(subView->scene() != mainView.scene());
}

QTEST_MAIN(TestDisplay)
#include "tst_display.moc"
