#include "rvconfigdialog.h"
#include "rvmainwindow.h"
#include "rvshow.h"
#include "rvshowcontrol.h"
#include "rvshowplan.h"
#include "rvview.h"
#include "styleconfig.h"

#include "modaldialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEngine>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRawFont>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const char *childVariable = "ROLVANE_LANGUAGE_CHILD";

bool oneMonitor()
{
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    return desktop.width() / desktop.height() < 2;
}

// Creates the main window as start-up does: shown maximized, then the language start-up.
// On a desktop without room for the presenter's screen, start-up warns once; that box is
// answered here, its title, text and button kept in `warning`.
RVMainWindow *startProgram(const QString &configPath, QStringList *warning = nullptr)
{
    StyleConfig::instance()->configPath = configPath;
    auto *window = new RVMainWindow;
    window->showMaximized();
    if (oneMonitor()) {
        onNextModal<QMessageBox>([warning](QMessageBox *box) {
            if (warning)
                *warning << box->windowTitle() << box->text() << box->button(QMessageBox::Ok)->text();
            box->button(QMessageBox::Ok)->click();
        });
    }
    window->initLanguage(3);
    return window;
}

// Runs one test function of this program in a child process; false (with its output shown)
// when it fails.
bool runChild(const QString &program, const QString &function, const QString &configPath,
              const QString &display = QString())
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(childVariable), configPath);
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, { function });
    const bool finished = child.waitForFinished(120000);
    const QByteArray output = child.readAll();
    const bool passed = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && output.contains("PASS   : ChildRun::" + function.toLatin1() + "()");
    if (!passed)
        qWarning("%s", output.constData());
    return passed;
}

template<typename T> T *child(QObject *parent, const char *name)
{
    T *object = parent->findChild<T *>(QLatin1String(name));
    if (!object)
        qWarning("no %s", name);
    return object;
}

QStringList menuTitles(RVMainWindow *window)
{
    QStringList titles;
    for (const char *name : { "menuFil", "menuEdit", "menuControl", "menuLangure", "menuHelp" })
        titles << child<QMenu>(window, name)->title();
    return titles;
}

QString checkedLanguage(RVMainWindow *window)
{
    QStringList checked;
    for (const char *name : { "actionChinese", "actionEnglish", "actionJapanese" }) {
        if (child<QAction>(window, name)->isChecked())
            checked << QLatin1String(name);
    }
    return checked.join(QLatin1Char(','));
}

// Opens the settings dialog through the window's command and hands it to `look` before it is
// cancelled.
bool lookAtSettings(RVMainWindow *window, std::function<void(RVConfigDialog *)> look)
{
    auto seen = std::make_shared<bool>(false);
    onNextModal<RVConfigDialog>([seen, look](RVConfigDialog *dialog) {
        *seen = true;
        look(dialog);
        dialog->reject();
    });
    child<QAction>(window, "actionConfig")->trigger();
    return *seen;
}

// The settings dialog's font size warning: the box's title and text are the program's, its
// button is Qt's.
QStringList fontSizeWarning(RVMainWindow *window)
{
    auto texts = std::make_shared<QStringList>();
    lookAtSettings(window, [texts](RVConfigDialog *dialog) {
        onNextModal<QMessageBox>([texts](QMessageBox *box) {
            *texts << box->windowTitle() << box->text() << box->button(QMessageBox::Ok)->text();
            box->button(QMessageBox::Ok)->click();
        });
        child<QComboBox>(dialog, "cbx_fontSize")->setEditText(QStringLiteral("0"));
        child<QPushButton>(dialog, "btn_OK")->click();
    });
    return *texts;
}

// A paint device that keeps the text drawn on it, so what a view draws over the script can be read.
class TextRecorder : public QPaintDevice
{
public:
    explicit TextRecorder(QSize size)
        : m_size(size)
        , m_engine(&texts)
    {
    }

    QPaintEngine *paintEngine() const override { return &m_engine; }
    QString text() const { return texts.join(QString()); }

    QStringList texts;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 96; // the four resolutions
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(QStringList *texts)
            : QPaintEngine(AllFeatures)
            , m_texts(texts)
        {
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override { }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override { }
        void drawPath(const QPainterPath &) override { }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
        void drawLines(const QLineF *, int) override { }
        void drawRects(const QRectF *, int) override { }
        void drawTextItem(const QPointF &, const QTextItem &item) override { m_texts->append(item.text()); }
        Type type() const override { return User; }

    private:
        QStringList *m_texts;
    };

