/*
 * Keeps the state of a running prompter show: its mode, its place in pixels along the text, its
 * speed and its clocks. Commands enter through run() or the single methods, and the caller drives
 * motion by calling advance() for each frame, which moves the place by the time passed since the
 * last one. Places change through applyPlace() and modes through setMode(), so both are announced
 * and tidied up in one spot. Extent, main lead line and run-out decide where end() lies, so
 * changing one of them must be followed by clampPlace().
 */
#include "rvshow.h"

#include "rvshowplan.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Monotonic, so that motion and the show clock survive midnight and clock changes.
qint64 steadyNanoseconds()
{
    // Started by the first call and shared by all shows, so a reading has meaning only as a
    // difference from another one.
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.nsecsElapsed();
}

constexpr qint64 nsPerMs = 1000000;
constexpr qint64 countdownNs = 3000 * nsPerMs;
// Pacing moves one rung at a time, so the presenter sees the speed change gently.
constexpr qint64 paceIntervalNs = 90 * nsPerMs;

// Marks an unset bookmark; 0 would not do, being a valid place.
double nan()
{
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace

RVShow::RVShow(QObject *parent)
    : QObject(parent)
{
    m_bookmarks.fill(nan());
}

RVShow::~RVShow() = default;

void RVShow::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // Two clocks need not share an origin, so the last frame is taken afresh. Other stored times,
    // such as m_showStart, are not converted, so a clock should be set before a show starts.
    m_lastFrame = now();
}

qint64 RVShow::now() const
{
    return m_clock ? m_clock() : steadyNanoseconds();
}

// --- the script ---------------------------------------------------------------------------

void RVShow::openScript(const QString &text, Source source)
{
    m_script = text;
    m_loaded = true;
    m_bookmarks.fill(nan());
    m_partsValid = false;
    // A new show: its clock starts again, and a text that was rolling rolls on from the top.
    m_endedAt = -1;
    m_showStart = isRolling() ? now() : -1;
    // The mode is settled before home(): in Ended, moving back from the end would make
    // applyPlace() switch to Paused.
    if (!isRolling() && m_mode != Mode::Following)
        setMode(Mode::Stopped, Source::Core);
    home(source);
    emit sig_scriptChanged(source);
    emit sig_changed(source);
}

// Unlike openScript(), this keeps place, bookmarks and show clock, as for an edit during a show.
// The place is not bounded here; that happens when setExtent() brings the new text's measures.
void RVShow::replaceScript(const QString &text, Source source)
{
    m_script = text;
    // A script on screen can be started, wherever it came from; an empty text is no script.
    m_loaded = m_loaded || !text.isEmpty();
    m_partsValid = false;
    emit sig_scriptChanged(source);
    emit sig_changed(source);
}

// --- place and extent ---------------------------------------------------------------------

void RVShow::setExtent(const Extent &extent, Source source)
{
    m_extent = extent;
    m_partsValid = false;
    // Must follow the assignment, because end() reads the new extent.
    clampPlace(source);
    emit sig_changed(source);
}

// The largest place. With run-out it is where the bottom of the text meets the main lead line: a
// top margin of 20, a text bottom of 1000 and a lead line at 300 give 720. Without it, the
// extent's own range counts. Neither goes below 0.
double RVShow::end() const
{
    if (m_runOut)
        return std::max(0.0, m_extent.topMargin + m_extent.textBottom - m_leadLineY);
    return std::max(0.0, m_extent.rangeEnd);
}

void RVShow::clampPlace(Source source)
{
    // The end moved on past an ended show (longer text, run-out, a higher lead line): it can go on.
    if (m_mode == Mode::Ended && m_place < end())
        setMode(Mode::Paused, source);
    // A shorter text pulls the place back: 900 with an end of 720 becomes 720. A show that had
    // ended stays ended then, as it is still at the end.
    const double bounded = std::clamp(m_place, 0.0, end());
    if (bounded != m_place)
        applyPlace(bounded, source);
}

// Nothing is bounded here, so callers pass a place between 0 and end(). An unchanged place emits
// nothing.
void RVShow::applyPlace(double place, Source source)
{
    if (place == m_place)
        return;
    m_place = place;
    // Moved back from the end, the show can go on.
    if (m_mode == Mode::Ended && m_place < end())
        setMode(Mode::Paused, source);
    emit sig_placeChanged(m_place, source);
    emit sig_changed(source);
}

