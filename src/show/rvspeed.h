#pragma once

// The speed ladder of the prompter: a timer interval in milliseconds and a step in pixels,
// the scroll direction, and the scroll speed each level stands for. Plain arithmetic, so it is
// tested without an application.
//
// Slower levels have a longer interval at step 1.0, faster ones interval 0 and a larger step.
// The text moves by speed times real elapsed time, so the interval and step only name a level:
// levels of 17 ms and more keep exactly step / interval, and the faster ones, which used to
// depend on how often the event loop came round, grow evenly from there to the top level's
// 7.1 pixels per frame at 60 Hz.
struct RVSpeed
{
    static constexpr int slowestInterval = 50;
    static constexpr int startInterval = 30;
    /// The counter that names the start level; its magnitude runs from 10 to 121.
    static constexpr int startCounter = 30;
    static constexpr int slowestCounter = 10;
    static constexpr int fastestCounter = 121;
    /// The shortest interval whose speed is still step / interval.
    static constexpr int shortestTimedInterval = 17;
    /// The top level's speed: 7.1 pixels per frame at 60 frames per second.
    static constexpr double topPixelsPerSecond = 7.1 * 60;

    int interval = startInterval;
    double step = 1.0;
    int direction = 0; // 0 forward (text moves up), 1 backward

    bool canSpeedUp() const;
    bool canSpeedDown() const;
    /// One level faster: true when the interval changed (a timer at it must be restarted).
    bool speedUp();
    /// One level slower: true when the interval changed.
    bool speedDown();

    /// The counter's magnitude for this level (10 … 121), counted from the interval and step.
    int level() const;
    /// Scroll speed of this level in pixels per second.
    double pixelsPerSecond() const;
    /// Scroll speed of the level whose counter magnitude is level (10 … 121).
    static double pixelsPerSecondAt(int level);

    /// Moves the signed speed counter one level up (delta 1) or down (delta -1) and the ladder
    /// with it: the counter's sign is the direction, and a level the ladder refuses leaves
    /// both as they were. Returns the new counter; intervalChanged tells whether the interval
    /// moved.
    int stepCounter(int counter, int delta, bool *intervalChanged = nullptr);
};