    QSize m_size;
    mutable Engine m_engine;
};

QString overlayText(RVView *view)
{
    const QSize size = view->viewport()->size();
    TextRecorder recorder(size);
    QPainter painter(&recorder);
    view->render(&painter, QRectF(QPointF(0, 0), size), view->viewport()->rect());
    painter.end();
    return recorder.text();
}

// Whether every character of `text` is drawn from a real glyph (not the empty box of a font
// that lacks it), with the fonts and fallbacks that `font` resolves to.
QStringList missingGlyphs(const QString &text, const QFont &font)
{
    QStringList missing;
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        missing << QStringLiteral("no glyphs for ") + text;
    for (const QGlyphRun &run : runs) {
        for (quint32 index : run.glyphIndexes()) {
            if (index == 0)
                missing << text + QStringLiteral(" in ") + run.rawFont().familyName();
        }
    }
    for (const QChar c : text) {
        if (c.isSpace() || c.unicode() < 0x80)
            continue;
        bool found = false;
        for (const QGlyphRun &run : runs)
            found = found || run.rawFont().supportsCharacter(c);
        if (!found)
            missing << QString(c);
    }
    return missing;
}

} // namespace

// The interface languages on the real main window: start-up in Japanese, the three language
// entries, what follows a switch, and the fonts that make the texts readable.
class TestLanguages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void programFileMissing();
    void startupWarningInJapanese();
    void startupIsJapanese();
    void english();
    void startupCodes_data();
    void startupCodes();
    void chineseReplacesJapaneseInSameTranslators();
    void speedLabelAfterSwitch_data();
    void speedLabelAfterSwitch();
    void statusBandFollowsLanguage();
    void settingsDialogFollowsLanguage();
    void cjkFonts_data();
    void cjkFonts();

private:
    void switchTo(const char *action);

    QTemporaryDir m_dir;
    RVMainWindow *m_window = nullptr;
};

void TestLanguages::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    const QString i18n = QCoreApplication::applicationDirPath() + QStringLiteral("/i18n/");
    for (const char *name : { "Rolvane.jp.qm", "Rolvane.cn.qm" })
        QVERIFY2(QFile::exists(i18n + QLatin1String(name)), name);
}

void TestLanguages::cleanupTestCase()
{
    delete m_window;
}

// Every test but the start-up one begins by choosing its language, so each can also run alone.
void TestLanguages::switchTo(const char *action)
{
    if (!m_window) {
        m_window = startProgram(m_dir.filePath(QStringLiteral("config.ini")));
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    child<QAction>(m_window, action)->trigger();
}

// The program folder is copied without Rolvane.cn.qm and with a qt_ja.qm of its own, and this
// test program runs from there: the copy's i18n folder is the one it reads.
void TestLanguages::programFileMissing()
{
    const QString programDir = m_dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(programDir + QStringLiteral("/i18n")));
    const QString copy = programDir + QStringLiteral("/tst_languages");
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/i18n/Rolvane.jp.qm"),
                        programDir + QStringLiteral("/i18n/Rolvane.jp.qm")));
    // A shipped Qt catalogue wins over Qt's own; a Chinese one under the Japanese name shows it.
    const QString qtChinese
        = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
    QVERIFY(QFile::copy(qtChinese, programDir + QStringLiteral("/i18n/qt_ja.qm")));

    QVERIFY(
        runChild(copy, QStringLiteral("withoutProgramChinese"), m_dir.filePath(QStringLiteral("child.ini"))));
}

// On one monitor the start-up warns that there is no presenter's screen: already in Japanese,
// since the language is applied first.
void TestLanguages::startupWarningInJapanese()
{
    const QString display = qEnvironmentVariable("ROLVANE_SINGLE_DISPLAY");
    if (display.isEmpty() && !oneMonitor())
        QSKIP("needs a one-monitor display (ROLVANE_SINGLE_DISPLAY)");
    QVERIFY(runChild(QCoreApplication::applicationFilePath(), QStringLiteral("startupWarning"),
                     m_dir.filePath(QStringLiteral("child-warning.ini")), display));
}