void RVShow::setPlace(double place, Source source)
{
    // std::clamp would let NaN through, and every later comparison with the place would then be
    // false.
    if (std::isnan(place))
        return;
    applyPlace(std::clamp(place, 0.0, end()), source);
    // A move from elsewhere drops the pending follow target, or the next frame would drag the
    // place back towards it.
    if (source != Source::Follow && source != Source::Motion)
        m_haveFollowTarget = false;
}

void RVShow::pageUp(Source source)
{
    setPlace(m_place - m_extent.pageHeight, source);
}

void RVShow::pageDown(Source source)
{
    setPlace(m_place + m_extent.pageHeight, source);
}

void RVShow::home(Source source)
{
    setPlace(0, source);
}

void RVShow::toEnd(Source source)
{
    setPlace(end(), source);
}

void RVShow::setLeadLineY(int mainY, int presenterY, Source source)
{
    if (mainY == m_leadLineY && presenterY == m_presenterLeadLineY)
        return;
    m_leadLineY = mainY;
    m_presenterLeadLineY = presenterY;
    // With run-out on, the main lead line is part of end(), so moving it can leave the place out
    // of range. The presenter's line has no such effect.
    clampPlace(source);
    emit sig_displayChanged(source);
    emit sig_changed(source);
}

// Only the sign of delta counts: each call moves a line by one pixel. The two lines stop
// separately, at 0 or at the height of their own screen, so the distance between them can change.
void RVShow::moveLeadLines(int delta, Source source)
{
    auto moved = [delta](int y, int height) {
        if (delta < 0)
            return y > 0 ? y - 1 : y;
        return y < height ? y + 1 : y;
    };
    setLeadLineY(moved(m_leadLineY, m_mainHeight), moved(m_presenterLeadLineY, m_presenterHeight), source);
}

// --- speed --------------------------------------------------------------------------------

int RVShow::speedNumber() const
{
    // The sign carries the direction: level 5 running backwards is -5.
    return m_speed.direction == 0 ? m_speed.level() : -m_speed.level();
}

void RVShow::stepSpeed(int delta, Source source)
{
    // Any speed step but the pacer's own is the operator taking the speed back.
    if (source != Source::Core)
        setAutoPace(false);
    const RVSpeed before = m_speed;
    m_speed.stepCounter(speedNumber(), delta);
    if (m_speed.interval != before.interval || m_speed.step != before.step)
        speedChanged(source);
}

void RVShow::reverse(Source source)
{
    // Pacing is switched off, not suspended, so reversing twice does not bring it back.
    setAutoPace(false);
    m_speed.direction = m_speed.direction == 0 ? 1 : 0;
    speedChanged(source);
}

// Direction and automatic pacing stay as they are.
void RVShow::resetSpeed(Source source)
{
    m_speed.interval = RVSpeed::slowestInterval;
    m_speed.step = 1.0;
    speedChanged(source);
}

void RVShow::speedChanged(Source source)
{
    emit sig_speedChanged(source);
    emit sig_changed(source);
}

// --- mode ---------------------------------------------------------------------------------

void RVShow::setMode(Mode mode, Source source)
{
    if (mode == m_mode)
        return;
    const Mode old = m_mode;
    m_mode = mode;
    // The countdown is cleared before sig_modeChanged goes out, so its listeners no longer find a
    // number.
    if (old == Mode::CountingDown) {
        m_countdownStart = -1;
        if (m_countdownShown != 0) {
            m_countdownShown = 0;
            emit sig_countdownChanged(0);
        }
    }
    if (mode != Mode::Following)
        m_haveFollowTarget = false;
    emit sig_modeChanged(mode, old, source);
    emit sig_changed(source);
}

void RVShow::roll(Source source)
{
    const qint64 t = now();
    // The first frame moves by the time since now.
    m_lastFrame = t;
    // Resuming from a pause keeps the start, so the pause counts as show time. m_endedAt stays set
    // when an ended show is moved back into Paused, so playing on from there begins a new clock.
    if (m_showStart < 0 || m_endedAt >= 0) {
        m_showStart = t;
        m_endedAt = -1;
    }
    // Lets pace() act on the first frame without waiting for its interval.
    m_lastPaceStep = -1;
    setMode(Mode::Rolling, source);
}

