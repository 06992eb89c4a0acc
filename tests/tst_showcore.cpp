// The show core on its own: no display, no window, a clock the test moves by hand. Each row
// of the show table is a short run of inputs given to a fresh show, then the state it must
// be in.

#include "rvcommand.h"
#include "rvshow.h"

#include <QHash>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <optional>
#include <utility>

using Mode = RVShow::Mode;
using Source = RVShow::Source;
using C = RVCommand;

namespace {

// The view is 1000 px high with the lead line at 540, the text's top 540 px down at place 0
// and its last line 2960 px below its top: the end lies at 2540 without run-out (the text's
// bottom at the view's bottom) and at 2960 with it.
constexpr double topMargin = 540;
// Measured from the text's own top, not from the document's, so topMargin must be added to get a
// document y: the last line ends at 540 + 2960 = 3500.
constexpr double textBottom = 2960;
constexpr double viewHeight = 1000;
// Follows from the values above and the 40 px bottom margin in extentFor(): 540 + 2960 + 40 - 1000
// = 2540. Written out as a number, so a change to any of them must be made here too.
constexpr double endPlace = 2540;
// The last line's document y less the lead line's y in the view: 540 + 2960 - 540 = 2960. The
// bottom margin plays no part here, unlike in endPlace.
constexpr double runOutEnd = 2960;
// The start level: one pixel every 30 ms.
constexpr double pps30 = 1000.0 / 30;
// One level up takes one millisecond off the time per pixel: 29 ms, or about 34.5 px/s.
constexpr double pps31 = 1000.0 / 29;

// Only the text's bottom varies between rows; the margins and the view's height stay fixed. The
// end without run-out therefore moves pixel for pixel with the bottom: 3960 instead of 2960 puts
// it at 3540 instead of 2540.
RVShow::Extent extentFor(double bottom)
{
    RVShow::Extent extent;
    extent.topMargin = topMargin;
    extent.textBottom = bottom;
    extent.contentHeight = topMargin + bottom + 40; // the document's bottom margin
    extent.rangeEnd = extent.contentHeight - viewHeight;
    extent.pageHeight = viewHeight;
    return extent;
}

// One input to the show, kept as plain data so that a table row can hold a list of them and
// Bench::apply() can replay it later. The kind decides which of the other fields are read; the
// rest keep their defaults and are ignored.
struct Step
{
    enum Kind {
        Command,
        Frames,
        Extent,
        OpenScript,
        ReplaceScript,
        SetPlace,
        RunOut,
        Countdown,
        Target,
        AutoPace,
        Follow,
        FollowTarget,
        Parts,
        LeadLine,
    };
    Kind kind = Command;
    // Count is the table's size, not a command, so it marks a step that carries none.
    RVCommand command = RVCommand::Count;
    Source source = Source::Operator;
    // Holds the number of frames, the target in seconds or the lead line's y, depending on the
    // kind.
    int count = 0;
    // Holds the milliseconds per frame, the text's bottom, the place or the follow target's y,
    // depending on the kind.
    double a = 0;
    // Read only for a follow target, as the line height.
    double b = 0;
    bool on = false;
    QList<double> parts;
};
using Steps = QList<Step>;

// The source defaults to the operator, as in most rows; sources_data() passes others to see them
// come back in the signal.
Step command(RVCommand command, Source source = Source::Operator)
{
    Step s;
    s.command = command;
    s.source = source;
    return s;
}

// Frames as the motion loop gives them: the clock moves on, then a frame runs if the show
// wants one.
Step frames(int count, double msPerFrame)
{
    Step s;
    s.kind = Step::Frames;
    s.count = count;
    s.a = msPerFrame;
    return s;
}

// Seconds of frames at 50 a second.
Step seconds(double duration)
{
    // Rounded rather than cut off, so that a product that falls just short of a whole number does
    // not lose a frame. 1.2 s gives 60 frames of 20 ms.
    return frames(int(std::lround(duration * 50)), 20);
}

// Stands for a new layout of the text. Opening or replacing a script in these tests does not
// change the extent, so a row that needs another text length must say so with this step.
Step textBottomAt(double bottom)
{
    Step s;
    s.kind = Step::Extent;
    s.a = bottom;
    return s;
}

// Unlike replaceScript(), this starts the show's script anew: the rows below expect the place at
// the top, the clock at zero and the bookmarks gone.
Step openScript(Source source = Source::Operator)
{
    Step s;
    s.kind = Step::OpenScript;
    s.source = source;
    return s;
}

// The default source is Remote, because this is the way a peer's edit arrives. The rows expect
// place, clock and bookmarks to survive it.
Step replaceScript(Source source = Source::Remote)
{
    Step s;
    s.kind = Step::ReplaceScript;
    s.source = source;
    return s;
}

// Asks for a place in pixels. The show may hold it within the script: 3040 comes out as 2540
// without run-out.
Step place(double y, Source source = Source::Operator)
{
    Step s;
    s.kind = Step::SetPlace;
    s.a = y;
    s.source = source;
    return s;
}

// Shared by the on/off steps. The kind must be one for which Bench::apply() reads the flag,
// otherwise the flag has no effect.
Step option(Step::Kind kind, bool on)
{
    Step s;
    s.kind = kind;
    s.on = on;
    return s;
}

Step runOut(bool on)
{
    return option(Step::RunOut, on);
}

Step countdown(bool on)
{
    return option(Step::Countdown, on);
}

Step autoPace(bool on)
{
    return option(Step::AutoPace, on);
}

Step follow(bool on)
{
    return option(Step::Follow, on);
}

Step target(int targetSeconds)
{
    Step s;
    s.kind = Step::Target;
    s.count = targetSeconds;
    return s;
}

// Takes the line height along with the y, because the show limits a near approach to one line a
// frame.
Step followTarget(double y, double lineHeight)
{
    Step s;
    s.kind = Step::FollowTarget;
    s.a = y;
    s.b = lineHeight;
    return s;
}

// The ys are counted from the text's top, like textBottom. A part at y lies on the lead line at
// place topMargin + y - leadLine, which is just y while both are 540.
Step parts(const QList<double> &textYs)
{
    Step s;
    s.kind = Step::Parts;
    s.parts = textYs;
    return s;
}

// The y is a whole number of pixels, so it travels in count rather than in a.
Step leadLine(int y)
{
    Step s;
    s.kind = Step::LeadLine;
    s.count = y;
    return s;
}

// What a row checks besides place, mode, speed number and whole seconds left.
struct Also
{
    // Tight, yet not zero, because a rolled place is the sum of many small frame steps and picks
    // up rounding.
    double placeTolerance = 1e-6;
    // An empty optional here and below means that the row makes no claim about the value, and
    // show() skips the check.
    std::optional<double> share;
    std::optional<double> elapsedSeconds;
    double elapsedTolerance = 0.03; // a frame and a half
    std::optional<int> countdownNumber;
    // Zero asks for the exact speed number. Only the rows paced right up to the end allow a level
    // of slack.
    int speedTolerance = 0;