void TestLanguages::startupIsJapanese()
{
    QVERIFY(!m_window);
    m_window = startProgram(m_dir.filePath(QStringLiteral("config.ini")));
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    QCOMPARE(menuTitles(m_window),
             QStringList({ QStringLiteral(u"ファイル"), QStringLiteral(u"編集"), QStringLiteral(u"操作"),
                           QStringLiteral(u"言語"), QStringLiteral(u"ヘルプ") }));
    QCOMPARE(child<QAction>(m_window, "actionOpenfile")->text(), QStringLiteral(u"ファイルを開く"));
    QCOMPARE(child<QAction>(m_window, "actionJapanese")->text(), QStringLiteral(u"日本語"));
    QCOMPARE(child<QLabel>(m_window, "lb_speed")->text(), QStringLiteral("30"));
    // The Language menu shows the language the texts are in.
    QCOMPARE(checkedLanguage(m_window), QStringLiteral("actionJapanese"));
    // Qt's own texts are Japanese too.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral(u"キャンセル"));
    // The start-up ends by switching the presenter's screen on (or by warning, on one monitor).
    QCOMPARE(child<QAction>(m_window, "actionSubEnable")->isChecked(), !oneMonitor());
}

// English reads from a catalogue of its own: proper English for the forms' source texts,
// which stay the other catalogues' keys. Qt's own texts are back in their source form.
void TestLanguages::english()
{
    switchTo("actionEnglish");
    QCOMPARE(menuTitles(m_window),
             QStringList({ QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("Control"),
                           QStringLiteral("Language"), QStringLiteral("Help") }));
    QCOMPARE(child<QAction>(m_window, "actionChinese")->text(), QStringLiteral(u"简体中文"));
    QCOMPARE(child<QAction>(m_window, "actionEnglish")->text(), QStringLiteral("English"));
    QCOMPARE(child<QAction>(m_window, "actionJapanese")->text(), QStringLiteral(u"日本語"));
    QCOMPARE(child<QAction>(m_window, "actionOpenfile")->text(), QStringLiteral(u"Open file…"));
    QCOMPARE(child<QAction>(m_window, "actionUpspeed")->text(), QStringLiteral("Faster"));
    QCOMPARE(child<QAction>(m_window, "actionSubLeader")->text(),
             QStringLiteral("Lead line on the presenter screen"));
    QCOMPARE(child<QAbstractButton>(m_window, "btn_speedUp")->text(), QStringLiteral("Faster"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Rolvane 1.2"));
    QCOMPARE(checkedLanguage(m_window), QStringLiteral("actionEnglish"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    QCOMPARE(QCoreApplication::translate("RVMainWindow", "File"), QStringLiteral("File"));
    QTranslator *english = nullptr;
    for (QTranslator *translator : m_window->findChildren<QTranslator *>()) {
        if (translator->language() == QLatin1String("en_US"))
            english = translator;
    }
    QVERIFY2(english, "the English catalogue is not loaded");
}

// The start-up step's codes, each from another language than its own.
void TestLanguages::startupCodes_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("menuTitle");
    QTest::addColumn<QString>("checked");
    QTest::addRow("1 Simplified Chinese")
        << QStringLiteral("actionEnglish") << 1 << QStringLiteral(u"文件") << QStringLiteral("actionChinese");
    QTest::addRow("2 source texts") << QStringLiteral("actionJapanese") << 2 << QStringLiteral("File")
                                    << QStringLiteral("actionEnglish");
    QTest::addRow("2 source texts, English already checked")
        << QStringLiteral("actionEnglish") << 2 << QStringLiteral("File") << QStringLiteral("actionEnglish");
    QTest::addRow("3 Japanese") << QStringLiteral("actionChinese") << 3 << QStringLiteral(u"ファイル")
                                << QStringLiteral("actionJapanese");
    QTest::addRow("other code: no language step")
        << QStringLiteral("actionChinese") << 0 << QStringLiteral(u"文件") << QStringLiteral("actionChinese");
}

void TestLanguages::startupCodes()
{
    QFETCH(QString, from);
    QFETCH(int, code);
    QFETCH(QString, menuTitle);
    QFETCH(QString, checked);

    switchTo(from.toLatin1().constData());
    if (oneMonitor())
        onNextModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
    m_window->initLanguage(code);
    QCOMPARE(child<QMenu>(m_window, "menuFil")->title(), menuTitle);
    QCOMPARE(checkedLanguage(m_window), checked);
    QCOMPARE(child<QLabel>(m_window, "lb_speed")->text(), QString::number(m_window->speedCounter()));
    QCOMPARE(child<QAction>(m_window, "actionSubEnable")->isChecked(), !oneMonitor());
}

void TestLanguages::chineseReplacesJapaneseInSameTranslators()
{
    switchTo("actionJapanese");
    const QList<QTranslator *> translators
        = m_window->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(translators.size(), 2);
    auto programs = [&] {
        QList<QTranslator *> found;
        for (QTranslator *t : translators) {
            if (!t->translate("RVMainWindow", "File").isEmpty())
                found << t;
        }
        return found;
    };
    QCOMPARE(programs().size(), 1);
    QTranslator *program = programs().constFirst();
    QTranslator *qt = translators.at(translators.at(0) == program ? 1 : 0);
    QCOMPARE(program->translate("RVMainWindow", "File"), QStringLiteral(u"ファイル"));
    QCOMPARE(qt->translate("QPlatformTheme", "Cancel"), QStringLiteral(u"キャンセル"));

    switchTo("actionChinese");
    QCOMPARE(m_window->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly), translators);
    QCOMPARE(program->translate("RVMainWindow", "File"), QStringLiteral(u"文件"));
    QCOMPARE(qt->translate("QPlatformTheme", "Cancel"), QStringLiteral(u"取消"));
    QCOMPARE(program->translate("RVMainWindow", "Language"), QStringLiteral(u"语言"));
    QCOMPARE(menuTitles(m_window),
             QStringList({ QStringLiteral(u"文件"), QStringLiteral(u"编辑"), QStringLiteral(u"控制"),
                           QStringLiteral(u"语言"), QStringLiteral(u"帮助") }));
    QCOMPARE(checkedLanguage(m_window), QStringLiteral("actionChinese"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral(u"取消"));
}

void TestLanguages::speedLabelAfterSwitch_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("menuTitle");
    const QString japanese = QStringLiteral("actionJapanese");
    const QString chinese = QStringLiteral("actionChinese");
    const QString english = QStringLiteral("actionEnglish");
    QTest::addRow("English to Japanese") << english << japanese << QStringLiteral(u"ファイル");
    QTest::addRow("Japanese again, already checked") << japanese << japanese << QStringLiteral(u"ファイル");
    QTest::addRow("Japanese to Chinese") << japanese << chinese << QStringLiteral(u"文件");
    QTest::addRow("Chinese to English") << chinese << english << QStringLiteral("File");
    QTest::addRow("English again, already checked") << english << english << QStringLiteral("File");
}

void TestLanguages::speedLabelAfterSwitch()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, menuTitle);

    switchTo(from.toLatin1().constData());
    auto *faster = child<QAction>(m_window, "actionUpspeed");
    faster->trigger();
    faster->trigger();
    const int speed = m_window->speedCounter();
    QVERIFY(speed != 20 && speed != 30);
    QCOMPARE(child<QLabel>(m_window, "lb_speed")->text(), QString::number(speed));

    switchTo(to.toLatin1().constData());
    QCOMPARE(child<QMenu>(m_window, "menuFil")->title(), menuTitle);
    QCOMPARE(child<QLabel>(m_window, "lb_speed")->text(), QString::number(speed));
    QCOMPARE(checkedLanguage(m_window), to);
}

