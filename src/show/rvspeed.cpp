#include "rvspeed.h"

#include <algorithm>
#include <cmath>

bool RVSpeed::canSpeedUp() const
{
    return !(interval <= 1 && step >= 7.0);
}

bool RVSpeed::canSpeedDown() const
{
    return !(interval >= slowestInterval && step <= 1.0);
}

bool RVSpeed::speedUp()
{
    if (interval >= 1) {
        --interval;
        return true;
    }
    // Added one at a time: the step is never recomputed from a level number.
    step += 0.1;
    return false;
}

bool RVSpeed::speedDown()
{
    if (step > 1.0) {
        step -= 0.1;
        return false;
    }
    if (interval <= slowestInterval) {
        ++interval;
        return true;
    }
    return false;
}

int RVSpeed::level() const
{
    const int levelAtZero = 60;
    if (interval > 0)
        return levelAtZero - interval;
    return levelAtZero + int(std::lround((step - 1.0) / 0.1));
}

double RVSpeed::pixelsPerSecond() const
{
    if (interval >= shortestTimedInterval)
        return step * 1000.0 / interval;
    return pixelsPerSecondAt(level());
}

double RVSpeed::pixelsPerSecondAt(int level)
{
    const int lastTimed = 60 - shortestTimedInterval;
    level = std::clamp(level, slowestCounter, fastestCounter);
    if (level <= lastTimed)
        return 1000.0 / (60 - level);
    // Even steps from the last timed level up to the top.
    const double from = 1000.0 / shortestTimedInterval;
    const double perLevel = (topPixelsPerSecond - from) / (fastestCounter - lastTimed);
    return from + (level - lastTimed) * perLevel;
}

int RVSpeed::stepCounter(int counter, int delta, bool *intervalChanged)
{
    bool changed = false;
    counter += delta;
    // Up is faster forward or slower backward; down the other way round.
    const bool faster = (counter > 0) == (delta > 0);
    if (counter != 0) {
        if (faster ? canSpeedUp() : canSpeedDown()) {
            direction = counter > 0 ? 0 : 1;
            changed = faster ? speedUp() : speedDown();
        } else {
            counter -= delta;
        }
    }
    if (intervalChanged)
        *intervalChanged = changed;
    return counter;
}