    // The setters return the object itself, so that a row can chain them on a temporary, as in
    // Also().shareRead(1).elapsed(1.2). The temporary lives until the end of the row's statement,
    // by which time it has been stored in the table.
    Also &within(double tolerance)
    {
        placeTolerance = tolerance;
        return *this;
    }
    Also &shareRead(double value)
    {
        share = value;
        return *this;
    }
    Also &elapsed(double value, double tolerance = 0.03)
    {
        elapsedSeconds = value;
        elapsedTolerance = tolerance;
        return *this;
    }
    Also &speedWithin(int levels)
    {
        speedTolerance = levels;
        return *this;
    }
    Also &countdownShows(int number)
    {
        countdownNumber = number;
        return *this;
    }
};

// A fresh show on the standard extent, with a clock that moves only when the steps move it.
class Bench
{
public:
    // The clock function captures this, so a Bench must stay where it was made. The extent and the
    // lead line are set before any step runs, which gives even a show without a script a length
    // and a time left.
    Bench()
    {
        show.setClock([this] { return clock; });
        show.setExtent(extentFor(textBottom));
        show.setLeadLineY(540, 540, Source::Layout);
        show.setMainViewHeight(1000);
        show.setPresenterViewHeight(1080);
    }

    void apply(const Step &step)
    {
        switch (step.kind) {
        case Step::Command:
            show.run(step.command, step.source);
            break;
        case Step::Frames:
            for (int i = 0; i < step.count; ++i) {
                // Milliseconds become nanoseconds. The clock moves before the show is asked, and
                // moves even when no frame is wanted, so time passes during a pause as it does for
                // a real show.
                clock += qint64(std::llround(step.a * 1e6));
                // Asked anew for each frame, since a frame can itself end the motion: a show 40 px
                // before the end gets there in 1.2 s of a 3 s step.
                if (show.wantsFrames())
                    show.advance();
            }
            break;
        case Step::Extent:
            show.setExtent(extentFor(step.a));
            break;
        case Step::OpenScript:
            // The words do not matter to the rows. Nothing lays them out here, so the extent stays
            // as the steps set it.
            show.openScript(QStringLiteral("Good evening."), step.source);
            break;
        case Step::ReplaceScript:
            show.replaceScript(QStringLiteral("Good evening, and welcome."), step.source);
            break;
        case Step::SetPlace:
            show.setPlace(step.a, step.source);
            break;
        case Step::RunOut:
            show.setRunOut(step.on);
            break;
        case Step::Countdown:
            show.setCountdownEnabled(step.on);
            break;
        case Step::Target:
            show.setTargetSeconds(step.count);
            break;
        case Step::AutoPace:
            show.setAutoPace(step.on);
            break;
        case Step::Follow:
            show.setFollowing(step.on, Source::Follow);
            break;
        case Step::FollowTarget:
            show.setFollowTarget(step.a, step.b);
            break;
        case Step::Parts: {
            // The provider gets its own copy of the list, because the show keeps the function
            // after this step has been applied.
            const QList<double> textYs = step.parts;
            show.setPartsProvider([textYs] { return textYs; });
            break;
        }
        case Step::LeadLine:
            // Rows give one y, which serves for both arguments, as in the constructor.
            show.setLeadLineY(step.count, step.count, Source::Operator);
            break;
        }
    }