void RVShow::play(Source source)
{
    if (!m_loaded || isRunning())
        return;
    // Nothing left to move through in this direction.
    if (forward() ? m_place >= end() : m_place <= 0)
        return;
    // The countdown is for a start from the top, running forward; resuming from Paused rolls at
    // once, even at place 0.
    if (m_countdown && m_place <= 0 && forward() && m_mode != Mode::Paused) {
        // Start and number are set before the mode, so that a listener to the mode change already
        // reads 3 from countdownNumber().
        m_countdownStart = now();
        m_countdownShown = 3;
        setMode(Mode::CountingDown, source);
        emit sig_countdownChanged(m_countdownShown);
        return;
    }
    roll(source);
}

void RVShow::pause(Source source)
{
    // A countdown broken off before the show clock started goes back to Stopped, because from
    // Paused the next play() would skip the countdown.
    if (m_mode == Mode::Rolling || m_mode == Mode::CountingDown || m_mode == Mode::Following)
        setMode(m_mode == Mode::CountingDown && m_showStart < 0 ? Mode::Stopped : Mode::Paused, source);
}

void RVShow::playPause(Source source)
{
    if (isRunning())
        pause(source);
    else
        play(source);
}

void RVShow::stop(Source source)
{
    m_showStart = -1;
    m_endedAt = -1;
    // The mode changes before the place, as in openScript(), so that an ended show does not pass
    // through Paused.
    setMode(Mode::Stopped, source);
    home(source);
}

void RVShow::setFollowing(bool on, Source source)
{
    if (on == (m_mode == Mode::Following))
        return;
    if (on && !m_loaded)
        return;
    m_haveFollowTarget = false;
    // The glide starts from where the text stands now, and following starts the show clock if it
    // is not yet running.
    m_followMotion = m_place;
    m_lastFrame = now();
    if (on && m_showStart < 0)
        m_showStart = now();
    // Leaving ends in Paused, whatever mode came before.
    setMode(on ? Mode::Following : Mode::Paused, source);
}

// --- frames -------------------------------------------------------------------------------

bool RVShow::wantsFrames() const
{
    if (m_mode == Mode::Rolling || m_mode == Mode::CountingDown)
        return true;
    // Without a target there is nothing to move, so frames can rest until setFollowTarget() is
    // called.
    return m_mode == Mode::Following && m_haveFollowTarget;
}

void RVShow::advance()
{
    const qint64 t = now();
    // A late or dropped frame moves further, never slower.
    const qint64 elapsed = std::max<qint64>(0, t - m_lastFrame);
    m_lastFrame = t;

    switch (m_mode) {
    case Mode::CountingDown: {
        if (t - m_countdownStart >= countdownNs) {
            roll(Source::Core);
            return;
        }
        // Whole seconds passed are taken from 3: after 0.4 s it shows 3, after 1.2 s 2, after 2.9
        // s 1.
        const int shown = int(std::max<qint64>(1, 3 - (t - m_countdownStart) / (1000 * nsPerMs)));
        if (shown != m_countdownShown) {
            m_countdownShown = shown;
            emit sig_countdownChanged(shown);
            emit sig_changed(Source::Core);
        }
        return;
    }
    case Mode::Rolling: {
        // Elapsed time is in nanoseconds: 60 pixels per second over 20 ms make 1.2 pixels.
        const double distance = pixelsPerSecond() * double(elapsed) / 1e9;
        const double last = end();
        if (forward()) {
            applyPlace(std::min(last, m_place + distance), Source::Motion);
            if (m_place >= last) {
                endReached(Source::Core);
                return;
            }
        } else {
            applyPlace(std::max(0.0, m_place - distance), Source::Motion);
            // Running backwards, the top pauses the show instead of ending it, and play() refuses
            // until the direction or the place changes.
            if (m_place <= 0) {
                setMode(Mode::Paused, Source::Core);
                return;
            }
        }
        // Comes after the move, so pacing judges the distance that is really left.
        pace(t);
        return;
    }
    case Mode::Following: {
        if (!m_haveFollowTarget)
            return;
        // Bounded on each frame, not when it was set, because the end may have moved since.
        const double target = std::clamp(m_followTarget, 0.0, end());
        const double next = approach(m_followMotion, target, double(elapsed) / 1e9, m_followLineHeight,
                                     m_extent.pageHeight);
        m_followMotion = next;
        applyPlace(std::clamp(next, 0.0, end()), Source::Follow);
        // Comparing doubles exactly works here because approach() returns the target itself once
        // it is close enough.
        if (next == target)
            m_haveFollowTarget = false;
        return;
    }
    case Mode::Stopped:
    case Mode::Paused:
    case Mode::Ended:
        return;
    }
}

