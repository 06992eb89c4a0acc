#include "rvmainwindow.h"
#include "ui_rvmainwindow.h"

#include "rvpaths.h"
#include "rvregularfile.h"
#include "styleconfig.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

namespace {

QString programTranslation(const char *name)
{
    return RVPaths::dataFolder(QStringLiteral("i18n")) + QLatin1Char('/') + QLatin1String(name);
}

// The operator's choice in the Language menu, kept in config.ini beside the style.
const QString keyLanguage = QStringLiteral("interface/language");

// Qt's own catalogue: a copy shipped in the program's i18n folder wins; otherwise the one
// installed with Qt (on Debian, qt6-translations-l10n). The catalogue pulls in qtbase_*.qm
// and the like from its own folder.
QString qtTranslation(const char *name)
{
    const QString shipped = programTranslation(name);
    if (QFileInfo::exists(shipped))
        return shipped;
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

void RVMainWindow::initLanguage(int code)
{
    // The checked entry of the Language menu follows the language applied. Setting the check
    // emits no triggered(), so Japanese and Chinese are not loaded twice.
    switch (code) {
    case 1:
        on_actionChinese_triggered(true);
        ui->actionChinese->setChecked(true);
        break;
    case 2:
        // toggled(true) switches to English; an entry already checked would not toggle.
        if (ui->actionEnglish->isChecked())
            on_actionEnglish_toggled(true);
        else
            ui->actionEnglish->setChecked(true);
        break;
    case 3:
        on_actionJapanese_triggered(true);
        ui->actionJapanese->setChecked(true);
        break;
    default:
        break;
    }
    ui->actionSubEnable->setChecked(true);
}

void RVMainWindow::on_actionEnglish_toggled(bool checked)
{
    if (!checked)
        return;
    // The forms' source texts are the other catalogues' keys; English reads from its own.
    QCoreApplication::removeTranslator(qtTranslator);
    static_cast<void>(appTranslator->load(programTranslation("Rolvane.en.qm")));
    QCoreApplication::installTranslator(appTranslator);
    retranslate();
}

void RVMainWindow::on_actionJapanese_triggered(bool checked)
{
    if (checked)
        applyTranslation("Rolvane.jp.qm", "qt_ja.qm");
}

void RVMainWindow::on_actionChinese_triggered(bool checked)
{
    if (checked)
        applyTranslation("Rolvane.cn.qm", "qt_zh_CN.qm");
}

void RVMainWindow::applyTranslation(const char *program, const char *qt)
{
    // A load discards what the translator held, so a missing file leaves it empty and the
    // texts concerned show their source form; not worth a message.
    static_cast<void>(appTranslator->load(programTranslation(program)));
    static_cast<void>(qtTranslator->load(qtTranslation(qt)));
    // The translator installed last is searched first: the program's own texts win over Qt's.
    QCoreApplication::installTranslator(qtTranslator);
    QCoreApplication::installTranslator(appTranslator);
    retranslate();
}

int RVMainWindow::rememberedLanguage() const
{
    const QSettings settings(StyleConfig::instance()->configPath, QSettings::IniFormat);
    const QString name = settings.value(keyLanguage).toString();
    if (name == QLatin1String("zh_CN"))
        return 1;
    if (name == QLatin1String("en"))
        return 2;
    return 3; // Japanese, also without the key
}

void RVMainWindow::rememberLanguage(QAction *chosen)
{
    QString name = QStringLiteral("ja");
    if (chosen == ui->actionChinese)
        name = QStringLiteral("zh_CN");
    else if (chosen == ui->actionEnglish)
        name = QStringLiteral("en");
    // A config.ini that is a FIFO or a device would block the window: it is left alone.
    if (!RVRegularFile::check(StyleConfig::instance()->configPath))
        return;
    QSettings settings(StyleConfig::instance()->configPath, QSettings::IniFormat);
    settings.setValue(keyLanguage, name);
}

QString RVMainWindow::languageName() const
{
    if (ui->actionChinese->isChecked())
        return QStringLiteral("zh_CN");
    if (ui->actionEnglish->isChecked())
        return QStringLiteral("en");
    return QStringLiteral("ja");
}
