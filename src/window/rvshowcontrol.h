#pragma once

#include "rvcommand.h"
#include "rvshowplan.h"

#include <QColor>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTime>
#include <QTimer>

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class RVGraphicsTextItem;
class RVMainWindow;
class RVShow;
class RVShowPanel;
class RVView;

// Show control beside the prompter's own commands: the Show menu and the show-control window,
// the operator's figures, the speaker parts as laid out, and the keys of every command with
// those the operator may choose (clickers). What the show does lives in the show; this is how
// the operator reaches and sees it.
class RVShowControl : public QObject
{
    Q_OBJECT

public:
    /// Where a speaker's part starts.
    struct Part
    {
        QString key;
        QColor color;
        double textY = 0; // top of its first line, in text pixels
        QString firstWords;
    };

    RVShowControl(RVShow *show, RVMainWindow *window);
    ~RVShowControl() override;

    RVShow *showCore() const { return m_core; }

    /// The command a key press gives: the prompter's own keys whatever modifiers are held, the
    /// bookmark keys, and the keys of show control's commands as the operator set them.
    bool commandForKey(const QKeyEvent *event, RVCommand *command) const;

    /// The script was laid out anew (new text, style, mirror or width).
    void scriptShown();

    void retranslate();

    /// Brings the operator's figures up to date.
    void tick();

    // Pacing.
    void setTargetSeconds(int seconds);
    /// The script ends at this time of day (the next one to come).
    void setTargetEndTime(const QTime &time);
    int targetSeconds() const;
    bool targetIsEndTime() const;
    QTime targetEndTime() const;
    void setAutoPace(bool on);
    bool autoPace() const;
    double secondsToTarget() const;

    // The operator's figures.
    double elapsedSeconds() const;
    double secondsLeft() const;
    double shareRead() const;
    RVShowPlan::ReadingUnits readingUnits();
    /// Words (or characters) per minute that the current speed reads of this script.
    double unitsPerMinute();
    QString infoText();
    QLabel *infoLabel() const { return m_info; }
    /// Pixels per second of the current speed level.
    double pixelsPerSecond() const;

    // Speakers and bookmarks.
    const QList<Part> &parts();
    /// Counts the times the parts were measured anew.
    int partsGeneration() const { return m_partsGeneration; }
    /// The view position that brings the part's first line to the main lead line.
    double partPosition(const Part &part) const;
    void jumpToPart(int index);
    void previousSpeaker();
    void nextSpeaker();
    void setBookmark(int number);
    void jumpToBookmark(int number);

    // Countdown and end.
    bool countdownEnabled() const;
    bool countingDown() const;
    bool runOutEnabled() const;

    // Keys.
    /// The commands whose keys the operator may choose, in the order the keys page lists them.
    static const QList<RVCommand> &remappable();
    static QString commandName(RVCommand command);
    QString commandText(RVCommand command) const;
    QList<QKeySequence> keys(RVCommand command) const;
    static QList<QKeySequence> defaultKeys(RVCommand command);
    /// Why keys cannot be given to command (empty when they can), with the others kept.
    QString keyProblem(RVCommand command, const QList<QKeySequence> &keys) const;
    /// Gives the command these keys and saves all keys; false (nothing changed) when
    /// keyProblem has an objection.
    bool setKeys(RVCommand command, const QList<QKeySequence> &keys);
    /// Saves the whole map (keyed by int(RVCommand)) at once after checking it.
    QString setAllKeys(const QHash<int, QList<QKeySequence>> &keys);

    QAction *action(RVCommand command) const { return m_actions.value(int(command)); }
    QAction *countdownAction() const { return m_countdownAction; }
    QAction *runOutAction() const { return m_runOutAction; }
    QMenu *menu() const { return m_menu; }
    RVShowPanel *panel();
    void showPanel();

signals:
    void sig_changed();

private:
    void optionsChanged();
    void updateActionTexts();
    void loadSettings();
    void saveSetting(const QString &key, const QVariant &value);
    void saveKeys();
    QList<double> partStarts();

    RVShow *m_core;
    RVMainWindow *m_window;
    QTimer m_tick;
    QLabel *m_info = nullptr;
    QMenu *m_menu = nullptr;
    QHash<int, QAction *> m_actions;
    QAction *m_countdownAction = nullptr;
    QAction *m_runOutAction = nullptr;
    QHash<int, QList<QKeySequence>> m_keys;
    QPointer<RVShowPanel> m_panel;

    const RVGraphicsTextItem *m_partsFor = nullptr;
    QList<Part> m_parts;
    int m_partsGeneration = 0;
    bool m_partsValid = false;
    bool m_unitsValid = false;
    const RVGraphicsTextItem *m_unitsFor = nullptr;
    RVShowPlan::ReadingUnits m_units;
};