void RVShow::endReached(Source source)
{
    // Set before the mode change, so that listeners already find elapsedSeconds() frozen.
    m_endedAt = now();
    setMode(Mode::Ended, source);
}

void RVShow::setFollowTarget(double place, double lineHeight)
{
    if (m_mode != Mode::Following)
        return;
    // A new target during a glide only redirects it; after a rest the motion starts from the
    // present place.
    if (!m_haveFollowTarget)
        m_followMotion = m_place;
    m_followTarget = place;
    m_followLineHeight = lineHeight;
    m_haveFollowTarget = true;
    // Otherwise the idle time since the last frame would count as one long frame and the text
    // would leap.
    m_lastFrame = now();
    emit sig_changed(Source::Follow);
}

void RVShow::clearFollowTarget()
{
    m_haveFollowTarget = false;
}

// Covers a share of the gap that depends on time, not on the frame rate: about 63% after
// approachSeconds. Within one view height a step is held to one line: a gap of 100 would give 63,
// but a line height of 40 limits it to 40. Wider gaps are crossed without that limit.
double RVShow::approach(double position, double target, double seconds, double lineHeight, double viewHeight)
{
    const double gap = target - position;
    // The shrinking steps would never quite arrive, so the last quarter pixel is taken at once.
    if (std::abs(gap) < 0.25)
        return target;
    double step = gap * (1.0 - std::exp(-seconds / approachSeconds));
    if (std::abs(gap) <= viewHeight && lineHeight > 0)
        step = std::clamp(step, -lineHeight, lineHeight);
    return position + step;
}

// --- figures ------------------------------------------------------------------------------

double RVShow::secondsLeft() const
{
    const double pps = pixelsPerSecond();
    // Measured to the end of the text in either direction; a speed of 0 gives 0 and avoids the
    // division.
    const double distance = std::max(0.0, end() - m_place);
    return pps > 0 ? distance / pps : 0;
}

int RVShow::wholeSecondsLeft() const
{
    // Rounded up, so 4.2 gives 5. The 1e-9 taken off absorbs rounding noise, so 5.0000000001 stays
    // 5, and the cap keeps the conversion to int defined.
    const double seconds = secondsLeft();
    if (seconds <= 0)
        return 0;
    // A fraction of a second before the end still shows as one.
    return int(std::min(std::ceil(seconds - 1e-9), double(std::numeric_limits<int>::max())));
}

double RVShow::elapsedSeconds() const
{
    if (m_showStart < 0)
        return 0;
    // After the end the clock stands still at m_endedAt; before that, pauses are included.
    return double((m_endedAt >= 0 ? m_endedAt : now()) - m_showStart) / 1e9;
}

double RVShow::shareRead() const
{
    const double last = end();
    return last > 0 ? std::clamp(m_place / last, 0.0, 1.0) : 0;
}

int RVShow::countdownNumber() const
{
    return m_mode == Mode::CountingDown ? m_countdownShown : 0;
}

// --- options ------------------------------------------------------------------------------

void RVShow::setCountdownEnabled(bool on)
{
    if (on == m_countdown)
        return;
    m_countdown = on;
    emit sig_optionsChanged();
    emit sig_changed(Source::Core);
}

void RVShow::setRunOut(bool on)
{
    if (on == m_runOut)
        return;
    m_runOut = on;
    // Run-out moves the end: the place may now lie beyond it, or an ended show may have room to go
    // on.
    clampPlace(Source::Core);
    emit sig_optionsChanged();
    emit sig_displayChanged(Source::Core);
    emit sig_changed(Source::Core);
}

// --- display switches ---------------------------------------------------------------------

bool RVShow::isOn(Switch which) const
{
    return m_switches.at(size_t(which));
}

void RVShow::setSwitch(Switch which, bool on, Source source)
{
    if (isOn(which) == on)
        return;
    m_switches.at(size_t(which)) = on;
    emit sig_displayChanged(source);
    emit sig_changed(source);
}

// --- target and pacing --------------------------------------------------------------------

