#include "rvmainwindow.h"
#include "ui_rvmainwindow.h"

#include "documentconverter.h"
#include "rvconfigdialog.h"
#include "rvglobals.h"
#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvlayoutjob.h"
#include "rvpaths.h"
#include "rvprompterhost.h"
#include "rvserver.h"
#include "rvshowcontrol.h"
#include "rvsubview.h"
#include "rvview.h"
#include "rvvoicefollower.h"
#include "rvwebremote.h"
#include "scriptdocument.h"
#include "scriptloadjob.h"
#include "styleconfig.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTranslator>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Calls back when the watched widget is resized.
class ResizeWatcher : public QObject
{
public:
    ResizeWatcher(QObject *parent, std::function<void()> resized)
        : QObject(parent)
        , m_resized(std::move(resized))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_resized();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_resized;
};

} // namespace

RVMainWindow::RVMainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::RVMainWindow)
{
    // The icons are compiled into the core library, whose resource initialiser a linker
    // would otherwise drop.
    Q_INIT_RESOURCE(rolvane);
    // The views reach the window through the host from their first paint on.
    setPrompterHost(this);
    // A steady frame matters more here than saving wake-ups. Each frame aims the next.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);

    ui->setupUi(this);
    postSetup();

    script = new ScriptDocument;
    script->setConversionObserver(
        [this](DocumentConverter *converter) { showConversionProgress(converter); });
    script->setReadObserver([this](ScriptLoadJob *job) { showReadProgress(job); });
    server = new RVServer(this, this, RVServer::defaultPort, RVRemoteAccess::load());
    m_webRemote = new RVWebRemote(this, this);
    m_webRemote->restore();

    StyleConfig *style = StyleConfig::instance();
    style->setBackgroundTargets(m_mainView, m_subScreenView);
    style->loadAndApply();
    if (!style->loadError().isEmpty())
        statusBar()->showMessage(style->loadError());

    escapedFullScreen = false;
    scriptLoaded = false;
    appTranslator = new QTranslator(this);
    qtTranslator = new QTranslator(this);

    m_show = new RVShowControl(this);
}

RVMainWindow::~RVMainWindow()
{
    timer.stop();
    delete m_show;
    m_show = nullptr;
    // Its recogniser thread must end while the views it follows still exist.
    delete m_follower;
    m_follower = nullptr;
    if (prompterHost() == this)
        setPrompterHost(nullptr);
    if (g_mainWindow == this)
        g_mainWindow = nullptr;

    // The sub-screen view shows the main view's scene: it goes first.
    if (m_subScreenView) {
        if (g_subScreenView == m_subScreenView)
            g_subScreenView = nullptr;
        delete m_subScreenView;
        m_subScreenView = nullptr;
    }
    delete ui;
    ui = nullptr;
    delete script;
    script = nullptr;
    if (g_mainView == m_mainView)
        g_mainView = nullptr;
    // Without its window an emptied presenter window could not be closed any more.
    delete subWindow;
    subWindow = nullptr;
}

