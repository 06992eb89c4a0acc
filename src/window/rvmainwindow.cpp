#include "rvmainwindow.h"
#include "ui_rvmainwindow.h"

#include "documentconverter.h"
#include "rvconfigdialog.h"
#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvlayoutjob.h"
#include "rvmotion.h"
#include "rvpaths.h"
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
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QScreen>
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
    // The show first: every piece built below drives it or follows it.
    m_core = new RVShow(this);

    ui->setupUi(this);
    postSetup();

    script = new ScriptDocument;
    script->setConversionObserver(
        [this](DocumentConverter *converter) { showConversionProgress(converter); });
    script->setReadObserver([this](ScriptLoadJob *job) { showReadProgress(job); });
    server = new RVServer(this, this, RVServer::defaultPort, RVRemoteAccess::load());
    m_webRemote = new RVWebRemote(this, m_core, this, server->access());
    m_webRemote->restore();

    StyleConfig *style = StyleConfig::instance();
    style->setBackgroundTargets(m_mainView, m_subScreenView);
    style->loadAndApply();
    if (!style->loadError().isEmpty())
        statusBar()->showMessage(style->loadError());

    escapedFullScreen = false;
    appTranslator = new QTranslator(this);
    qtTranslator = new QTranslator(this);

    m_show = new RVShowControl(m_core, this);
    // The operator's status band right under the script, on the view's page and in full screen
    // too: a widget of its own, it never covers a line, and the view keeps the screen's top, so
    // the lead line is as high as on the presenter's screen.
    m_show->infoLabel()->setParent(this);
    ui->layout_view->addWidget(m_show->infoLabel());
    // Dark beside the script and the band, also in full screen; at its own width, so the text
    // keeps its layout.
    QPalette dark = ui->verticalScrollBar_roll->palette();
    for (const QPalette::ColorRole role : { QPalette::Window, QPalette::Base })
        dark.setColor(role, QColor(28, 28, 32));
    // The thumb a little lighter, so the place still shows.
    dark.setColor(QPalette::Button, QColor(66, 66, 72));
    for (const QPalette::ColorRole role : { QPalette::Light, QPalette::Midlight })
        dark.setColor(role, QColor(86, 86, 92));
    for (const QPalette::ColorRole role : { QPalette::Mid, QPalette::Dark, QPalette::Shadow })
        dark.setColor(role, QColor(12, 12, 14));
    ui->verticalScrollBar_roll->setPalette(dark);
    ui->menuBar->insertMenu(ui->menuLangure->menuAction(), m_show->menu());
    connectShow();
}

RVMainWindow::~RVMainWindow()
{
    m_motion->timer()->stop();
    delete m_show;
    m_show = nullptr;
    // Its recogniser thread must end while the views it follows still exist.
    delete m_follower;
    m_follower = nullptr;
    // The sub-screen view shows the main view's scene: it goes first.
    if (m_subScreenView) {
        delete m_subScreenView;
        m_subScreenView = nullptr;
    }
    delete ui;
    ui = nullptr;
    delete script;
    script = nullptr;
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
    ui->layout_view->addWidget(m_mainView);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int half = screen ? screen->virtualGeometry().height() / 2 : 0;
    m_core->setLeadLineY(half, half, RVShow::Source::Core);
    m_mainView->setShow(m_core, RVView::Role::Main);

    subWindow = new RVSubView;
    m_subScreenView = new RVView(subWindow);
    m_subScreenView->setShow(m_core, RVView::Role::Presenter);
    m_subScreenView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_subScreenView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    subWindow->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    subWindow->addView(m_subScreenView);
    subWindow->hide();

    m_motion = new RVMotion(m_core, m_mainView, this);
    showSpeed();

    connect(m_mainView, &RVView::sig_rollChange, this, &RVMainWindow::slot_changeRollProess);
    connect(ui->verticalScrollBar_roll, &QScrollBar::valueChanged, this, &RVMainWindow::positionBarMoved);
    connect(m_mainView->prompterScene(), &RVGraphicsScene::sig_keyPressed, this,
            &RVMainWindow::prompterKeyPress);
    connect(m_mainView->prompterScene(), &RVGraphicsScene::sig_mousePressed, this,
            &RVMainWindow::prompterMousePress);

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

    // The presenter's screen reads mirrored while the main screen does not.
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
    m_mainView->setRichText(richText);
    textShown(place, oldPlace, oldHeight, script->text());
}

