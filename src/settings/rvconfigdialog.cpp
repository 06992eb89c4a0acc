/*
 * Fills a settings form from the shared StyleConfig and from RVRemoteAccess, and writes both back
 * when OK is pressed and the input passes its checks. In between, the widgets themselves hold the
 * edited values, with the background colour kept in m_background as well. A role's colour button
 * carries its colour as text, and that text is what OK parses for the row. No slot but the one for
 * OK touches the stored settings, so leaving by Cancel changes nothing.
 */
#include "rvconfigdialog.h"
#include "styleconfig.h"
#include "ui_rvconfigdialog.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QTableWidgetItem>
#include <QToolButton>

RVConfigDialog::RVConfigDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::RVConfigDialog)
{
    // setupUi() also connects the on_..._clicked slots by object name, so renaming btn_OK,
    // btn_cancel or btn_color in the form would silently cut the slot off.
    ui->setupUi(this);
    ui->retranslateUi(this);

    const StyleConfig *style = StyleConfig::instance();

    // A value the lists do not hold shows no line-height choice; OK then stores 0.
    ui->cbx_height->setCurrentIndex(ui->cbx_height->findText(
        QString::number(style->lineHeight) + QLatin1Char('%'), Qt::MatchExactly | Qt::MatchCaseSensitive));

    const QString size = QString::number(style->fontSize);
    // A stored size that the list lacks goes into the edit field as typed text, so it is shown and
    // survives an OK unchanged.
    const int sizeIndex = ui->cbx_fontSize->findText(size, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (sizeIndex >= 0)
        ui->cbx_fontSize->setCurrentIndex(sizeIndex);
    else
        ui->cbx_fontSize->setEditText(size);

    // The indexes 0, 1 and 2 must match the order of the entries in the form and the switch in
    // on_btn_OK_clicked(), which maps them back.
    switch (style->alignment) {
    case Qt::AlignLeft:
        ui->cbx_align->setCurrentIndex(0);
        break;
    case Qt::AlignRight:
        ui->cbx_align->setCurrentIndex(1);
        break;
    case Qt::AlignHCenter:
        ui->cbx_align->setCurrentIndex(2);
        break;
    default:
        break; // filling the box left it on "Align Left"
    }

    ui->fontComboBox->setCurrentFont(QFont(style->fontFamily));

    m_background = style->backgroundColor;
    setButtonColor(ui->btn_color, m_background);

    ui->tableWidget->setRowCount(int(style->roleColors.size()));
    int row = 0;
    // Rows follow the map's own order, and column 0 merely shows the row's position: row 0 is
    // numbered 1. The map key goes into column 2, from which OK rebuilds the map.
    for (auto it = style->roleColors.cbegin(); it != style->roleColors.cend(); ++it, ++row) {
        ui->tableWidget->setItem(row, 0, new QTableWidgetItem(tr("Roloer%1").arg(row + 1)));
        auto *button = new QToolButton(ui->tableWidget);
        // The role buttons share one slot, which finds the clicked one through sender().
        connect(button, &QToolButton::clicked, this, &RVConfigDialog::slot_btnSetColor);
        setButtonColor(button, it.value());
        ui->tableWidget->setCellWidget(row, 1, button);
        ui->tableWidget->setItem(row, 2, new QTableWidgetItem(it.key()));
    }

    connect(ui->rb_remoteList, &QAbstractButton::toggled, ui->edt_remoteAddresses, &QWidget::setEnabled);
    showRemoteAccess(RVRemoteAccess::load());
}

void RVConfigDialog::showRemoteAccess(const RVRemoteAccess &access)
{
    switch (access.mode) {
    case RVRemoteAccess::Mode::Off:
        ui->rb_remoteOff->setChecked(true);
        break;
    case RVRemoteAccess::Mode::ThisComputer:
        ui->rb_remoteThisComputer->setChecked(true);
        break;
    case RVRemoteAccess::Mode::LocalNetworks:
        ui->rb_remoteLocalNetworks->setChecked(true);
        break;
    case RVRemoteAccess::Mode::Anywhere:
        ui->rb_remoteAnywhere->setChecked(true);
        break;
    case RVRemoteAccess::Mode::List:
        ui->rb_remoteList->setChecked(true);
        break;
    }
    ui->edt_remoteAddresses->setPlainText(access.addresses.join(QLatin1Char('\n')));
    // Set directly as well as through the toggled connection, because that signal stays silent
    // when rb_remoteList keeps the state it already had.
    ui->edt_remoteAddresses->setEnabled(access.mode == RVRemoteAccess::Mode::List);
}

// Reads the page back into a value without storing it. LocalNetworks is also the result when no
// radio button is checked. The addresses are collected in every mode, so a typed list is not lost
// by choosing another one; lines are trimmed and blank ones dropped.
RVRemoteAccess RVConfigDialog::remoteAccess() const
{
    RVRemoteAccess access;
    if (ui->rb_remoteOff->isChecked())
        access.mode = RVRemoteAccess::Mode::Off;
    else if (ui->rb_remoteThisComputer->isChecked())
        access.mode = RVRemoteAccess::Mode::ThisComputer;
    else if (ui->rb_remoteAnywhere->isChecked())
        access.mode = RVRemoteAccess::Mode::Anywhere;
    else if (ui->rb_remoteList->isChecked())
        access.mode = RVRemoteAccess::Mode::List;
    else
        access.mode = RVRemoteAccess::Mode::LocalNetworks;
    const QStringList lines = ui->edt_remoteAddresses->toPlainText().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.trimmed().isEmpty())
            access.addresses << line.trimmed();
    }
    return access;
}