    void apply(const Steps &steps)
    {
        for (const Step &step : steps)
            apply(step);
    }

    // Nanoseconds since the start of the row. Declared before the show, so it is still there while
    // the show, whose clock function reads it, is being destroyed.
    qint64 clock = 0;
    RVShow show;
};

} // namespace

// Qt Test keeps column values in QVariant, which has to know these types. The macro must stand at
// global scope, outside the unnamed namespace that holds the types themselves.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Also)

class TestShowCore : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the functions by name: it calls show_data() first, then show() once for each
    // row added there. Renaming one without the other leaves the test without its data.
    void show_data();
    void show();
    void sources_data();
    void sources();
    void commandTable();
};

void TestShowCore::show_data()
{
    // Each row must stream its values in the order of these columns and with their exact types.
    // That is why places are written 0.0 and not 0.
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<double>("place");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<Also>("also");

    const Step play = command(C::Play);
    // 2540 px at the start level take 76.2 s.
    const int wholeScript = 77;

    // --- before a script ---
    QTest::addRow("play does nothing before a script")
        << Steps { play, seconds(1) } << 0.0 << Mode::Stopped << 30 << wholeScript << Also();
    // The time left follows the set speed even while nothing rolls: 2540 px at 29 ms each are
    // 73.66 s, rounded up to 74.
    QTest::addRow("faster works before a script")
        << Steps { command(C::Faster) } << 0.0 << Mode::Stopped << 31 << 74 << Also();
    QTest::addRow("speed set before a script holds once it opens")
        << Steps { command(C::Faster), openScript(), play, seconds(1) } << pps31 << Mode::Rolling << 31 << 73
        << Also();
    QTest::addRow("a script sent to a fresh program can be started")
        << Steps { replaceScript(), play, seconds(1) } << pps30 << Mode::Rolling << 30 << 76 << Also();

    // --- rolling and the speed number ---
    QTest::addRow("rolls at the speed") << Steps { openScript(), play, seconds(3) } << 3 * pps30
                                        << Mode::Rolling << 30 << 74 << Also().elapsed(3);
    // Two seconds at 29 ms a pixel cover about 69 px, and the remaining 71.66 s show as 72.
    QTest::addRow("faster rolls faster") << Steps { openScript(), command(C::Faster), play, seconds(2) }
                                         << 2 * pps31 << Mode::Rolling << 31 << 72 << Also();
    // Ten frames of 16 ms and two of 100 ms make 360 ms, hence 12 px. A fixed step per frame would
    // give another place.
    QTest::addRow("uneven frames move by the time, not by the frame")
        << Steps { openScript(), play, frames(10, 16), frames(2, 100) } << 0.36 * pps30 << Mode::Rolling << 30
        << 76 << Also();
    QTest::addRow("play-pause pauses a rolling show")
        << Steps { openScript(), command(C::PlayPause), seconds(1), command(C::PlayPause), seconds(1) }
        << pps30 << Mode::Paused << 30 << 76 << Also().elapsed(2);
    // The sign of the speed number is the direction, and its size is the level.
    QTest::addRow("reverse makes the number negative") << Steps { openScript(), command(C::Reverse) } << 0.0
                                                       << Mode::Stopped << -30 << wholeScript << Also();
    QTest::addRow("reverse keeps the level")
        << Steps { openScript(), command(C::Faster), command(C::Reverse) } << 0.0 << Mode::Stopped << -31
        << 74 << Also();
    QTest::addRow("reversed at the top, play does nothing")
        << Steps { openScript(), command(C::Reverse), play, seconds(1) } << 0.0 << Mode::Stopped << -30
        << wholeScript << Also();

    // --- time left ---
    QTest::addRow("stopped shows the whole script, not 0")
        << Steps { openScript() } << 0.0 << Mode::Stopped << 30 << wholeScript << Also().shareRead(0);
    // The place stays at 100 px while the clock counts 3 s of rolling and 5 s of pause.
    QTest::addRow("paused shows the time at the set speed; the clock runs on")
        << Steps { openScript(), play, seconds(3), command(C::Pause), seconds(5) } << 3 * pps30
        << Mode::Paused << 30 << 74 << Also().elapsed(8);
    // The first frame after the pause must not take the 5 s for motion, or the text would jump by
    // about 167 px. The clock still counts them: 3 + 5 + 1 = 9.
    QTest::addRow("a pause does not move the text once it goes on")
        << Steps { openScript(), play, seconds(3), command(C::Pause), seconds(5), play, seconds(1) }
        << 4 * pps30 << Mode::Rolling << 30 << 73 << Also().elapsed(9);
    // From 635 the text rolls back to 601.67, so 1938.33 px remain. At 33.33 px/s that is 58.15 s,
    // shown as 59. The time to the top would be about 18 s.
    QTest::addRow("reversed at a quarter: the time to the end, not to the top")
        << Steps { openScript(), place(endPlace / 4), command(C::Reverse), play, seconds(1) }
        << endPlace / 4 - pps30 << Mode::Rolling << -30 << 59
        << Also().shareRead((endPlace / 4 - pps30) / endPlace);
    // One pixel is 0.03 s, and rounding up keeps 0 for the end itself.
    QTest::addRow("a pixel before the end still shows a second")
        << Steps { openScript(), place(endPlace - 1) } << endPlace - 1 << Mode::Stopped << 30 << 1 << Also();
    QTest::addRow("past the end is held at the end: 0, never negative")
        << Steps { openScript(), place(endPlace + 500) } << endPlace << Mode::Stopped << 30 << 0
        << Also().shareRead(1);

    // --- the end and the top ---
    QTest::addRow("rolling forward ends at the end; the clock stops there")
        << Steps { openScript(), place(endPlace - 40), play, seconds(3) } << endPlace << Mode::Ended << 30
        << 0 << Also().shareRead(1).elapsed(1.2);
    // Jumping to the end leaves a stopped show Stopped; Ended is for a show that rolled there.
    QTest::addRow("play at the end does nothing") << Steps { openScript(), command(C::End), play, seconds(1) }
                                                  << endPlace << Mode::Stopped << 30 << 0 << Also();
    // Leaving the end turns Ended into Paused. Exactly 1000 px remain, which is 30 s and must not
    // round up to 31.
    QTest::addRow("moved back from the end, the show can go on")
        << Steps { openScript(), place(endPlace - 40), play, seconds(3), command(C::PageUp) }
        << endPlace - viewHeight << Mode::Paused << 30 << 30 << Also();
    QTest::addRow("rolling back stops at the top")
        << Steps { openScript(), place(20), command(C::Reverse), play, seconds(2) } << 0.0 << Mode::Paused
        << -30 << wholeScript << Also().shareRead(0);

    // --- run-out ---
    QTest::addRow("run-out ends with the last line at the lead line")
        << Steps { openScript(), runOut(true), place(runOutEnd - 20), play, seconds(2) } << runOutEnd
        << Mode::Ended << 30 << 0 << Also().shareRead(1);
    QTest::addRow("run-out's end follows the lead line")
        << Steps { openScript(), leadLine(300), runOut(true), command(C::End) }
        << topMargin + textBottom - 300 << Mode::Stopped << 30 << 0 << Also();
    // One command moves the lead line by 1 px, from 540 to 541, so the end comes 1 px sooner, at
    // 2959.
    QTest::addRow("lead lines down move run-out's end up")
        << Steps { openScript(), runOut(true), command(C::LeadLinesDown), command(C::End) } << runOutEnd - 1
        << Mode::Stopped << 30 << 0 << Also();
    // The line stays at 1000 instead of going to 1001. Run-out's end is then 3500 - 1000 = 2500,
    // which is before endPlace: with run-out on, the lead line alone decides.
    QTest::addRow("lead lines stop at the view's bottom")
        << Steps { openScript(), leadLine(1000), command(C::LeadLinesDown), runOut(true), command(C::End) }
        << topMargin + textBottom - 1000 << Mode::Stopped << 30 << 0 << Also();
    QTest::addRow("run-out off holds a place past the new end")
        << Steps { openScript(), runOut(true), place(2900), runOut(false) } << endPlace << Mode::Stopped << 30
        << 0 << Also();
    // The end moves from 2540 to 2960, so 420 px are left: 12.6 s, shown as 13. The show must drop
    // Ended without moving the text.
    QTest::addRow("run-out on after the end: the show can go on")
        << Steps { openScript(), place(endPlace - 40), play, seconds(3), runOut(true) } << endPlace
        << Mode::Paused << 30 << 13 << Also();
    // Raising the line to 300 puts the end at 3200, 240 px further on: 7.2 s, shown as 8.
    QTest::addRow("lead line raised after run-out's end: the show can go on")
        << Steps { openScript(), runOut(true), place(runOutEnd - 20), play, seconds(2), leadLine(300) }
        << runOutEnd << Mode::Paused << 30 << 8 << Also();
    QTest::addRow("text grown after the end: the show can go on")
        << Steps { openScript(), place(endPlace - 40), play, seconds(3), textBottomAt(textBottom + 1000) }
        << endPlace << Mode::Paused << 30 << 30 << Also();
    QTest::addRow("text shrunk below the place holds it at the new end")
        << Steps { openScript(), place(endPlace - 40), textBottomAt(textBottom - 1000) } << endPlace - 1000
        << Mode::Stopped << 30 << 0 << Also();

    // --- countdown ---
    const Steps countingDown { openScript(), countdown(true), play };
    QTest::addRow("countdown starts at 3")
        << countingDown << 0.0 << Mode::CountingDown << 30 << wholeScript << Also().countdownShows(3);
    // 1.8 s of the countdown remain and are rounded up to 2, so each number stands for a full
    // second.
    QTest::addRow("countdown shows 2 after a second")
        << countingDown + Steps { seconds(1.2) } << 0.0 << Mode::CountingDown << 30 << wholeScript
        << Also().countdownShows(2);
    QTest::addRow("countdown shows 1 after two seconds")
        << countingDown + Steps { seconds(2.2) } << 0.0 << Mode::CountingDown << 30 << wholeScript
        << Also().countdownShows(1);
    QTest::addRow("rolls after three seconds")
        << countingDown + Steps { seconds(3), seconds(0.6) } << 0.6 * pps30 << Mode::Rolling << 30 << 76
        << Also().countdownShows(0);
    // The show never left the top, so it falls back to Stopped and not to Paused. The five seconds
    // after it show that nothing starts late.
    QTest::addRow("pause cancels the countdown")
        << countingDown + Steps { seconds(1.2), command(C::Pause), seconds(5) } << 0.0 << Mode::Stopped << 30
        << wholeScript << Also().countdownShows(0);
    QTest::addRow("no countdown away from the top")
        << Steps { openScript(), countdown(true), place(100), play, seconds(1) } << 100 + pps30
        << Mode::Rolling << 30 << 73 << Also().countdownShows(0);

    // --- target and pacing ---
    // 2540 px in 40 s need 63.5 px/s, closest to level 44 (63.5 px/s); in 120 s 21.2 px/s,
    // level 13 (21.3 px/s). The pacer climbs one rung every tenth of a second, so it reaches
    // level 44 after about 59 px, at 1.3 s, and level 13 after about 43 px, at 1.6 s.
    const double pps44 = 1000.0 / 17 + (426 - 1000.0 / 17) / 78;
    // Levels up to 43 take 60 minus the level in milliseconds per pixel, so 47 ms here. Above 43
    // each level adds an equal share of speed instead, about 4.7 px/s, as in pps44 and pps45.
    const double pps13 = 1000.0 / 47;
    // The climb takes one 20 ms frame at level 30 and a tenth of a second at each of levels 31 to
    // 43. That makes 1.32 s and 58.8 px, and leaves 8.68 s at level 44.
    QTest::addRow("auto pace speeds up for a short target")
        << Steps { openScript(), target(40), autoPace(true), play, seconds(10) } << 58.8 + 8.68 * pps44
        << Mode::Rolling << 44 << 31 << Also().within(1);
    // Counted the same way: one frame at level 30 and a tenth of a second at each of levels 29 to
    // 14 make 1.62 s and 42.8 px, and leave 8.38 s at level 13.
    QTest::addRow("auto pace slows down for a long target")
        << Steps { openScript(), target(120), autoPace(true), play, seconds(10) } << 42.8 + 8.38 * pps13
        << Mode::Rolling << 13 << 109 << Also().within(1);
    // Near the end it swings between the two levels around the speed still needed.
    QTest::addRow("auto pace reaches the end at a short target")
        << Steps { openScript(), target(40), autoPace(true), play, seconds(41) } << endPlace << Mode::Ended
        << 44 << 0 << Also().elapsed(40, 0.25).speedWithin(1);
    QTest::addRow("auto pace reaches the end at a long target")
        << Steps { openScript(), target(120), autoPace(true), play, seconds(121) } << endPlace << Mode::Ended
        << 13 << 0 << Also().elapsed(120, 0.5).speedWithin(1);
    QTest::addRow("no auto pace: the target changes nothing")
        << Steps { openScript(), target(40), play, seconds(10) } << 10 * pps30 << Mode::Rolling << 30 << 67
        << Also();
    // Paced to level 44 within two seconds; the operator's step makes it 45 (68.2 px/s),
    // which the pacer would take back.
    const double pps45 = 1000.0 / 17 + 2 * (426 - 1000.0 / 17) / 78;
    // The jump to 1000 gives the last ten seconds a known start, so the pixels covered while the
    // pacer climbed do not enter the result.
    QTest::addRow("faster ends auto pace")
        << Steps { openScript(), target(40),         autoPace(true), play,
                   seconds(2),   command(C::Faster), place(1000),    seconds(10) }
        << 1000 + 10 * pps45 << Mode::Rolling << 45 << 13 << Also();
    QTest::addRow("faster before the show ends auto pace")
        << Steps { openScript(), target(40), autoPace(true), command(C::Faster), play, seconds(10) }
        << 10 * pps31 << Mode::Rolling << 31 << 64 << Also();

    // --- speakers: parts at text y 4 (the document's margin), 600 and 1500 ---
    const Steps speakers { openScript(), parts({ 4, 600, 1500 }) };
    // At place 0 the first part lies only 4 px further on. It counts as the current part, so next
    // must skip it and go to 600.
    QTest::addRow("next speaker from the top: the second part, not 4 px down")
        << speakers + Steps { command(C::NextSpeaker) } << 600.0 << Mode::Stopped << 30 << 59 << Also();
    QTest::addRow("next speaker twice: the third part")
        << speakers + Steps { command(C::NextSpeaker), command(C::NextSpeaker) } << 1500.0 << Mode::Stopped
        << 30 << 32 << Also();
    QTest::addRow("next speaker at the last part stays")
        << speakers + Steps { place(1500), command(C::NextSpeaker) } << 1500.0 << Mode::Stopped << 30 << 32
        << Also();
    QTest::addRow("previous speaker at a part's start: the part before")
        << speakers + Steps { place(600), command(C::PreviousSpeaker) } << 4.0 << Mode::Stopped << 30 << 77
        << Also();
    // From 1000, inside the part that starts at 600, the jump goes to 4 and not back to 600.
    QTest::addRow("previous speaker inside a part: the part before")
        << speakers + Steps { place(1000), command(C::PreviousSpeaker) } << 4.0 << Mode::Stopped << 30 << 77
        << Also();
    // With the line at 300, place 0 shows the text's start well below it. The first part reaches
    // the line at 540 + 4 - 300 = 244, so here it is a real move and must not be skipped.
    QTest::addRow("lead line above the text's start: next brings the first part to it")
        << speakers + Steps { leadLine(300), command(C::NextSpeaker) } << topMargin + 4 - 300 << Mode::Stopped
        << 30 << 69 << Also();
    QTest::addRow("speaker jumps while rolling keep rolling")
        << speakers + Steps { play, seconds(1), command(C::NextSpeaker), seconds(1) } << 600 + pps30
        << Mode::Rolling << 30 << 58 << Also();

    // --- bookmarks ---
    QTest::addRow("a bookmark jumps back") << Steps { openScript(), place(700), command(C::SetBookmark3),
                                                      command(C::PageDown), command(C::JumpBookmark3) }
                                           << 700.0 << Mode::Stopped << 30 << 56 << Also();
    // Page down has moved to 1700, and the jump to an unset number must leave the show there
    // instead of going to the top or to bookmark 3.
    QTest::addRow("an unset bookmark does nothing")
        << Steps { openScript(), place(700), command(C::SetBookmark3), command(C::PageDown),
                   command(C::JumpBookmark4) }
        << 1700.0 << Mode::Stopped << 30 << 26 << Also();
    QTest::addRow("opening a script clears the bookmarks")
        << Steps { openScript(), place(700),  command(C::SetBookmark3),
                   openScript(), place(1200), command(C::JumpBookmark3) }
        << 1200.0 << Mode::Stopped << 30 << 41 << Also();
    QTest::addRow("a peer's update keeps the bookmarks")
        << Steps { openScript(),    place(700),           command(C::SetBookmark3),
                   replaceScript(), command(C::PageDown), command(C::JumpBookmark3) }
        << 700.0 << Mode::Stopped << 30 << 56 << Also();

    // --- scripts changing mid-show ---
    QTest::addRow("a peer's update mid-show keeps rolling at the place")
        << Steps { openScript(), play, seconds(3), replaceScript(), seconds(3) } << 6 * pps30 << Mode::Rolling
        << 30 << 71 << Also().elapsed(6);
    // The mode survives the new script, but place and clock do not: only the last 3 s count, for
    // 100 px and 74 s left.
    QTest::addRow("opening a script mid-show rolls on from the top, its clock anew")
        << Steps { openScript(), play, seconds(3), openScript(), seconds(3) } << 3 * pps30 << Mode::Rolling
        << 30 << wholeScript - 3 << Also().elapsed(3);

    // --- follow mode ---
    const Steps following { openScript(), follow(true) };
    QTest::addRow("follow mode on") << following << 0.0 << Mode::Following << 30 << wholeScript << Also();
    QTest::addRow("follow mode needs a script")
        << Steps { follow(true) } << 0.0 << Mode::Stopped << 30 << wholeScript << Also();
    // Each frame covers a share of the remaining distance that depends on the time since the last
    // frame, so the approach does not hang on the frame rate.
    QTest::addRow("a follow target is approached, not jumped to")
        << following + Steps { followTarget(300, 40), frames(1, 20) }
        << 300 * (1 - std::exp(-0.02 / RVShow::approachSeconds)) << Mode::Following << 30 << 76
        << Also().within(1e-3);
    // The default tolerance of a millionth of a pixel applies, so the motion has to finish on the
    // target, not merely near it.
    QTest::addRow("a follow target is reached") << following + Steps { followTarget(300, 40), seconds(3) }
                                                << 300.0 << Mode::Following << 30 << 68 << Also();
    // The exponential share of 900 px would be more than 40 px in this frame, so the line height
    // caps it.
    QTest::addRow("a near follow target moves at most a line a frame")
        << following + Steps { followTarget(900, 40), frames(1, 20) } << 40.0 << Mode::Following << 30 << 75
        << Also();
    // The cap does not apply to so long a way. The 72 s left agree with a move of more than 140
    // px, over three lines, in one frame.
    QTest::addRow("a skipped passage is crossed faster than a line a frame")
        << following + Steps { followTarget(2000, 40), frames(1, 20) }
        << 2000 * (1 - std::exp(-0.02 / RVShow::approachSeconds)) << Mode::Following << 30 << 72
        << Also().within(1e-3);
    // Follow mode itself stays on. Had the old target been kept, the 3 s after the jump would have
    // taken the text to 300.
    QTest::addRow("the operator's place drops the follow target")
        << following + Steps { followTarget(300, 40), frames(1, 20), place(100), seconds(3) } << 100.0
        << Mode::Following << 30 << 74 << Also();
    QTest::addRow("a new follow target starts from the operator's place")
        << following
            + Steps { followTarget(300, 40), seconds(3), place(100), followTarget(200, 40), frames(1, 20) }
        << 100 + 100 * (1 - std::exp(-0.02 / RVShow::approachSeconds)) << Mode::Following << 30 << 73
        << Also().within(1e-3);
    QTest::addRow("play while following leaves follow mode and rolls")
        << following + Steps { followTarget(300, 40), seconds(3), play, seconds(3) } << 300 + 3 * pps30
        << Mode::Rolling << 30 << 65 << Also();

    // --- stop and pages ---
    QTest::addRow("stop goes to the top and resets the clock")
        << Steps { openScript(), play, seconds(5), command(C::Stop) } << 0.0 << Mode::Stopped << 30
        << wholeScript << Also().elapsed(0);
    QTest::addRow("page down moves a page")
        << Steps { openScript(), command(C::PageDown) } << viewHeight << Mode::Stopped << 30 << 47 << Also();
    // 2000 + 1000 is past the end, so the place is held at 2540.
    QTest::addRow("page down stops at the end") << Steps { openScript(), place(2000), command(C::PageDown) }
                                                << endPlace << Mode::Stopped << 30 << 0 << Also();
    QTest::addRow("page up stops at the top") << Steps { openScript(), place(300), command(C::PageUp) } << 0.0
                                              << Mode::Stopped << 30 << wholeScript << Also();
}

