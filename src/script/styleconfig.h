#pragma once

#include <QColor>
#include <QMap>
#include <QPointer>
#include <QString>

class QGraphicsView;
class QSettings;

// The one process-wide display style: background, font, size, line height, alignment and
// the colour of each role, with config.ini as its store. Reached through instance().
class StyleConfig
{
public:
    static StyleConfig *instance();

    QColor backgroundColor;
    int lineHeight;
    QString fontFamily;
    int fontSize;
    int alignment; // Qt alignment flag value: 1 left, 2 right, anything else centred
    QMap<QString, QColor> roleColors;
    QString configPath;

    /// Writes every style key that config.ini lacks, with the value held in memory.
    void ensureDefaults();
    /// ensureDefaults(), reads the five keys into the fields and paints the views' backgrounds.
    /// A config.ini that is not a regular file (a FIFO, a device, a folder) is left alone: the
    /// style held in memory is used and loadError() says why.
    void loadAndApply();
    /// Why the last loadAndApply() did not read config.ini; empty when it did.
    QString loadError() const { return m_loadError; }
    /// Writes the five style keys and the role colours; other keys and sections of the file stay.
    void save();
    /// Replaces the role map with the one stored in the settings, when they hold one.
    void loadRoleColors(QSettings &settings);
    /// The role map as it is on a fresh start: five markers, five distinct colours.
    static QMap<QString, QColor> defaultRoleColors();

    /// The views whose background follows backgroundColor; either may be null.
    void setBackgroundTargets(QGraphicsView *mainView, QGraphicsView *subView);
    /// Gives both target views a solid brush of backgroundColor.
    void applyBackground();

    // Used by the remote-control server.
    QString readConfigText() const;
    /// Replaces config.ini with `text` and reloads the style from it. False, with the reason
    /// in `error`, when the file could not be written: the old file and the style stay.
    bool writeConfigText(const QString &text, QString *error = nullptr);
    void reloadStyle(const QString &path);

    static QString colorToText(const QColor &color);
    static QColor textToColor(const QString &text);
    static QString colorToHex(const QColor &color);

    /// Where config.ini lives: the program folder when it can be written, else the user's
    /// config folder.
    static QString defaultConfigPath();

private:
    StyleConfig();
    /// False, with the reason, when configPath names something other than a regular file;
    /// opening a FIFO or a device would block the program.
    bool configFileUsable(QString *reason = nullptr) const;

    Q_DISABLE_COPY(StyleConfig)

    QPointer<QGraphicsView> m_mainView;
    QPointer<QGraphicsView> m_subView;
    QString m_loadError;
};
