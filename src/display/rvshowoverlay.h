#pragma once

class QPainter;
class RVView;

// What a prompter view shows over the script during a show, besides its lead line: the
// countdown before the text moves, and the mark below the script's last line.
struct RVShowOverlay
{
    /// 3, 2, 1 while counting down; 0 shows nothing.
    int countdown = 0;
    /// Draw the end mark under the last line of the script, wherever that is in view.
    bool endMark = false;
    /// From the text's top to the bottom of its last line with text; the end mark goes below.
    double textBottom = -1;
};

/// Paints overlay on view, in viewport pixels, mirrored where the view shows the script
/// mirrored, so the presenter reads it the way the script reads.
void paintShowOverlay(QPainter *painter, const RVView &view, const RVShowOverlay &overlay);