void TestShowCore::show()
{
    QFETCH(Steps, steps);
    QFETCH(double, place);
    QFETCH(Mode, mode);
    QFETCH(int, speed);
    QFETCH(int, secondsLeft);
    QFETCH(Also, also);

    // A new bench for each row, so no row depends on another or on the order they run in.
    Bench bench;
    bench.apply(steps);
    const RVShow &show = bench.show;

    // An absolute tolerance, because the one QCOMPARE uses for doubles is relative and leaves no
    // slack around 0, where many rows end.
    QVERIFY2(std::abs(show.place() - place) <= also.placeTolerance,
             qPrintable(
                 QStringLiteral("place %1, expected %2").arg(show.place(), 0, 'f', 4).arg(place, 0, 'f', 4)));
    QCOMPARE(show.mode(), mode);
    if (also.speedTolerance == 0)
        QCOMPARE(show.speedNumber(), speed);
    else
        QVERIFY2(std::abs(show.speedNumber() - speed) <= also.speedTolerance,
                 qPrintable(QStringLiteral("speed %1, expected %2").arg(show.speedNumber()).arg(speed)));
    QCOMPARE(show.wholeSecondsLeft(), secondsLeft);
    // Checked on the unrounded value too: rounding up would turn a small negative time, such as
    // -0.5 s, into 0 and hide it.
    QVERIFY(show.secondsLeft() >= 0);
    if (also.share)
        QVERIFY2(
            std::abs(show.shareRead() - *also.share) < 1e-9,
            qPrintable(QStringLiteral("share read %1, expected %2").arg(show.shareRead()).arg(*also.share)));
    if (also.elapsedSeconds)
        QVERIFY2(std::abs(show.elapsedSeconds() - *also.elapsedSeconds) <= also.elapsedTolerance,
                 qPrintable(QStringLiteral("elapsed %1 s, expected %2 s")
                                .arg(show.elapsedSeconds())
                                .arg(*also.elapsedSeconds)));
    if (also.countdownNumber)
        QCOMPARE(show.countdownNumber(), *also.countdownNumber);
}