void RVShow::setTargetSeconds(int seconds)
{
    // Held between 0 and one day; 0 means no target length. Setting a length replaces an end time.
    m_targetSeconds = std::clamp(seconds, 0, 24 * 3600);
    m_targetIsEndTime = false;
    emit sig_optionsChanged();
    emit sig_changed(Source::ShowControl);
}

void RVShow::setTargetEndTime(const QTime &time)
{
    m_targetIsEndTime = time.isValid();
    m_targetEndTime = time;
    if (time.isValid()) {
        // At 23:50 with a target of 00:10 the difference is minus 23 h 40 min; adding a day gives
        // the 20 minutes meant.
        int ms = QTime::currentTime().msecsTo(time);
        if (ms < 0)
            ms += 24 * 3600 * 1000; // the next time that time of day comes
        // The wall clock is read just once; from here the show's own clock counts down, so later
        // changes of the system time do not shift the target.
        m_endTimeAnchor = now();
        m_endTimeSeconds = ms / 1000.0;
    }
    emit sig_optionsChanged();
    emit sig_changed(Source::ShowControl);
}

// Turns negative once the target has passed. With no target it is 0 too, so pace() asks
// hasTarget() first.
double RVShow::secondsToTarget() const
{
    if (m_targetIsEndTime)
        return m_endTimeSeconds - double(now() - m_endTimeAnchor) / 1e9;
    if (m_targetSeconds <= 0)
        return 0;
    return m_targetSeconds - elapsedSeconds();
}

double RVShow::secondsAhead() const
{
    return RVShowPlan::secondsAhead(end() - m_place, secondsToTarget(), pixelsPerSecond());
}

void RVShow::setAutoPace(bool on)
{
    if (on == m_autoPace)
        return;
    m_autoPace = on;
    m_lastPaceStep = -1;
    emit sig_optionsChanged();
    emit sig_changed(Source::Core);
}

void RVShow::pace(qint64 time)
{
    if (!m_autoPace || !hasTarget() || !forward())
        return;
    if (m_lastPaceStep >= 0 && time - m_lastPaceStep < paceIntervalNs)
        return;
    const int level = m_speed.level();
    // A 0 stands for a missing rung, at the fastest or the slowest level.
    const double faster = m_speed.canSpeedUp() ? RVSpeed::pixelsPerSecondAt(level + 1) : 0;
    const double slower = m_speed.canSpeedDown() ? RVSpeed::pixelsPerSecondAt(level - 1) : 0;
    const int step
        = RVShowPlan::paceStep(end() - m_place, secondsToTarget(), pixelsPerSecond(), faster, slower);
    if (step == 0)
        return;
    // Source::Core keeps stepSpeed() from switching pacing off. The time is noted only when a step
    // is made, so frames without one do not put off the next.
    stepSpeed(step, Source::Core);
    m_lastPaceStep = time;
}

// --- speakers and bookmarks ---------------------------------------------------------------

void RVShow::setPartsProvider(PartsProvider provider)
{
    m_partsProvider = std::move(provider);
    m_partsValid = false;
}

void RVShow::partsChanged()
{
    m_partsValid = false;
}

// The provider is asked once, and its answer is kept until the text, the extent or the provider
// changes or partsChanged() is called. Without a provider the list is empty.
QList<double> RVShow::partStarts()
{
    if (!m_partsValid) {
        m_parts = m_partsProvider ? m_partsProvider() : QList<double>();
        m_partsValid = true;
    }
    return m_parts;
}

// The place that brings a line of the text to the main lead line: a top margin of 20, a line at
// 500 and a lead line at 300 give 220. Lines near the top all map to 0, those near the end to
// end().
double RVShow::partPlace(double textY) const
{
    return std::clamp(std::round(m_extent.topMargin + textY - m_leadLineY), 0.0, end());
}

int RVShow::currentPart()
{
    const QList<double> parts = partStarts();
    // A part is being read once its first line is at the lead line; the text's own margin
    // keeps the very first line a few pixels below it when the show starts.
    constexpr double reached = 6.0;
    // Stays -1 before the first part. The loop goes on to the last match, so of parts that share a
    // bounded place the later one wins.
    int current = -1;
    for (int i = 0; i < parts.size(); ++i) {
        if (partPlace(parts.at(i)) <= m_place + reached)
            current = i;
    }
    return current;
}

void RVShow::jumpToPart(int index, Source source)
{
    const QList<double> parts = partStarts();
    if (index < 0 || index >= parts.size())
        return;
    setPlace(partPlace(parts.at(index)), source);
}