// The operator's status band in each language, with the show's own figures: speed, time left
// (m:ss), elapsed, words per minute, share read and, with a target, ahead or behind. The band
// follows a switch by itself; the view draws no words over the script in any language.
void TestLanguages::statusBandFollowsLanguage()
{
    struct Language
    {
        const char *action;
        QString band; // %1 speed, %2 left, %3 elapsed, %4 words/min, %5 % read, %6 target part
        QString ahead, behind; // %1 target, %2 by how much
    };
    const QList<Language> languages = {
        { "actionEnglish",
          u"Speed: %1   Time left: %2   ·   elapsed %3   ·   %4 words/min   ·   %5% read%6"_s,
          u"target %1: %2 ahead"_s, u"target %1: %2 behind"_s },
        { "actionJapanese", u"現在の速度：%1　残り時間：%2   ·   経過 %3   ·   %4 語/分   ·   %5% 読了%6"_s,
          u"目標 %1：%2 早い"_s, u"目標 %1：%2 遅れ"_s },
        { "actionChinese", u"当前速度：%1；剩余时间：%2   ·   已用 %3   ·   %4 词/分钟   ·   已读 %5%%6"_s,
          u"目标 %1：提前 %2"_s, u"目标 %1：落后 %2"_s },
    };
    switchTo("actionEnglish");
    QString script;
    for (int i = 0; i < 40; ++i)
        script += QStringLiteral("Line %1 of the script, in six words\n").arg(i);
    m_window->setScriptText(script);
    RVShow *show = m_window->showCore();
    RVShowControl *control = m_window->showControl();
    const auto clearTarget = qScopeGuard([control] { control->setTargetSeconds(0); });
    show->setPlace(std::floor(show->end() / 4), RVShow::Source::Operator);
    auto *band = child<QLabel>(m_window, "lb_showInfo");
    QVERIFY(band);

    // A whole hour ahead, and a second's target already missed.
    for (const int target : { 3600, 1 }) {
        control->setTargetSeconds(target);
        QCOMPARE(show->secondsAhead() > 0, target == 3600);
        for (const Language &language : languages) {
            switchTo(language.action);
            // From the figures as they are when the band is read: a switch may lay the script out
            // anew, in other fonts.
            auto expected = [&] {
                const double by = show->secondsAhead();
                const QString targetPart = QStringLiteral("   ·   ")
                    + (by >= 0 ? language.ahead : language.behind)
                          .arg(RVShowPlan::clockText(target), RVShowPlan::clockText(std::fabs(by)));
                return language.band.arg(
                    QString::number(show->speedNumber()), RVShowPlan::clockText(show->wholeSecondsLeft()),
                    RVShowPlan::clockText(std::floor(show->elapsedSeconds())),
                    QString::number(std::lround(control->unitsPerMinute())),
                    QString::number(int(std::floor(show->shareRead() * 100))), targetPart);
            };
            QTRY_COMPARE(band->text(), expected());
            QVERIFY(band->isVisible());
            QVERIFY(!overlayText(m_window->mainView()).contains(RVView::tr("Current speed:")));
        }
    }
    // Without a target the band ends with the share read.
    control->setTargetSeconds(0);
    const QString read = u"已读 %1%"_s.arg(int(std::floor(show->shareRead() * 100)));
    QTRY_VERIFY2(band->text().endsWith(read), qPrintable(band->text()));
}

