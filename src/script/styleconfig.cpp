#include "styleconfig.h"

#include "rvpaths.h"
#include "rvregularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QGraphicsView>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>

namespace {
const QString keyBackground = QStringLiteral("style/backgroundColor");
const QString keyLineHeight = QStringLiteral("style/lineHeight");
const QString keyFontFamily = QStringLiteral("style/fontFamily");
const QString keyFontSize = QStringLiteral("style/fontSize");
const QString keyAlignment = QStringLiteral("style/alignment");
// The role colours: an array of marker and colour text pairs in a section of their own, so the
// five style keys stay exactly as peers of the remote control know them.
const QString keyRoles = QStringLiteral("roles");
const QString keyRoleMarker = QStringLiteral("marker");
const QString keyRoleColor = QStringLiteral("color");
} // namespace

StyleConfig *StyleConfig::instance()
{
    static StyleConfig *config = new StyleConfig; // lives until the process ends
    return config;
}

StyleConfig::StyleConfig()
    : backgroundColor(Qt::black)
    , lineHeight(100)
    , fontFamily(QStringLiteral(u"宋体"))
    , fontSize(72)
    , alignment(1)
{
    roleColors = defaultRoleColors();
    configPath = defaultConfigPath();
}

QMap<QString, QColor> StyleConfig::defaultRoleColors()
{
    // Light enough to read on the black default background, and easy to tell apart.
    return {
        { QStringLiteral("[roler_A]"), QColor(255, 255, 255) },
        { QStringLiteral("[roler_B]"), QColor(255, 210, 63) },
        { QStringLiteral("[roler_C]"), QColor(95, 208, 255) },
        { QStringLiteral("[roler_D]"), QColor(130, 230, 130) },
        { QStringLiteral("[roler_E]"), QColor(255, 143, 200) },
    };
}

QString StyleConfig::defaultConfigPath()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    // A probe file tells whether the folder can really be written (permissions, read-only
    // mounts); QFileInfo::isWritable alone misses the latter.
    QTemporaryFile probe(programDir + QStringLiteral("/.rolvane-write-test-XXXXXX"));
    // An installed program's folder belongs to the system, even where it can be written.
    if (!programDir.isEmpty() && !RVPaths::isInstalled() && probe.open())
        return programDir + QStringLiteral("/config.ini");
    const QString userDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(userDir);
    return userDir + QStringLiteral("/config.ini");
}

bool StyleConfig::configFileUsable(QString *reason) const
{
    return RVRegularFile::check(configPath, reason);
}

void StyleConfig::ensureDefaults()
{
    if (!configFileUsable())
        return;
    QSettings settings(configPath, QSettings::IniFormat);
    if (!settings.contains(keyBackground))
        settings.setValue(keyBackground, colorToText(backgroundColor));
    if (!settings.contains(keyLineHeight))
        settings.setValue(keyLineHeight, lineHeight);
    if (!settings.contains(keyFontFamily))
        settings.setValue(keyFontFamily, fontFamily);
    if (!settings.contains(keyFontSize))
        settings.setValue(keyFontSize, fontSize);
    if (!settings.contains(keyAlignment))
        settings.setValue(keyAlignment, alignment);
}

void StyleConfig::loadAndApply()
{
    m_loadError.clear();
    QString reason;
    if (!configFileUsable(&reason)) {
        m_loadError = QCoreApplication::translate("StyleConfig",
                                                  "The style was not read: %1 The default style is used.")
                          .arg(reason);
        applyBackground();
        return;
    }
    ensureDefaults();
    reloadStyle(configPath);
}

// The one reader of the five keys, for start-up and for the remote-control server.
void StyleConfig::reloadStyle(const QString &path)
{
    // Opening a FIFO or a device would block the program.
    if (!RVRegularFile::check(path))
        return;
    {
        QSettings settings(path, QSettings::IniFormat);
        backgroundColor = textToColor(settings.value(keyBackground).toString());
        lineHeight = settings.value(keyLineHeight).toInt();
        fontFamily = settings.value(keyFontFamily).toString();
        fontSize = settings.value(keyFontSize).toInt();
        alignment = settings.value(keyAlignment).toInt();
        loadRoleColors(settings);
    }
    applyBackground();
}

void StyleConfig::loadRoleColors(QSettings &file)
{
    // The stored size is anybody's word (peers of the remote control replace the file): only
    // as many entries as the file holds are looked at.
    file.beginGroup(keyRoles);
    const qsizetype stored = file.childGroups().size();
    file.endGroup();
    const int count = int(std::min<qsizetype>(file.beginReadArray(keyRoles), stored));
    QMap<QString, QColor> roles;
    for (int i = 0; i < count; ++i) {
        file.setArrayIndex(i);
        if (file.contains(keyRoleMarker))
            roles[file.value(keyRoleMarker).toString()] = textToColor(file.value(keyRoleColor).toString());
    }
    file.endArray();
    // A file without role colours (the first start, a peer's file of the five style keys)
    // leaves the colours in force.
    if (!roles.isEmpty())
        roleColors = roles;
}

void StyleConfig::save()
{
    if (!configFileUsable())
        return;
    QSettings settings(configPath, QSettings::IniFormat);
    settings.setValue(keyBackground, colorToText(backgroundColor));
    settings.setValue(keyLineHeight, lineHeight);
    settings.setValue(keyFontFamily, fontFamily);
    settings.setValue(keyFontSize, fontSize);
    settings.setValue(keyAlignment, alignment);
    settings.remove(keyRoles);
    settings.beginWriteArray(keyRoles, int(roleColors.size()));
    int i = 0;
    for (auto it = roleColors.cbegin(); it != roleColors.cend(); ++it, ++i) {
        settings.setArrayIndex(i);
        settings.setValue(keyRoleMarker, it.key());
        settings.setValue(keyRoleColor, colorToText(it.value()));
    }
    settings.endArray();
}

void StyleConfig::setBackgroundTargets(QGraphicsView *mainView, QGraphicsView *subView)
{
    m_mainView = mainView;
    m_subView = subView;
}

void StyleConfig::applyBackground()
{
    const QBrush brush(backgroundColor, Qt::SolidPattern);
    if (m_mainView)
        m_mainView->setBackgroundBrush(brush);
    if (m_subView)
        m_subView->setBackgroundBrush(brush);
}

QString StyleConfig::colorToText(const QColor &color)
{
    // An invalid colour reports 0 for every component, so it reads as black.
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(0, 0, 0);
    return QStringLiteral("rgb(%1, %2, %3)").arg(rgb.red()).arg(rgb.green()).arg(rgb.blue());
}

QColor StyleConfig::textToColor(const QString &text)
{
    QString rest = text;
    rest.remove(QStringLiteral("rgb"));
    rest.remove(QLatin1Char('('));
    rest.remove(QLatin1Char(')'));
    rest.remove(QLatin1Char(' '));
    const QStringList parts = rest.split(QLatin1Char(','));
    if (parts.size() != 3)
        return QColor(Qt::white);
    const int red = parts.at(0).toInt();
    const int green = parts.at(1).toInt();
    const int blue = parts.at(2).toInt();
    auto inRange = [](int c) { return c >= 0 && c <= 255; };
    if (!inRange(red) || !inRange(green) || !inRange(blue))
        return QColor(); // invalid: drawn black
    return QColor(red, green, blue, 255);
}

QString StyleConfig::colorToHex(const QColor &color)
{
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(0, 0, 0);
    auto hex = [](int c) { return QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0')); };
    return QLatin1Char('#') + hex(rgb.red()) + hex(rgb.green()) + hex(rgb.blue());
}
