/*
 * Drives RVConfigDialog through its own widgets, found by object name, and checks what reaches the
 * StyleConfig singleton and its ini file. A test sets the style first, then builds the dialog,
 * which has filled itself from the style by the time its widgets are read, edits widgets and ends
 * with OK, cancel, close or Escape. The singleton and the config path are shared by the tests, so
 * both are put back to a known state before each one. Modal windows are answered by handlers that
 * have to be armed before the click that opens them.
 */
#include "rvconfigdialog.h"
#include "scriptdocument.h"
#include "styleconfig.h"

#include "modaldialogs.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

// The settings dialog, driven as the operator drives it: filled from the style, its colour
// choosers, the font size check, the role table, OK and cancel.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name through the meta-object: initTestCase runs once at the
    // start, init before every test function and again before every data row. A slot ending in
    // _data fills the table for the function of the same name.
    void initTestCase();
    void init();

    void formTexts();
    void fillAndAccept_data();
    void fillAndAccept();
    void fontSizeCheck_data();
    void fontSizeCheck();
    void colourChoosers_data();
    void colourChoosers();
    void discardedChanges_data();
    void discardedChanges();
    void roleTable_data();
    void roleTable();
    void emptyTextFlagKeepsRichText();
    void configFileAfterOk();

private:
    // Holds the config file for the whole run; the directory and its contents are removed when the
    // test object is destroyed.
    QTemporaryDir m_dir;
};

namespace {

// These three differ from the white of the default roles and the black default background, so a
// colour that moved, or failed to move, shows up in a comparison.
const QColor red(255, 0, 0);
const QColor green(0, 128, 0);
const QColor blue(0, 0, 255);
// Kept in ascending order, because the tests compare this list directly with roleColors.keys() and
// with the table rows from top to bottom.
const QStringList defaultKeys { QStringLiteral("[roler_A]"), QStringLiteral("[roler_B]"),
                                QStringLiteral("[roler_C]"), QStringLiteral("[roler_D]"),
                                QStringLiteral("[roler_E]") };

// Puts every style value the dialog edits back to a fixed baseline in memory; configPath and the
// file are left to init(). Several tests assert these values as literals (72, 100, 1, black,
// white), so a change here has to be repeated there.
void resetStyle()
{
    StyleConfig *style = StyleConfig::instance();
    style->backgroundColor = Qt::black;
    style->lineHeight = 100;
    style->fontFamily = QStringLiteral("DejaVu Sans");
    style->fontSize = 72;
    style->alignment = 1;
    // Without the clear, a role added by an earlier test, such as "[host]", would survive into the
    // next one and break the key comparisons.
    style->roleColors.clear();
    for (const QString &key : defaultKeys)
        style->roleColors.insert(key, QColor(Qt::white));
}

// Both the widget type and the object name must match. The search is recursive, so widgets inside
// tab pages and group boxes are found from the dialog itself. With no match the result is null and
// the warning puts the missing name in the log.
template<typename T> T *child(QWidget *dialog, const char *name)
{
    T *widget = dialog->findChild<T *>(QLatin1String(name));
    if (!widget)
        qWarning("no %s", name);
    return widget;
}

// What chooseColour() saw. If no chooser appeared, opened stays false and initial stays an invalid
// colour, so callers check opened first.
struct ChooserRun
{
    bool opened = false;
    QColor initial;
};

// Clicks a colour button and answers the chooser it opens: picks `choice`, or cancels.
ChooserRun chooseColour(QToolButton *button, std::optional<QColor> choice)
{
    // Shared with the handler rather than captured by reference: if no chooser opens, the handler
    // may outlive this call and must not point at a dead local.
    auto run = std::make_shared<ChooserRun>();
    // Armed before the click, since the result is read as soon as the click returns and the
    // chooser has to be answered by then.
    onNextModal<QColorDialog>([run, choice](QColorDialog *chooser) {
        run->opened = true;
        // Read before setCurrentColor() replaces it; this is how a test learns which colour the
        // dialog passed to the chooser.
        run->initial = chooser->currentColor();
        auto *buttons = chooser->findChild<QDialogButtonBox *>();
        if (choice) {
            chooser->setCurrentColor(*choice);
            buttons->button(QDialogButtonBox::Ok)->click();
        } else {
            buttons->button(QDialogButtonBox::Cancel)->click();
        }
    });
    // The chooser is opened and answered within this click, so the copy returned below already
    // holds the handler's findings.
    QTest::mouseClick(button, Qt::LeftButton);
    return *run;
}

// Edits a table cell through its editor, as typing into it and pressing Return does.
bool editCell(QTableWidget *table, int row, int column, const QString &text)
{
    // A cell without an item cannot be edited, so the caller gets false and its QVERIFY fails at
    // the right place.
    QTableWidgetItem *item = table->item(row, column);
    if (!item)
        return false;
    table->setCurrentCell(row, column);
    table->editItem(item);
    // The open editor is a line edit parented to the table's viewport. The colour buttons are tool
    // buttons, so this search does not pick them up.
    auto *editor = table->viewport()->findChild<QLineEdit *>();
    if (!editor) {
        qWarning("no editor");
        return false;
    }
    // Selecting the old content makes the first typed key replace it; otherwise the new text would
    // be added to the old.
    editor->selectAll();
    // Typing an empty string sends no key at all and would leave the selected text in place, so
    // emptying a cell takes an explicit Delete.
    if (text.isEmpty())
        QTest::keyClick(editor, Qt::Key_Delete);
    else
        QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits the editor's text from a queued call.
    if (!QTest::qWaitFor([&] { return item->text() == text; }, 2000)) {
        // Reached when the item still differs from the wanted text after two seconds; the log then
        // shows what it holds.
        qWarning() << "cell holds" << item->text();
        return false;
    }
    return true;
}

// Column 1 holds a widget, not an item, so it is fetched with cellWidget(). The cast gives null if
// the cell has no widget or one of another type.
QToolButton *roleButton(QTableWidget *table, int row)
{
    return qobject_cast<QToolButton *>(table->cellWidget(row, 1));
}

} // namespace