void RVMainWindow::postSetup()
{
    auto *languages = new QActionGroup(this);
    languages->setExclusive(true);
    languages->addAction(ui->actionChinese);
    languages->addAction(ui->actionEnglish);
    languages->addAction(ui->actionJapanese);

    editor = new QPlainTextEdit(this);
    editor->setFont(QFont(QStringLiteral("黑体"), 50));
    ui->labout_edit->addWidget(editor);

    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);

    m_mainView = new RVView(this);
    g_mainView = m_mainView;
    ui->layout_view->addWidget(m_mainView);

    subWindow = new RVSubView;
    m_subScreenView = new RVView(subWindow);
    g_subScreenView = m_subScreenView;
    m_subScreenView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_subScreenView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    subWindow->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    subWindow->addView(m_subScreenView);
    subWindow->hide();

    speed = 30;
    showSpeed();

    connect(&timer, &QTimer::timeout, this, &RVMainWindow::slot_scroll);
    connect(m_mainView, &RVView::sig_rollChange, this, &RVMainWindow::slot_changeRollProess);
    connect(ui->verticalScrollBar_roll, &QScrollBar::valueChanged, m_mainView, &RVView::slot_rollValueChange);

    ui->btn_openFile->setDefaultAction(ui->actionOpenfile);
    ui->btn_config->setDefaultAction(ui->actionConfig);
    ui->btn_tool->setDefaultAction(ui->actionTool);
    ui->btn_speedDown->setDefaultAction(ui->actionDownspeed);
    ui->btn_speedUp->setDefaultAction(ui->actionUpspeed);
    ui->btn_playAndPause->setDefaultAction(ui->actionPlay);
    ui->btn_stopAndReset->setDefaultAction(ui->actionStop);
    ui->btn_mainMirror->setDefaultAction(ui->actionMainMirror);
    ui->btn_mainLeadLine->setDefaultAction(ui->actionMainLeadLine);
    ui->btn_subEnable->setDefaultAction(ui->actionSubEnable);
    ui->btn_subMirror->setDefaultAction(ui->actionSubMirror);
    ui->btn_subLeadLine->setDefaultAction(ui->actionSubLeader);
    ui->btn_pageUp->setDefaultAction(ui->actionPageUp);
    ui->btn_pageDown->setDefaultAction(ui->actionPageDown);
    ui->btn_home->setDefaultAction(ui->actionHome);
    ui->btn_end->setDefaultAction(ui->actionEnd);
    ui->btn_quit->setDefaultAction(ui->actionQuit);

    ui->actionSubMirror->setChecked(true);

    ui->wgt_console->hide();
    ui->wgt_tool->hide();
    ui->progressBar_roll->hide();

    ui->actionMainLeadLine->setChecked(false);
    ui->actionSubLeader->setChecked(false);

    setupFollow();
    setUpLayoutProgress();
    setUpDesktop();

    // The text is laid out at the view's width; a script opened before the window manager has
    // maximized the window would otherwise stay in a narrow column.
    m_mainView->installEventFilter(new ResizeWatcher(this, [this] {
        if (m_relayoutPending)
            return;
        m_relayoutPending = true;
        QTimer::singleShot(0, this, &RVMainWindow::relayoutForWidth);
    }));
}

void RVMainWindow::relayoutForWidth()
{
    m_relayoutPending = false;
    const RVGraphicsTextItem *item = m_mainView->prompterScene()->textItem();
    if (!item || !m_textShown || qAbs(item->textWidth() - m_mainView->textWidth()) < 1.0)
        return;
    // A text being laid out at this width already will do.
    if (m_layoutJob && qAbs(m_layoutJob->width() - m_mainView->textWidth()) < 1.0)
        return;
    showScript(RichText::Keep, ReadingPlace::SameShare);
}

void RVMainWindow::showScript(RichText text, ReadingPlace place, bool fromEditor)
{
    if (script->text().size() >= backgroundLayoutChars) {
        startLayout(place, fromEditor);
        return;
    }
    // A short script shows at once, and replaces a long one still being laid out.
    dropLayout();
    if (text == RichText::Rebuild || richText.isEmpty())
        richText = script->buildRichText();
    const double oldPlace = m_mainView->position();
    const double oldHeight = m_mainView->prompterScene()->contentHeight();
    // The echo writes whole numbers into the position bar, and a bar that moves positions the
    // view; held quiet here, it cannot round the place put back.
    const QSignalBlocker quiet(ui->verticalScrollBar_roll);
    m_mainView->setRichText(richText);
    textShown(place, oldPlace, oldHeight, script->text());
}

void RVMainWindow::textShown(ReadingPlace place, double oldPlace, double oldHeight, const QString &text)
{
    m_shownText = text;
    m_textShown = true;
    // The new ranges first, so that the bar can take the place put back.
    setScrollRanges();
    switch (place) {
    case ReadingPlace::Start:
        break; // where setRichText leaves it
    case ReadingPlace::WholePixel:
        m_mainView->setPosition(std::trunc(oldPlace));
        break;
    case ReadingPlace::Exact:
        m_mainView->setPosition(oldPlace);
        break;
    case ReadingPlace::SameShare: {
        const double share = oldHeight > 0 ? oldPlace / oldHeight : 0.0;
        m_mainView->setPosition(
            std::min(share * m_mainView->prompterScene()->contentHeight(), m_mainView->maximum()));
        break;
    }
    }
    // Parts and word counts belong to the text as laid out now.
    if (m_show)
        m_show->scriptShown();
}