// Each opening builds the dialog anew, in the language of that moment; its Qt parts follow.
void TestLanguages::settingsDialogFollowsLanguage()
{
    struct Seen
    {
        QString title, background, align, header, tab, role, cancel;
    };
    auto look = [&](Seen &seen) {
        return lookAtSettings(m_window, [&seen](RVConfigDialog *dialog) {
            seen.title = dialog->windowTitle();
            seen.tab = child<QTabWidget>(dialog, "tabWidget")->tabText(0);
            seen.role = child<QTableWidget>(dialog, "tableWidget")->item(0, 0)->text();
            seen.cancel = child<QPushButton>(dialog, "btn_cancel")->text();
            seen.background = child<QLabel>(dialog, "label")->text();
            seen.align = child<QComboBox>(dialog, "cbx_align")->itemText(2);
            seen.header = child<QTableWidget>(dialog, "tableWidget")->horizontalHeaderItem(2)->text();
        });
    };

    Seen seen;
    switchTo("actionJapanese");
    QVERIFY(look(seen));
    QCOMPARE(seen.title, QStringLiteral(u"設定"));
    QCOMPARE(seen.background, QStringLiteral(u"背景色："));
    QCOMPARE(seen.align, QStringLiteral(u"中央揃え"));
    QCOMPARE(seen.header, QStringLiteral(u"マーカー"));
    QCOMPARE(
        fontSizeWarning(m_window),
        QStringList({ QStringLiteral(u"警告"),
                      QStringLiteral(u"文字サイズが正しくありません。1～160 の整数を入力し直してください。"),
                      QStringLiteral("OK") }));

    switchTo("actionChinese");
    QVERIFY(look(seen));
    QCOMPARE(seen.title, QStringLiteral(u"设置"));
    QCOMPARE(seen.background, QStringLiteral(u"背景颜色："));
    QCOMPARE(seen.align, QStringLiteral(u"居中对齐"));
    QCOMPARE(seen.header, QStringLiteral(u"标记文字"));
    QCOMPARE(fontSizeWarning(m_window),
             QStringList({ QStringLiteral(u"警告"),
                           QStringLiteral(u"字号输入有误，请重新输入 1 到 160 之间的整数。"),
                           QStringLiteral(u"确定") }));

    switchTo("actionEnglish");
    QVERIFY(look(seen));
    QCOMPARE(seen.title, QStringLiteral("Settings"));
    QCOMPARE(seen.background, QStringLiteral("Background color:"));
    QCOMPARE(seen.align, QStringLiteral("Center"));
    QCOMPARE(seen.header, QStringLiteral("Marker"));
    QCOMPARE(seen.tab, QStringLiteral("Display"));
    QCOMPARE(seen.role, QStringLiteral("Role 1"));
    QCOMPARE(seen.cancel, QStringLiteral("Cancel"));
}