// Every change of place names who made it, so that the one who did can ignore its echo.
void TestShowCore::sources_data()
{
    QTest::addColumn<Steps>("before");
    QTest::addColumn<Step>("change");
    QTest::addColumn<Source>("source");

    const Steps loaded { openScript() };
    const Steps rolling { openScript(), command(C::Play) };
    QTest::addRow("a frame of motion") << rolling << seconds(1) << Source::Motion;
    QTest::addRow("the operator's key") << loaded << command(C::PageDown) << Source::Operator;
    QTest::addRow("a phone's command") << loaded << command(C::PageDown, Source::Phone) << Source::Phone;
    QTest::addRow("a peer's stop") << Steps { openScript(), place(500) } << command(C::Stop, Source::Remote)
                                   << Source::Remote;
    QTest::addRow("show control's bookmark")
        << Steps { openScript(), place(500), command(C::SetBookmark1), place(900) }
        << command(C::JumpBookmark1, Source::ShowControl) << Source::ShowControl;
    QTest::addRow("the position bar") << loaded << place(1200, Source::PositionBar) << Source::PositionBar;
    QTest::addRow("follow mode's motion")
        << Steps { openScript(), follow(true), followTarget(300, 40) } << seconds(1) << Source::Follow;
    // The end moves up from 2540 to 2040 and pushes the place with it, a change that nobody asked
    // for by hand.
    QTest::addRow("a shorter layout")
        << Steps { openScript(), place(endPlace) } << textBottomAt(textBottom - 500) << Source::Layout;
}