void RVMainWindow::retranslate()
{
    ui->retranslateUi(this);
    showSpeed();
    updateFollowAction();
    retranslateDesktop();
    if (m_show)
        m_show->retranslate();
}

void RVMainWindow::showSpeed()
{
    ui->lb_speed->setText(QString::number(speed));
}

void RVMainWindow::repaintViews()
{
    m_mainView->updateScene();
    if (subWindow->isVisible())
        m_subScreenView->updateScene();
}

void RVMainWindow::setScrollRanges()
{
    const int top = int(m_mainView->maximum());
    ui->verticalScrollBar_roll->setRange(0, top);
    subWindow->scrollBar()->setRange(0, top);
}

// Display switches

void RVMainWindow::on_actionMainMirror_toggled(bool checked)
{
    m_mainView->setMirror(checked);
    showScript(RichText::Keep, ReadingPlace::Exact);
}

void RVMainWindow::on_actionMainLeadLine_toggled(bool checked)
{
    m_mainView->setLeadLineVisible(checked);
    m_mainView->updateScene();
}

void RVMainWindow::on_actionSubEnable_toggled(bool checked)
{
    if (checked) {
        if (!subWindow->switchOn(m_subScreenView, m_mainView, this))
            ui->actionSubEnable->setChecked(false);
    } else {
        subWindow->switchOff();
    }
}

void RVMainWindow::on_actionSubMirror_toggled(bool)
{
    // The presenter's screen is always mirrored; the action only shows that.
}

void RVMainWindow::on_actionSubLeader_toggled(bool checked)
{
    m_subScreenView->setLeadLineVisible(checked);
    m_subScreenView->updateScene();
}

void RVMainWindow::on_actionTool_toggled(bool checked)
{
    ui->wgt_tool->setVisible(checked);
}

// Script

void RVMainWindow::on_actionOpenfile_triggered()
{
    // Qt's own file dialog splits patterns at blanks, so the list goes in parentheses as well.
    // Until a script is open the dialog starts at the sample scripts.
    const QString start = scriptLoaded ? QString() : RVPaths::dataFolder(QStringLiteral("examples"));
    const QString path = QFileDialog::getOpenFileName(
        this, tr("open file"), start,
        QStringLiteral(
            "*.txt;*.md;*.doc;*.docx;*.odt;*.rtf;*.pdf (*.txt *.md *.doc *.docx *.odt *.rtf *.pdf)"));
    if (path.isEmpty())
        return; // cancelled
    openScriptFile(path);
}

bool RVMainWindow::openScriptFile(const QString &path)
{
    // A conversion runs a local event loop; a second open from it would nest another.
    if (m_opening)
        return false;
    m_opening = true;
    m_conversionCancelled = false;

    m_remoteScriptDuringOpen.reset();

    const bool loaded = script->load(path);

    delete m_conversionProgress;
    m_conversionProgress = nullptr;
    m_converter = nullptr;
    m_readJob = nullptr;
    m_opening = false;

    // A script that came over the network meanwhile stays, even if the conversion ended
    // before it could be cancelled.
    if (m_remoteScriptDuringOpen) {
        if (loaded)
            script->setText(*m_remoteScriptDuringOpen);
        m_remoteScriptDuringOpen.reset();
        return false;
    }

    if (!loaded) {
        if (!m_conversionCancelled && !script->loadCancelled()) {
            QString reason = script->loadError();
            if (reason.isEmpty())
                reason = tr("The file could not be read.");
            QMessageBox::warning(this, tr("warning"),
                                 tr("Cannot open \"%1\".\n%2").arg(QDir::toNativeSeparators(path), reason));
        }
        return false;
    }

    showScript(RichText::Rebuild, ReadingPlace::Start);
    scriptLoaded = true;
    m_scriptName = QFileInfo(path).fileName();
    retranslateDesktop();
    // A guessed encoding is told once, where it does not stop the show.
    if (!script->loadNote().isEmpty())
        statusBar()->showMessage(script->loadNote(), 15000);
    if (m_show)
        m_show->scriptOpened();
    return true;
}