void TestSettings::initTestCase()
{
    // The choosers must be Qt's own widgets, so that the test can answer them.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Sends standard locations to test directories, so a run does not touch the user's own
    // settings.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

// Order matters little between the steps, but all must be done before a dialog exists: the style
// is reset, the path is pointed into the temporary directory, and the file left by the previous
// test is deleted. Tests rely on the file being absent, for example to show that a refused OK
// wrote nothing.
void TestSettings::init()
{
    resetStyle();
    StyleConfig::instance()->configPath = m_dir.filePath(QStringLiteral("config.ini"));
    QFile::remove(StyleConfig::instance()->configPath);
}

// Pins the visible texts letter for letter, including their spelling and the full-width colons. A
// corrected label in the form therefore has to be changed here too.
void TestSettings::formTexts()
{
    RVConfigDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("RVConfigDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
    // title() returns the raw text; the doubled ampersand is Qt's escape for showing one "&"
    // instead of marking a shortcut key.
    QCOMPARE(child<QGroupBox>(&dialog, "groupBox_2")->title(), QStringLiteral("font&&color"));
    QCOMPARE(child<QLabel>(&dialog, "label")->text(), QStringLiteral(u"Background color："));
    QCOMPARE(child<QLabel>(&dialog, "label_4")->text(), QStringLiteral("Alignment:"));
    QCOMPARE(child<QLabel>(&dialog, "label_2")->text(), QStringLiteral(u"Size："));
    QCOMPARE(child<QLabel>(&dialog, "label_3")->text(), QStringLiteral(u"Line height："));
    auto *tabs = child<QTabWidget>(&dialog, "tabWidget");
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(0), QStringLiteral("diskplay"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("roler"));
    auto *table = child<QTableWidget>(&dialog, "tableWidget");
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("roler"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("color"));
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("text flag"));
    QCOMPARE(child<QPushButton>(&dialog, "btn_OK")->text(), QStringLiteral("OK"));
    QCOMPARE(child<QPushButton>(&dialog, "btn_cancel")->text(), QStringLiteral("cancel"));

    // Collects a combo box's entries in order, so that one comparison covers their number, order
    // and wording.
    auto entries = [&](const char *name) {
        QStringList texts;
        auto *box = child<QComboBox>(&dialog, name);
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    };
    QCOMPARE(entries("cbx_align"),
             QStringList({ QStringLiteral("Align Left"), QStringLiteral("Align Right"),
                           QStringLiteral("Align Center") }));
    QCOMPARE(
        entries("cbx_fontSize").join(QLatin1Char(' ')),
        QStringLiteral("5 6 7 8 9 10 11 12 14 16 18 20 22 24 26 28 36 48 72 100 110 120 130 140 150 160"));
    // The steps are even, which gives the indexes used in other tests: (height - 80) / 10, so 150%
    // is index 7 and 200% is index 12.
    QCOMPARE(entries("cbx_height").join(QLatin1Char(' ')),
             QStringLiteral("80% 90% 100% 110% 120% 130% 140% 150% 160% 170% 180% 190% 200%"));
    // An editable size box can hold text that is not in its list, which is why OK has to check it.
    // The line height can only be chosen from the entries.
    QVERIFY(child<QComboBox>(&dialog, "cbx_fontSize")->isEditable());
    QVERIFY(!child<QComboBox>(&dialog, "cbx_height")->isEditable());
}

// What the dialog opens with, and what OK stores when nothing is touched.
void TestSettings::fillAndAccept_data()
{
    // The first four columns go into the style, the next three are the combo box indexes expected
    // on opening, and the last two are what OK stores. Values in a row must follow this order and
    // these types.
    QTest::addColumn<int>("lineHeight");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("heightIndex");
    QTest::addColumn<int>("sizeIndex");
    QTest::addColumn<int>("alignIndex");
    QTest::addColumn<int>("storedLineHeight");
    QTest::addColumn<int>("storedAlignment");

    const QString sans = QStringLiteral("DejaVu Sans");
    // Traced: 150 is entry 7 of the heights, 48 is entry 17 of the sizes, and alignment 4 is entry
    // 2, "Align Center". All of them come back from OK unchanged.
    QTest::addRow("listed values") << 150 << 48 << 4 << sans << 7 << 17 << 2 << 150 << 4;
    QTest::addRow("right aligned, serif")
        << 80 << 5 << 2 << QStringLiteral("DejaVu Serif") << 0 << 0 << 1 << 80 << 2;
    QTest::addRow("family not installed is kept")
        << 100 << 72 << 1 << QStringLiteral(u"宋体") << 2 << 18 << 0 << 100 << 1;
    // Index -1 here means that the index is not compared. The box still shows "73", and 73 is
    // stored because it lies within the accepted range.
    QTest::addRow("font size not in the list") << 100 << 73 << 1 << sans << 2 << -1 << 0 << 100 << 1;
    // A height missing from the list leaves the box with no selection and an empty text, and OK
    // then stores 0, not 105.
    QTest::addRow("line height 105 not in the list") << 105 << 72 << 1 << sans << -1 << 18 << 0 << 0 << 1;
    QTest::addRow("line height 0") << 0 << 72 << 1 << sans << -1 << 18 << 0 << 0 << 1;
    // The entries stand for 1, 2 and 4. Other values select entry 0, so OK replaces the 3 with 1
    // although nobody touched the box.
    QTest::addRow("alignment 3 opens as left") << 100 << 72 << 3 << sans << 2 << 18 << 0 << 100 << 1;
    QTest::addRow("alignment 0 opens as left") << 100 << 72 << 0 << sans << 2 << 18 << 0 << 100 << 1;
}

void TestSettings::fillAndAccept()
{
    QFETCH(int, lineHeight);
    QFETCH(int, fontSize);
    QFETCH(int, alignment);
    QFETCH(QString, family);
    QFETCH(int, heightIndex);
    QFETCH(int, sizeIndex);
    QFETCH(int, alignIndex);
    QFETCH(int, storedLineHeight);
    QFETCH(int, storedAlignment);

    // Set before the dialog is built, because the widgets are compared with these values before it
    // is even shown.
    StyleConfig *style = StyleConfig::instance();
    style->lineHeight = lineHeight;
    style->fontSize = fontSize;
    style->alignment = alignment;
    style->fontFamily = family;
    style->backgroundColor = QColor(10, 20, 30);

    RVConfigDialog dialog;
    auto *height = child<QComboBox>(&dialog, "cbx_height");
    auto *size = child<QComboBox>(&dialog, "cbx_fontSize");
    auto *align = child<QComboBox>(&dialog, "cbx_align");
    auto *background = child<QToolButton>(&dialog, "btn_color");
    QCOMPARE(height->currentIndex(), heightIndex);
    // With no entry selected the text is empty; otherwise it is the number and a percent sign,
    // such as "150%".
    QCOMPARE(height->currentText(), heightIndex < 0 ? QString() : QStringLiteral("%1%").arg(lineHeight));
    QCOMPARE(size->currentText(), QString::number(fontSize));
    if (sizeIndex >= 0)
        QCOMPARE(size->currentIndex(), sizeIndex);
    QCOMPARE(align->currentIndex(), alignIndex);
    QCOMPARE(child<QFontComboBox>(&dialog, "fontComboBox")->currentFont().family(), family);
    QCOMPARE(background->text(), QStringLiteral("rgb(10, 20, 30)"));
    // Samples the middle of the 30 by 30 icon, away from any edge.
    QCOMPARE(background->icon().pixmap(30, 30).toImage().pixelColor(15, 15), QColor(10, 20, 30));

    // open() returns at once, unlike exec(), so the test can go on to click the button itself.
    dialog.open();
    QTest::mouseClick(child<QPushButton>(&dialog, "btn_OK"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(style->lineHeight, storedLineHeight);
    QCOMPARE(style->fontSize, fontSize);
    QCOMPARE(style->alignment, storedAlignment);
    QCOMPARE(style->fontFamily, family);
    QCOMPARE(style->backgroundColor, QColor(10, 20, 30));
    // An untouched table must rebuild the same keys: OK neither loses nor adds a role.
    QCOMPARE(style->roleColors.keys(), defaultKeys);
}

void TestSettings::fontSizeCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    // The accepted range is 1 to 160, both included. The rows test each limit and the value just
    // outside it, then text that is not a whole number.
    QTest::addRow("1, the smallest") << QStringLiteral("1") << true;
    QTest::addRow("13, typed, not in the list") << QStringLiteral("13") << true;
    QTest::addRow("160, the largest") << QStringLiteral("160") << true;
    QTest::addRow("0") << QStringLiteral("0") << false;
    QTest::addRow("161") << QStringLiteral("161") << false;
    QTest::addRow("-5") << QStringLiteral("-5") << false;
    QTest::addRow("empty") << QString() << false;
    QTest::addRow("not a number") << QStringLiteral("abc") << false;
    QTest::addRow("not a whole number") << QStringLiteral("12.5") << false;
}

void TestSettings::fontSizeCheck()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);

    RVConfigDialog dialog;
    dialog.open();
    auto *size = child<QComboBox>(&dialog, "cbx_fontSize");
    auto *height = child<QComboBox>(&dialog, "cbx_height");
    auto *align = child<QComboBox>(&dialog, "cbx_align");
    auto *background = child<QToolButton>(&dialog, "btn_color");
    auto *table = child<QTableWidget>(&dialog, "tableWidget");

    // Other edits first: they must survive a refused OK.
    QVERIFY(chooseColour(background, red).opened);
    // Index 7 follows from (150 - 80) / 10.
    height->setCurrentIndex(7); // 150%
    align->setCurrentIndex(2);
    // Renames the first role's key from "[roler_A]" to "[host]"; its white colour must move with
    // it.
    QVERIFY(editCell(table, 0, 2, QStringLiteral("[host]")));
    QVERIFY(chooseColour(roleButton(table, 1), blue).opened);
    // Replaces the text as typing would, without needing a matching entry in the list.
    size->setEditText(text);

    // Stays empty if no message box appears, in which case the comparison with the expected title
    // and text fails.
    auto warned = std::make_shared<QStringList>();
    // Armed only for refused sizes: an accepted one should open no box, and an unused handler
    // would be left waiting.
    if (!accepted) {
        onNextModal<QMessageBox>([warned](QMessageBox *box) {
            *warned << box->windowTitle() << box->text();
            box->button(QMessageBox::Ok)->click();
        });
    }
    QTest::mouseClick(child<QPushButton>(&dialog, "btn_OK"), Qt::LeftButton);

    StyleConfig *style = StyleConfig::instance();
    if (accepted) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(style->fontSize, text.toInt());
        QCOMPARE(style->lineHeight, 150);
        QCOMPARE(style->alignment, 4);
        QCOMPARE(style->backgroundColor, red);
        // For a missing key value() returns an invalid colour, so matching white also shows that
        // "[host]" exists.
        QCOMPARE(style->roleColors.value(QStringLiteral("[host]")), QColor(Qt::white));
        QCOMPARE(style->roleColors.value(QStringLiteral("[roler_B]")), blue);
        QVERIFY(QFile::exists(style->configPath));
        return;
    }

    QCOMPARE(*warned,
             QStringList({ QStringLiteral("warning"),
                           QStringLiteral("Font size input is wrong, please input again!") }));
    QVERIFY(dialog.isVisible());
    // QDialog::Rejected is 0 too, so this value alone would not tell a refusal from a cancel; the
    // visibility check before it does.
    QCOMPARE(dialog.result(), 0);
    // Every edit is still there ...
    QCOMPARE(size->currentText(), text);
    QCOMPARE(height->currentText(), QStringLiteral("150%"));
    QCOMPARE(align->currentIndex(), 2);
    QCOMPARE(background->text(), QStringLiteral("rgb(255, 0, 0)"));
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("[host]"));
    QCOMPARE(roleButton(table, 1)->text(), QStringLiteral("rgb(0, 0, 255)"));
    // ... and nothing reached the style or the file.
    QCOMPARE(style->fontSize, 72);
    QCOMPARE(style->lineHeight, 100);
    QCOMPARE(style->alignment, 1);
    QCOMPARE(style->backgroundColor, QColor(Qt::black));
    QCOMPARE(style->roleColors.keys(), defaultKeys);
    QVERIFY(!QFile::exists(style->configPath));

    // Correcting the size lets OK through with the same edits.
    size->setEditText(QStringLiteral("40"));
    QTest::mouseClick(child<QPushButton>(&dialog, "btn_OK"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(style->fontSize, 40);
    QCOMPARE(style->lineHeight, 150);
    QCOMPARE(style->backgroundColor, red);
    QCOMPARE(style->roleColors.value(QStringLiteral("[roler_B]")), blue);
}

void TestSettings::colourChoosers_data()
{
    QTest::addColumn<bool>("pick");
    QTest::addColumn<QColor>("picked");
    QTest::addColumn<QString>("backgroundText");
    QTest::addColumn<QColor>("storedRole");

    QTest::addRow("picked colours") << true << QColor(1, 2, 3) << QStringLiteral("rgb(1, 2, 3)")
                                    << QColor(1, 2, 3);
    // Cancelling a chooser is not the same as leaving the colour alone: the button then reads
    // "rgb(0, 0, 0)", and the role is stored as black.
    QTest::addRow("cancelled choosers give black")
        << false << QColor() << QStringLiteral("rgb(0, 0, 0)") << QColor(0, 0, 0);
}

void TestSettings::colourChoosers()
{
    QFETCH(bool, pick);
    QFETCH(QColor, picked);
    QFETCH(QString, backgroundText);
    QFETCH(QColor, storedRole);

    StyleConfig *style = StyleConfig::instance();
    // Neither colour is a default, so the initial colours seen in the choosers must have come from
    // this style.
    style->backgroundColor = QColor(10, 20, 30);
    style->roleColors[QStringLiteral("[roler_C]")] = QColor(200, 100, 50);

    RVConfigDialog dialog;
    dialog.open();
    auto *background = child<QToolButton>(&dialog, "btn_color");
    auto *table = child<QTableWidget>(&dialog, "tableWidget");
    child<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(1);

    // An empty optional tells chooseColour() to press Cancel.
    const std::optional<QColor> choice = pick ? std::optional<QColor>(picked) : std::nullopt;
    ChooserRun run = chooseColour(background, choice);
    QVERIFY(run.opened);
    QCOMPARE(run.initial, QColor(10, 20, 30));
    QCOMPARE(background->text(), backgroundText);

    // Row 2 is "[roler_C]", the third key in order.
    run = chooseColour(roleButton(table, 2), choice);
    QVERIFY(run.opened);
    QCOMPARE(run.initial, QColor(200, 100, 50)); // read back from the button's colour text
    QCOMPARE(roleButton(table, 2)->text(), backgroundText);
    QCOMPARE(roleButton(table, 2)->icon().pixmap(30, 30).toImage().pixelColor(15, 15),
             pick ? picked : QColor(Qt::black));
    // The role map waits for OK.
    QCOMPARE(style->roleColors.value(QStringLiteral("[roler_C]")), QColor(200, 100, 50));

    QTest::mouseClick(child<QPushButton>(&dialog, "btn_OK"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The two colours take different routes. After a cancel the background stays the chooser's
    // invalid colour, while the role ends up as a valid black, matching its button's text.
    if (pick)
        QCOMPARE(style->backgroundColor, picked);
    else
        QVERIFY(!style->backgroundColor.isValid()); // the chooser's answer, taken as it is
    QCOMPARE(style->roleColors.value(QStringLiteral("[roler_C]")), storedRole);
    QCOMPARE(style->roleColors.value(QStringLiteral("[roler_B]")), QColor(Qt::white));
    // A new QSettings object on the same path checks the saved file and not just the style in
    // memory. An invalid background is written as "rgb(0, 0, 0)".
    QSettings file(style->configPath, QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("style/backgroundColor")).toString(), backgroundText);
}

// Whatever was changed in the dialog, cancel and closing the window keep the style and the file.
void TestSettings::discardedChanges_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("cancel button") << QStringLiteral("cancel");
    QTest::addRow("window closed") << QStringLiteral("close");
    QTest::addRow("escape key") << QStringLiteral("escape");
}

void TestSettings::discardedChanges()
{
    QFETCH(QString, how);

    StyleConfig *style = StyleConfig::instance();
    // init() deleted the file, so one is written first; without it there would be no content to
    // compare afterwards.
    style->save();
    // Reading inside a lambda closes the file before the dialog opens. A failed open gives an
    // empty array, which the next check catches.
    const QByteArray fileBefore = [&] {
        QFile file(style->configPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!fileBefore.isEmpty());

    RVConfigDialog dialog;
    dialog.open();
    auto *table = child<QTableWidget>(&dialog, "tableWidget");
    // From here each kind of setting is changed at least once, including a cancelled chooser on
    // the last row, so that a value leaking into the style is noticed.
    QVERIFY(chooseColour(child<QToolButton>(&dialog, "btn_color"), red).opened);
    QVERIFY(chooseColour(roleButton(table, 0), blue).opened);
    QVERIFY(chooseColour(roleButton(table, 4), std::nullopt).opened);
    QVERIFY(editCell(table, 3, 2, QStringLiteral("[guest]")));
    child<QComboBox>(&dialog, "cbx_fontSize")->setEditText(QStringLiteral("20"));
    child<QComboBox>(&dialog, "cbx_height")->setCurrentIndex(12);
    child<QComboBox>(&dialog, "cbx_align")->setCurrentIndex(1);
    child<QFontComboBox>(&dialog, "fontComboBox")->setCurrentFont(QFont(QStringLiteral("DejaVu Serif")));

    if (how == QLatin1String("cancel"))
        QTest::mouseClick(child<QPushButton>(&dialog, "btn_cancel"), Qt::LeftButton);
    else if (how == QLatin1String("close"))
        dialog.close();
    else
        QTest::keyClick(&dialog, Qt::Key_Escape);

    QVERIFY(!dialog.isVisible());
    // Rejected equals a fresh dialog's result, so it is the check above, that the window is gone,
    // which shows the dialog really ended.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(style->backgroundColor, QColor(Qt::black));
    QCOMPARE(style->fontSize, 72);
    QCOMPARE(style->lineHeight, 100);
    QCOMPARE(style->alignment, 1);
    QCOMPARE(style->fontFamily, QStringLiteral("DejaVu Sans"));
    QCOMPARE(style->roleColors.keys(), defaultKeys);
    // as_const keeps the loop from detaching the implicitly shared container.
    for (const QColor &colour : std::as_const(style->roleColors))
        QCOMPARE(colour, QColor(Qt::white));
    QFile file(style->configPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, so even a rewrite that kept the values but changed their order or
    // format would fail.
    QCOMPARE(file.readAll(), fileBefore);

    // The next dialog shows the style as it was.
    RVConfigDialog next;
    // Guards against edits surviving somewhere outside the style and showing up in a later dialog.
    QCOMPARE(child<QToolButton>(&next, "btn_color")->text(), QStringLiteral("rgb(0, 0, 0)"));
    QCOMPARE(roleButton(child<QTableWidget>(&next, "tableWidget"), 0)->text(),
             QStringLiteral("rgb(255, 255, 255)"));
}

// The role table: one row per role in key order, and the role map rebuilt from it on OK.
void TestSettings::roleTable_data()
{
    // Row and column name the cell to edit, keys is the whole role map expected after OK, and
    // colourOfText is the colour expected under the typed key. An invalid colour there means that
    // the typed text must not become a key.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QColor>("colourOfText");

    const QString host = QStringLiteral("[host]");
    QTest::addRow("edited text flag carries the colour to the new key")
        << 0 << 2 << host
        << QStringList({ host, QStringLiteral("[roler_B]"), QStringLiteral("[roler_C]"),
                         QStringLiteral("[roler_D]"), QStringLiteral("[roler_E]") })
        << red;
    // Rows are stored from top to bottom and a later one replaces an earlier one with the same
    // key. Row 0 stores red under "[roler_A]", then the renamed row 1 stores green there, leaving
    // four keys.
    QTest::addRow("duplicated text flag keeps the lower row's colour")
        << 1 << 2 << QStringLiteral("[roler_A]")
        << QStringList({ QStringLiteral("[roler_A]"), QStringLiteral("[roler_C]"),
                         QStringLiteral("[roler_D]"), QStringLiteral("[roler_E]") })
        << green;
    // The same rule from the other side: row 0 now stores red under "[roler_B]", and the untouched
    // row 1 replaces it with green.
    QTest::addRow("upper row duplicating a lower one loses")
        << 0 << 2 << QStringLiteral("[roler_B]")
        << QStringList({ QStringLiteral("[roler_B]"), QStringLiteral("[roler_C]"),
                         QStringLiteral("[roler_D]"), QStringLiteral("[roler_E]") })
        << green;
    // The first column is a label and is not read back, so the keys stay as they were.
    QTest::addRow("edited roler cell has no effect")
        << 0 << 0 << QStringLiteral("Anna") << defaultKeys << QColor();
}

void TestSettings::roleTable()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QStringList, keys);
    QFETCH(QColor, colourOfText);

    StyleConfig *style = StyleConfig::instance();
    // Two distinct colours in the first two rows show which row won when their keys collide.
    style->roleColors[QStringLiteral("[roler_A]")] = red;
    style->roleColors[QStringLiteral("[roler_B]")] = green;

    RVConfigDialog dialog;
    dialog.open();
    child<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(1);
    auto *table = child<QTableWidget>(&dialog, "tableWidget");
    QCOMPARE(table->rowCount(), 5);
    for (int i = 0; i < 5; ++i) {
        // The names in the first column are numbered by row, from 1, and do not come from the role
        // keys.
        QCOMPARE(table->item(i, 0)->text(), QStringLiteral("Roloer%1").arg(i + 1));
        QCOMPARE(table->item(i, 2)->text(), defaultKeys.at(i));
        QCOMPARE(roleButton(table, i)->text(),
                 StyleConfig::colorToText(style->roleColors.value(defaultKeys.at(i))));
    }

    QVERIFY(editCell(table, row, column, text));
    QTest::mouseClick(child<QPushButton>(&dialog, "btn_OK"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(style->roleColors.keys(), keys);
    // With no colour expected for the text, the check falls back to the first role, which must
    // still be red.
    if (colourOfText.isValid())
        QCOMPARE(style->roleColors.value(text), colourOfText);
    else
        QCOMPARE(style->roleColors.value(QStringLiteral("[roler_A]")), red);
}

// A text flag emptied in the table becomes an empty key, which is no marker: the script's
// other roles keep their colours.
void TestSettings::emptyTextFlagKeepsRichText()
{
    StyleConfig *style = StyleConfig::instance();
    style->roleColors[QStringLiteral("[roler_A]")] = red;
    style->roleColors[QStringLiteral("[roler_B]")] = blue;
    style->roleColors[QStringLiteral("[roler_C]")] = green;

    RVConfigDialog dialog;
    dialog.open();
    auto *table = child<QTableWidget>(&dialog, "tableWidget");
    // Row 2 is "[roler_C]", so its green moves to the empty key and "[roler_C]" leaves the map, as
    // the two checks after OK confirm.
    QVERIFY(editCell(table, 2, 2, QString()));
    QTest::mouseClick(child<QPushButton>(&dialog, "btn_OK"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(style->roleColors.contains(QString()));
    QVERIFY(!style->roleColors.contains(QStringLiteral("[roler_C]")));

    ScriptDocument script;
    // "[roler_C]" is no longer a key, so it should come out as plain text in the colour of the
    // role before it: "World[roler_C]!" in one blue span.
    script.setText(QStringLiteral("[roler_A]Hello[roler_B]World[roler_C]!"));
    const QString html = script.buildRichText();
    // Only the start and the end are compared, which leaves the rest of the paragraph's style
    // attribute open. The black background and left alignment come from resetStyle().
    QVERIFY(html.startsWith(QStringLiteral("<html><body bgcolor=\"#000000\"><p align = \"left\"")));
    QVERIFY(html.endsWith(
        QStringLiteral("&nbsp;&nbsp;<span style=\"color:rgb(255, 0, 0);\">Hello</span>"
                       "<span style=\"color:rgb(0, 0, 255);\">World[roler_C]!</span></p></body></html>")));
}

void TestSettings::configFileAfterOk()
{
    StyleConfig *style = StyleConfig::instance();
    {
        // The inner block closes the file, and so flushes it, before the dialog writes to the same
        // path.
        QFile file(style->configPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The "remark" key and the "window" section are not settings of this dialog; they are
        // there to show that saving updates the file instead of replacing it.
        file.write("[style]\nfontSize=40\nremark=keep me\n\n[window]\ngeometry=10 20\n");
    }
    // Setting the path does not load the file here, so the style is matched to its font size by
    // hand.
    style->fontSize = 40;

    RVConfigDialog dialog;
    dialog.open();
    QVERIFY(chooseColour(child<QToolButton>(&dialog, "btn_color"), QColor(1, 2, 3)).opened);
    child<QComboBox>(&dialog, "cbx_fontSize")->setEditText(QStringLiteral("36"));
    // Entry 3 is 80 + 3 * 10 = 110%, and alignment entry 1 below is stored as 2.
    child<QComboBox>(&dialog, "cbx_height")->setCurrentIndex(3);
    child<QComboBox>(&dialog, "cbx_align")->setCurrentIndex(1);
    child<QFontComboBox>(&dialog, "fontComboBox")->setCurrentFont(QFont(QStringLiteral("DejaVu Serif")));
    QTest::mouseClick(child<QPushButton>(&dialog, "btn_OK"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    QSettings file(style->configPath, QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("style/backgroundColor")).toString(), QStringLiteral("rgb(1, 2, 3)"));
    QCOMPARE(file.value(QStringLiteral("style/lineHeight")).toString(), QStringLiteral("110"));
    QCOMPARE(file.value(QStringLiteral("style/fontFamily")).toString(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(file.value(QStringLiteral("style/fontSize")).toString(), QStringLiteral("36"));
    QCOMPARE(file.value(QStringLiteral("style/alignment")).toString(), QStringLiteral("2"));
    QCOMPARE(file.value(QStringLiteral("style/remark")).toString(), QStringLiteral("keep me"));
    QCOMPARE(file.value(QStringLiteral("window/geometry")).toString(), QStringLiteral("10 20"));
    // childGroups() reports the roles array as a group of its own beside the two sections that
    // were already there.
    QCOMPARE(file.childGroups(),
             QStringList({ QStringLiteral("roles"), QStringLiteral("style"), QStringLiteral("window") }));
    // The role colours have a section of their own: the style section keeps its keys.
    file.beginGroup(QStringLiteral("style"));
    // Five saved style values plus the foreign "remark"; a role written into this section would
    // raise the count.
    QCOMPARE(file.childKeys().size(), 6);
    // The group must be left first, or the array would be looked up as "style/roles".
    file.endGroup();
    QCOMPARE(file.beginReadArray(QStringLiteral("roles")), int(style->roleColors.size()));
    int i = 0;
    // The array is written in the map's key order, so the iterator and the zero-based array index
    // advance together.
    for (auto it = style->roleColors.cbegin(); it != style->roleColors.cend(); ++it, ++i) {
        file.setArrayIndex(i);
        QCOMPARE(file.value(QStringLiteral("marker")).toString(), it.key());
        QCOMPARE(file.value(QStringLiteral("color")).toString(), StyleConfig::colorToText(it.value()));
    }
    file.endArray();
}

// Creates the application object and runs the slots. The moc output is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