void RVMainWindow::textShown(ReadingPlace place, double oldPlace, double oldHeight, const QString &text)
{
    m_shownText = text;
    m_textShown = true;
    // The show learns of the script on screen now that it is there: a file opened starts a
    // new show; any other script replaces the one on screen, and can be started as well.
    if (std::exchange(m_openPending, false))
        m_core->openScript(text, RVShow::Source::Operator);
    else if (text != m_core->scriptText() || (!m_core->isLoaded() && !text.isEmpty()))
        m_core->replaceScript(text, m_textSource);
    m_textSource = RVShow::Source::Operator;
    // The new ranges first, so that the bar can take the place put back.
    setScrollRanges();
    // A place beyond the new end is not put back: the text shows from the top.
    auto putBack = [this](double y) {
        if (y >= 0 && y <= m_core->end())
            m_core->setPlace(y, RVShow::Source::Layout);
    };
    switch (place) {
    case ReadingPlace::Start:
        break; // where setRichText leaves it
    case ReadingPlace::WholePixel:
        putBack(std::trunc(oldPlace));
        break;
    case ReadingPlace::Exact:
        putBack(oldPlace);
        break;
    case ReadingPlace::SameShare: {
        const double share = oldHeight > 0 ? oldPlace / oldHeight : 0.0;
        putBack(std::min(share * m_mainView->prompterScene()->contentHeight(), m_core->end()));
        break;
    }
    }
    // Parts and word counts belong to the text as laid out now.
    m_core->partsChanged();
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
    ui->lb_speed->setText(QString::number(m_core->speedNumber()));
}

void RVMainWindow::repaintViews()
{
    m_mainView->updateScene();
    if (subWindow->isVisible())
        m_subScreenView->updateScene();
}

void RVMainWindow::setScrollRanges()
{
    const int top = int(m_core->end());
    ui->verticalScrollBar_roll->setRange(0, top);
    subWindow->scrollBar()->setRange(0, top);
}

QTimer *RVMainWindow::scrollTimer()
{
    return m_motion->timer();
}

// Display switches: the actions ask the show, and their check marks follow what it says.

void RVMainWindow::on_actionMainMirror_toggled(bool checked)
{
    m_core->setSwitch(RVShow::Switch::MainMirror, checked, RVShow::Source::Operator);
}

void RVMainWindow::on_actionMainLeadLine_toggled(bool checked)
{
    m_core->setSwitch(RVShow::Switch::MainLeadLine, checked, RVShow::Source::Operator);
}

void RVMainWindow::on_actionSubEnable_toggled(bool checked)
{
    m_core->setSwitch(RVShow::Switch::PresenterScreen, checked, RVShow::Source::Operator);
}

void RVMainWindow::on_actionSubMirror_toggled(bool)
{
    // The presenter's screen is always mirrored against the main one; the check mark shows
    // how it reads now, whatever is clicked.
    displayChanged();
}

void RVMainWindow::on_actionSubLeader_toggled(bool checked)
{
    m_core->setSwitch(RVShow::Switch::PresenterLeadLine, checked, RVShow::Source::Operator);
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
    const QString start = m_core->isLoaded() ? QString() : RVPaths::dataFolder(QStringLiteral("examples"));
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

    m_openPending = true;
    showScript(RichText::Rebuild, ReadingPlace::Start);
    m_scriptName = QFileInfo(path).fileName();
    retranslateDesktop();
    // A guessed encoding is told once, where it does not stop the show.
    if (!script->loadNote().isEmpty())
        statusBar()->showMessage(script->loadNote(), 15000);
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
    m_webRemote->setAccess(dialog.remoteAccess());
    // The style may have changed.
    showScript(RichText::Rebuild, ReadingPlace::WholePixel);
    StyleConfig::instance()->applyBackground();
}

QString RVMainWindow::scriptText() const
{
    return script->text();
}

void RVMainWindow::setScriptText(const QString &text, RVShow::Source source)
{
    script->setText(text);
    m_textSource = source;
    showScript(RichText::Rebuild, ReadingPlace::WholePixel);
}

QString RVMainWindow::configText() const
{
    return StyleConfig::instance()->readConfigText();
}

void RVMainWindow::replaceConfigAndScript(const QString &newConfig, const QString &newScript,
                                          const QString &peer)
{
    // The refusal last shown here, kept on the window so that only that message is taken back.
    static constexpr char refusalShown[] = "rvRemoteRefusalShown";
    QString error;
    if (!StyleConfig::instance()->writeConfigText(newConfig, &error)) {
        // The old file, the style and the script stay; the operator must know the update was lost.
        const QString refusal = tr("The style sent from %1 could not be saved: %2").arg(peer, error);
        statusBar()->showMessage(refusal);
        setProperty(refusalShown, refusal);
        return;
    }
    // A refusal still showing is out of date now; a message shown after it stays.
    const QString refusal = property(refusalShown).toString();
    if (!refusal.isEmpty() && statusBar()->currentMessage() == refusal)
        statusBar()->clearMessage();
    setProperty(refusalShown, QVariant());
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
    setScriptText(newScript, RVShow::Source::Remote);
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