void RVMainWindow::showReadProgress(ScriptLoadJob *job)
{
    delete m_conversionProgress;
    m_conversionProgress = new QProgressDialog(tr("Reading the script…"), tr("Cancel"), 0, 0, this);
    m_conversionProgress->setWindowTitle(tr("open file"));
    m_conversionProgress->setWindowModality(Qt::WindowModal);
    // Most scripts are read long before anyone could look at a dialog.
    m_conversionProgress->setMinimumDuration(1000);
    m_conversionProgress->setAutoClose(false);
    m_conversionProgress->setAutoReset(false);
    m_readJob = job;
    connect(m_conversionProgress, &QProgressDialog::canceled, job, [this, job] {
        m_conversionCancelled = true;
        job->cancel();
    });
}

void RVMainWindow::showConversionProgress(DocumentConverter *converter)
{
    m_converter = converter;
    delete m_conversionProgress;
    m_conversionProgress
        = new QProgressDialog(tr("Converting the document with LibreOffice…"), tr("Cancel"), 0, 0, this);
    m_conversionProgress->setWindowTitle(tr("open file"));
    m_conversionProgress->setWindowModality(Qt::WindowModal);
    m_conversionProgress->setMinimumDuration(0);
    m_conversionProgress->setAutoClose(false);
    m_conversionProgress->setAutoReset(false);
    connect(m_conversionProgress, &QProgressDialog::canceled, this, [this] {
        m_conversionCancelled = true;
        if (m_converter)
            m_converter->cancel();
    });
    m_conversionProgress->show();
}

void RVMainWindow::on_actionEdit_triggered(bool checked)
{
    if (checked) {
        editor->clear();
        editor->setPlainText(script->text());
        ui->stackedWidget->setCurrentIndex(1);
        return;
    }
    script->setText(editor->toPlainText());
    showScript(RichText::Rebuild, ReadingPlace::Start, true);
    ui->stackedWidget->setCurrentIndex(0);
}

void RVMainWindow::on_actionConfig_triggered()
{
    RVConfigDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    server->setAccess(dialog.remoteAccess());
    // The style may have changed.
    showScript(RichText::Rebuild, ReadingPlace::WholePixel);
    StyleConfig::instance()->applyBackground();
}

QString RVMainWindow::scriptText() const
{
    return script->text();
}

void RVMainWindow::setScriptText(const QString &text)
{
    script->setText(text);
    showScript(RichText::Rebuild, ReadingPlace::WholePixel);
}

QString RVMainWindow::configText() const
{
    return StyleConfig::instance()->readConfigText();
}

void RVMainWindow::replaceConfigAndScript(const QString &newConfig, const QString &newScript,
                                          const QString &peer)
{
    QString error;
    if (!StyleConfig::instance()->writeConfigText(newConfig, &error)) {
        // The old file, the style and the script stay; the operator must know the update was lost.
        statusBar()->showMessage(tr("The style sent from %1 could not be saved: %2").arg(peer, error));
        return;
    }
    if (m_opening) {
        // The operator sees the script the peer sent, not the document that was still loading.
        m_remoteScriptDuringOpen = newScript;
        QString source;
        if (m_converter)
            source = m_converter->sourcePath();
        else if (m_readJob)
            source = m_readJob->sourcePath();
        const QString document = QFileInfo(source).fileName();
        m_conversionCancelled = true;
        if (m_converter)
            m_converter->cancel();
        if (m_readJob)
            m_readJob->cancel();
        statusBar()->showMessage(
            tr("A script arrived from %1 while \"%2\" was being opened: opening it was cancelled.")
                .arg(peer, document));
    }
    setScriptText(newScript);
}

// Application

void RVMainWindow::on_actionQuit_triggered()
{
    QCoreApplication::quit();
}

void RVMainWindow::on_actionHelp_triggered()
{
    showHelp();
}

void RVMainWindow::on_actionAbout_triggered()
{
}