// The set-up installs CJK fonts: the Japanese and Chinese texts of the window come out as
// glyphs, not as empty boxes, in the window's own font and in the prompter's.
void TestLanguages::cjkFonts_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("writingSystem");
    QTest::addRow("Japanese") << QStringLiteral("actionJapanese") << int(QFontDatabase::Japanese);
    QTest::addRow("Chinese") << QStringLiteral("actionChinese") << int(QFontDatabase::SimplifiedChinese);
}

void TestLanguages::cjkFonts()
{
    QFETCH(QString, action);
    QFETCH(int, writingSystem);

    QVERIFY(!QFontDatabase::families(QFontDatabase::WritingSystem(writingSystem)).isEmpty());

    switchTo(action.toLatin1().constData());
    QStringList shown = menuTitles(m_window);
    for (QAction *a : child<QMenu>(m_window, "menuControl")->actions()) {
        if (!a->isSeparator())
            shown << a->text();
    }
    for (const QString &text : std::as_const(shown)) {
        const QStringList missing = missingGlyphs(text, child<QMenu>(m_window, "menuControl")->font());
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", "))));
    }
    // The status band, in its own font.
    const auto *band = child<QLabel>(m_window, "lb_showInfo");
    QTRY_VERIFY(band->text().startsWith(RVView::tr("Current speed:")));
    const QStringList missing = missingGlyphs(band->text(), band->font());
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", "))));
}

// Test functions run in a child process by TestLanguages.
class ChildRun : public QObject
{
    Q_OBJECT

private slots:
    // Run from a copy of the program folder that lacks Rolvane.cn.qm (see programFileMissing).
    void withoutProgramChinese()
    {
        QVERIFY(
            !QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/i18n/Rolvane.cn.qm")));
        std::unique_ptr<RVMainWindow> window(startProgram(qEnvironmentVariable(childVariable)));
        QCOMPARE(child<QMenu>(window.get(), "menuFil")->title(), QStringLiteral(u"ファイル"));
        // The program folder's own qt_ja.qm was taken, not Qt's Japanese one.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral(u"取消"));

        child<QAction>(window.get(), "actionChinese")->trigger();
        QCOMPARE(menuTitles(window.get()),
                 QStringList({ QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("Control"),
                               QStringLiteral("Language"), QStringLiteral("Help") }));
        QCOMPARE(child<QLabel>(window.get(), "lb_speed")->text(), QStringLiteral("30"));
        // The program's warning in English, Qt's button in Chinese (from Qt's own folder).
        QCOMPARE(fontSizeWarning(window.get()),
                 QStringList({ QStringLiteral("warning"),
                               QStringLiteral("Font size input is wrong, please input again!"),
                               QStringLiteral(u"确定") }));
    }

    void startupWarning()
    {
        QVERIFY(oneMonitor());
        QStringList warning;
        std::unique_ptr<RVMainWindow> window(startProgram(qEnvironmentVariable(childVariable), &warning));
        QCOMPARE(
            warning,
            QStringList({ QStringLiteral(u"警告"),
                          QStringLiteral(u"サブ画面を表示できません。2 台目のモニターが見つかりません。"),
                          QStringLiteral("OK") }));
        QVERIFY(!child<QAction>(window.get(), "actionSubEnable")->isChecked());
        QCOMPARE(child<QMenu>(window.get(), "menuFil")->title(), QStringLiteral(u"ファイル"));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet(childVariable)) {
        ChildRun child;
        return QTest::qExec(&child, argc, argv);
    }
    TestLanguages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_languages.moc"
