#include "rvmainwindow.h"
#include "ui_rvmainwindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

QString programTranslation(const char *name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/i18n/") + QLatin1String(name);
}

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
        if (ui->actionEnglish->isChecked())
            on_actionEnglish_toggled(true);
        else
            ui->actionEnglish->setChecked(true); // toggled(true) switches to the source texts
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
    QCoreApplication::removeTranslator(qtTranslator);
    QCoreApplication::removeTranslator(appTranslator);
    retranslate();
}

void RVMainWindow::on_actionJapanese_triggered(bool checked)
{
    if (!checked)
        return;
    // A load discards what the translator held, so a missing file leaves it empty and the
    // texts concerned show their source form; not worth a message.
    static_cast<void>(appTranslator->load(programTranslation("Rolvane.jp.qm")));
    static_cast<void>(qtTranslator->load(qtTranslation("qt_ja.qm")));
    // The translator installed last is searched first: the program's own texts win over Qt's.
    QCoreApplication::installTranslator(qtTranslator);
    QCoreApplication::installTranslator(appTranslator);
    retranslate();
}

void RVMainWindow::on_actionChinese_triggered(bool checked)
{
    if (!checked)
        return;
    static_cast<void>(appTranslator->load(programTranslation("Rolvane.cn.qm")));
    static_cast<void>(qtTranslator->load(qtTranslation("qt_zh_CN.qm")));
    QCoreApplication::installTranslator(qtTranslator);
    QCoreApplication::installTranslator(appTranslator);
    retranslate();
}