void TestShowCore::sources()
{
    QFETCH(Steps, before);
    QFETCH(Step, change);
    QFETCH(Source, source);

    Bench bench;
    bench.apply(before);
    // Created only after the preparing steps, whose own changes of place carry other sources and
    // must not be counted.
    QSignalSpy spy(&bench.show, &RVShow::sig_placeChanged);
    bench.apply(change);

    // Without this, a change that emitted nothing would pass, since the loop below would have
    // nothing to compare. Each row therefore starts where its change really moves the place.
    QVERIFY(!spy.isEmpty());
    for (const QList<QVariant> &arguments : std::as_const(spy))
        QCOMPARE(arguments.at(1).value<Source>(), source);
    // The last signal must carry the final place, so that a listener that relies on signals alone
    // does not fall behind the show.
    QCOMPARE(spy.last().at(0).toDouble(), bench.show.place());
}

void TestShowCore::commandTable()
{
    const QList<RVCommands::Entry> &table = RVCommands::table();
    // The table is indexed by the command's number, so it needs one entry for each command, in the
    // order of the enum. A command added to the enum alone fails here, and a swapped pair fails in
    // the loop.
    QCOMPARE(table.size(), int(RVCommand::Count));

    QSet<QString> names;
    QHash<QKeySequence, QString> keyOwners;
    for (int i = 0; i < table.size(); ++i) {
        const RVCommand command = RVCommand(i);
        const QString name = RVCommands::name(command);
        QCOMPARE(int(table.at(i).command), i);
        QCOMPARE(int(RVCommands::entry(command).command), i);
        QVERIFY2(!name.isEmpty(), qPrintable(QString::number(i)));
        QVERIFY2(!names.contains(name), qPrintable(name));
        names.insert(name);

        // Starts as Count, so a fromName() that reports success without writing a result fails the
        // comparison below.
        RVCommand found = RVCommand::Count;
        QVERIFY2(RVCommands::fromName(name, &found), qPrintable(name));
        QCOMPARE(int(found), i);

        // One key, one command.
        for (const QKeySequence &key : table.at(i).defaultKeys) {
            // The map spans the whole table, so it catches a key given to two commands as well as
            // one listed twice for the same command. The message names both owners.
            QVERIFY2(!keyOwners.contains(key),
                     qPrintable(
                         QStringLiteral("%1 of %2 and %3").arg(key.toString(), name, keyOwners.value(key))));
            keyOwners.insert(key, name);
        }
    }

    // On failure fromName() must return false and leave the caller's value as it was.
    RVCommand untouched = RVCommand::Play;
    QVERIFY(!RVCommands::fromName(QStringLiteral("noSuchCommand"), &untouched));
    QVERIFY(!RVCommands::fromName(QString(), &untouched));
    QCOMPARE(untouched, RVCommand::Play);

    // The numbers are reached by adding to the first enumerator, so the nine set commands must
    // follow one another in the enum, and so must the nine jump commands. SetBookmark1 + 2, for
    // example, has to be the command named setBookmark3.
    for (int n = 1; n <= 9; ++n) {
        const RVCommand set = RVCommand(int(RVCommand::SetBookmark1) + n - 1);
        const RVCommand jump = RVCommand(int(RVCommand::JumpBookmark1) + n - 1);
        QCOMPARE(RVCommands::bookmarkOf(set), n);
        QCOMPARE(RVCommands::bookmarkOf(jump), n);
        QVERIFY(RVCommands::isSetBookmark(set) && !RVCommands::isJumpBookmark(set));
        QVERIFY(RVCommands::isJumpBookmark(jump) && !RVCommands::isSetBookmark(jump));
        QCOMPARE(RVCommands::name(set), QStringLiteral("setBookmark%1").arg(n));
        QCOMPARE(RVCommands::name(jump), QStringLiteral("jumpBookmark%1").arg(n));
    }
    // For commands declared before the bookmarks, bookmarkOf() answers 0, which is free to mean
    // none because bookmarks count from 1.
    for (int i = 0; i < int(RVCommand::SetBookmark1); ++i) {
        QCOMPARE(RVCommands::bookmarkOf(RVCommand(i)), 0);
        QVERIFY(!RVCommands::isSetBookmark(RVCommand(i)) && !RVCommands::isJumpBookmark(RVCommand(i)));
    }
}

// Runs the tests with a QCoreApplication only, so they need no display. The moc file is included
// below because the test class with its Q_OBJECT is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestShowCore)
#include "tst_showcore.moc"