void RVShow::previousSpeaker(Source source)
{
    const int current = currentPart();
    if (current > 0)
        jumpToPart(current - 1, source);
}

void RVShow::nextSpeaker(Source source)
{
    const int current = currentPart();
    // With no part reached yet, current is -1 and this goes to part 0.
    if (current + 1 < partStarts().size())
        jumpToPart(current + 1, source);
}

void RVShow::setBookmark(int number, Source source)
{
    Q_UNUSED(source);
    if (number < 1 || number > 9)
        return;
    // Kept as a pixel place and not adjusted when the text is laid out anew; setPlace() bounds it
    // on the jump.
    m_bookmarks[size_t(number - 1)] = m_place;
    emit sig_bookmark(number, true, true);
}

void RVShow::jumpToBookmark(int number, Source source)
{
    if (number < 1 || number > 9)
        return;
    // An empty bookmark is still reported, with the last flag false, so a listener can tell that
    // the jump failed.
    if (!hasBookmark(number)) {
        emit sig_bookmark(number, false, false);
        return;
    }
    setPlace(m_bookmarks[size_t(number - 1)], source);
    emit sig_bookmark(number, false, true);
}

bool RVShow::hasBookmark(int number) const
{
    return number >= 1 && number <= 9 && !std::isnan(m_bookmarks[size_t(number - 1)]);
}

// --- commands -----------------------------------------------------------------------------

void RVShow::run(RVCommand command, Source source)
{
    // The speed can be set before a script is open; nothing else can.
    if (command == RVCommand::Faster || command == RVCommand::Slower) {
        stepSpeed(command == RVCommand::Faster ? 1 : -1, source);
        return;
    }
    // Passed on before the script check, so it works with no script open.
    if (command == RVCommand::ShowPanel) {
        emit sig_request(command, source);
        return;
    }
    if (!m_loaded)
        return;
    if (RVCommands::isSetBookmark(command)) {
        setBookmark(RVCommands::bookmarkOf(command), source);
        return;
    }
    if (RVCommands::isJumpBookmark(command)) {
        jumpToBookmark(RVCommands::bookmarkOf(command), source);
        return;
    }
    switch (command) {
    case RVCommand::PlayPause:
        // Following is left for Paused first, so that the command goes on to play, and from Paused
        // it does so without a countdown.
        if (m_mode == Mode::Following)
            setFollowing(false, source);
        playPause(source);
        break;
    case RVCommand::Play:
        if (m_mode == Mode::Following)
            setFollowing(false, source);
        play(source);
        break;
    case RVCommand::Pause:
        pause(source);
        break;
    case RVCommand::Stop:
        stop(source);
        break;
    case RVCommand::Reverse:
        reverse(source);
        break;
    case RVCommand::PageUp:
        pageUp(source);
        break;
    case RVCommand::PageDown:
        pageDown(source);
        break;
    case RVCommand::Home:
        home(source);
        break;
    case RVCommand::End:
        toEnd(source);
        break;
    case RVCommand::LeadLinesUp:
        moveLeadLines(-1, source);
        break;
    case RVCommand::LeadLinesDown:
        moveLeadLines(1, source);
        break;
    case RVCommand::PreviousSpeaker:
        previousSpeaker(source);
        break;
    case RVCommand::NextSpeaker:
        nextSpeaker(source);
        break;
    case RVCommand::AutoPace:
        setAutoPace(!m_autoPace);
        break;
    case RVCommand::MainLeadLine:
        toggle(Switch::MainLeadLine, source);
        break;
    case RVCommand::PresenterLeadLine:
        toggle(Switch::PresenterLeadLine, source);
        break;
    case RVCommand::BothLeadLines: {
        // The main line decides for both, so they end up alike: main on and presenter off turns
        // both off.
        const bool on = !isOn(Switch::MainLeadLine);
        setSwitch(Switch::MainLeadLine, on, source);
        setSwitch(Switch::PresenterLeadLine, on, source);
        break;
    }
    case RVCommand::MainMirror:
        toggle(Switch::MainMirror, source);
        break;
    case RVCommand::PresenterScreen:
        toggle(Switch::PresenterScreen, source);
        break;
    // Nothing changes in the show itself; whoever listens to sig_request carries these out.
    case RVCommand::Follow:
    case RVCommand::LeaveFullScreen:
        emit sig_request(command, source);
        break;
    default:
        break;
    }
}