RVConfigDialog::~RVConfigDialog()
{
    delete ui;
}

void RVConfigDialog::setButtonColor(QToolButton *button, const QColor &color)
{
    QPixmap swatch(30, 30);
    // An invalid colour (a cancelled chooser) has components 0, 0, 0: it paints black, as
    // its colour text says.
    swatch.fill(color.isValid() ? color : QColor(Qt::black));
    button->setIcon(QIcon(swatch));
    // The text is data as well as a label: on_btn_OK_clicked() and slot_btnSetColor() turn it back
    // into a colour, so it must stay in the form textToColor() reads.
    button->setText(StyleConfig::colorToText(color));
}

// Both checks come before the first write, so rejected input leaves StyleConfig untouched and the
// dialog open.
void RVConfigDialog::on_btn_OK_clicked()
{
    const int fontSize = ui->cbx_fontSize->currentText().toInt(); // not a number: 0
    // Text that is no number arrives as 0 and fails the lower bound, so one test covers both
    // cases: 1 and 160 pass, 161 does not.
    if (fontSize < minFontSize || fontSize > maxFontSize) {
        QMessageBox::warning(this, tr("warning"), tr("Font size input is wrong, please input again!"),
                             QMessageBox::Ok);
        return;
    }

    const RVRemoteAccess access = remoteAccess();
    // Entries are checked whichever mode is chosen, since the list is part of the value handed to
    // save() below. The first bad one brings its page to the front before the warning.
    for (const QString &entry : access.addresses) {
        if (!RVRemoteAccess::isValidEntry(entry)) {
            ui->tabWidget->setCurrentWidget(ui->tab_remote);
            QMessageBox::warning(
                this, tr("warning"),
                tr("\"%1\" is not an address or a network such as 192.168.1.0/24.").arg(entry),
                QMessageBox::Ok);
            return;
        }
    }

    StyleConfig *style = StyleConfig::instance();
    style->backgroundColor = m_background;
    // "150%" loses its sign and is stored as 150.
    style->lineHeight = ui->cbx_height->currentText().remove(QLatin1Char('%')).toInt();
    style->fontFamily = ui->fontComboBox->currentFont().family();
    style->fontSize = fontSize;
    switch (ui->cbx_align->currentIndex()) {
    case 0:
        style->alignment = Qt::AlignLeft;
        break;
    case 1:
        style->alignment = Qt::AlignRight;
        break;
    case 2:
        style->alignment = Qt::AlignHCenter;
        break;
    // With no entry selected, the alignment keeps its former value.
    default:
        break;
    }

    // Rows are read top to bottom, so of two rows with the same marker the lower one wins.
    style->roleColors.clear();
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        const auto *button = qobject_cast<QToolButton *>(ui->tableWidget->cellWidget(row, 1));
        // The key is the cell's present text rather than the old map key, so a marker changed in
        // the table replaces the former one.
        const QTableWidgetItem *flag = ui->tableWidget->item(row, 2);
        const QString key = flag ? flag->text() : QString();
        style->roleColors[key] = StyleConfig::textToColor(button ? button->text() : QString());
    }

    style->save();
    QString error;
    // A failure here only warns: the style has been saved by then, and the dialog still closes as
    // accepted.
    if (!access.save(RVRemoteAccess::defaultPath(), &error))
        QMessageBox::warning(this, tr("warning"),
                             tr("The remote-control setting could not be saved: %1").arg(error),
                             QMessageBox::Ok);
    accept();
}

void RVConfigDialog::on_btn_cancel_clicked()
{
    reject();
}

void RVConfigDialog::on_btn_color_clicked()
{
    // A cancelled chooser returns an invalid colour, which is taken as it is: black.
    m_background = QColorDialog::getColor(m_background, this);
    setButtonColor(ui->btn_color, m_background);
}

void RVConfigDialog::slot_btnSetColor()
{
    // Outside a signal sender() is null, so a direct call does nothing.
    auto *button = qobject_cast<QToolButton *>(sender());
    if (!button)
        return;
    const QColor initial = StyleConfig::textToColor(button->text());
    setButtonColor(button, QColorDialog::getColor(initial, this));
}
