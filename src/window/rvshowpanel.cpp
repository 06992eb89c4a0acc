/*
 * Carries the operator's choices from the widgets to RVShowControl and the control's state back to
 * the widgets. Target, switches and speaker clicks go to the control at once, and its sig_changed
 * leads to refresh(). The speaker tree follows the control's parts generation. Key edits stay in
 * the table until they are saved, and setAllKeys() answers with a problem text that is empty on
 * success.
 */
#include "rvshowpanel.h"
#include "ui_rvshowpanel.h"

#include "rvgraphicsscene.h"
#include "rvshowcontrol.h"
#include "rvview.h"
#include "styleconfig.h"

#include <QAction>
#include <QKeySequenceEdit>
#include <QPainter>
#include <QPixmap>

RVShowPanel::RVShowPanel(RVShowControl *control, QWidget *parent)
    : QWidget(parent, Qt::Tool)
    , ui(new Ui::RVShowPanel)
    , m_control(control)
{
    ui->setupUi(this);
    ui->tw_keys->horizontalHeader()->setStretchLastSection(true);
    ui->tw_speakers->header()->setStretchLastSection(true);
    // The target widgets are filled before their signals are connected, so showing the stored
    // target does not send it back through applyTarget().
    ui->te_duration->setTime(QTime(0, 0).addSecs(control->targetSeconds()));
    ui->rb_endTime->setChecked(control->targetIsEndTime());
    if (control->targetEndTime().isValid())
        ui->te_endTime->setTime(control->targetEndTime());

    connect(ui->te_duration, &QTimeEdit::timeChanged, this, &RVShowPanel::applyTarget);
    connect(ui->te_endTime, &QTimeEdit::timeChanged, this, &RVShowPanel::applyTarget);
    connect(ui->rb_duration, &QRadioButton::toggled, this, &RVShowPanel::applyTarget);
    connect(ui->cb_autoPace, &QCheckBox::toggled, control, &RVShowControl::setAutoPace);
    connect(ui->cb_countdown, &QCheckBox::toggled, control->countdownAction(), &QAction::setChecked);
    connect(ui->cb_runOut, &QCheckBox::toggled, control->runOutAction(), &QAction::setChecked);
    connect(ui->tw_speakers, &QTreeWidget::itemClicked, this, &RVShowPanel::speakerClicked);
    connect(control, &RVShowControl::sig_changed, this, &RVShowPanel::refresh);
    showKeys();
    refresh();
}

RVShowPanel::~RVShowPanel()
{
    delete ui;
}

void RVShowPanel::retranslate()
{
    // This resets the form's own texts only; command names and part counts are set in code and
    // have to be made again. Key edits not yet saved are replaced by the control's keys.
    ui->retranslateUi(this);
    showKeys();
    // Forgets the generation shown, so that refresh() rebuilds the tree with newly translated
    // counts.
    m_speakersFor = -1;
    refresh();
}

// Sends only the target whose radio button is chosen. A duration is read as seconds since
// midnight, so 00:12:30 becomes 750.
void RVShowPanel::applyTarget()
{
    if (ui->rb_endTime->isChecked())
        m_control->setTargetEndTime(ui->te_endTime->time());
    else
        m_control->setTargetSeconds(QTime(0, 0).secsTo(ui->te_duration->time()));
}

void RVShowPanel::refresh()
{
    // The boxes show what the show does; set to that, they ask it for nothing new.
    ui->cb_autoPace->setChecked(m_control->autoPace());
    ui->cb_countdown->setChecked(m_control->countdownEnabled());
    ui->cb_runOut->setChecked(m_control->runOutEnabled());
    ui->lb_info->setText(m_control->infoText());
    fillSpeakers();
}

void RVShowPanel::fillSpeakers()
{
    // Has to come before the generation is read: this call may measure anew and raise it.
    const QList<RVShowControl::Part> &parts = m_control->parts();
    // Rebuilt only when the parts were measured anew.
    if (m_control->partsGeneration() == m_speakersFor)
        return;
    m_speakersFor = m_control->partsGeneration();
    ui->tw_speakers->clear();
    // Every role, with or without a part, in its colour.
    QHash<QString, QTreeWidgetItem *> roles;
    const QMap<QString, QColor> &colors = StyleConfig::instance()->roleColors;
    for (auto it = colors.cbegin(); it != colors.cend(); ++it) {
        if (it.key().isEmpty())
            continue;
        auto *role = new QTreeWidgetItem(ui->tw_speakers, { it.key() });
        QPixmap swatch(16, 16);
        swatch.fill(it.value());
        QPainter frame(&swatch);
        frame.setPen(palette().color(QPalette::WindowText));
        // A one-pixel pen draws one pixel beyond the given width and height, so 15 reaches the
        // last row and column of the 16-pixel swatch.
        frame.drawRect(0, 0, 15, 15);
        role->setIcon(0, swatch);
        roles.insert(it.key(), role);
    }
    for (int i = 0; i < parts.size(); ++i) {
        const RVShowControl::Part &part = parts.at(i);
        // A part whose key has no row in the tree is left out, but the numbering still counts it.
        QTreeWidgetItem *role = roles.value(part.key);
        if (!role)
            continue;
        auto *item = new QTreeWidgetItem(role, { QString::number(i + 1), part.firstWords });
        // The row shows the number from 1, while the stored index counts from 0 for jumpToPart().
        item->setData(0, Qt::UserRole, i);
    }
    for (QTreeWidgetItem *role : std::as_const(roles))
        role->setText(1, tr("%n part(s)", nullptr, role->childCount()));
    ui->tw_speakers->expandAll();
}

void RVShowPanel::speakerClicked(QTreeWidgetItem *item)
{
    // Role rows at the top level hold no index; read as a number, the missing value would be 0 and
    // jump to the first part.
    if (!item->parent())
        return;
    m_control->jumpToPart(item->data(0, Qt::UserRole).toInt());
}

// Row c belongs to entry c of remappable(), and saving relies on the same order. Filling the table
// again replaces the old items and editors, which the table owns.
void RVShowPanel::showKeys()
{
    const QList<RVCommand> &commands = RVShowControl::remappable();
    ui->tw_keys->setRowCount(int(commands.size()));
    for (int c = 0; c < commands.size(); ++c) {
        const RVCommand command = commands.at(c);
        auto *name = new QTableWidgetItem(m_control->commandText(command));
        name->setFlags(Qt::ItemIsEnabled);
        ui->tw_keys->setItem(c, 0, name);
        // Several keys for one command are recorded one after the other.
        const QList<QKeySequence> keys = m_control->keys(command);
        QStringList names;
        // A QKeySequence holds at most four keys, so the editor gets the first four. "Space" and
        // "F5" are joined to "Space, F5" and parsed as one sequence of two keys.
        for (int k = 0; k < keys.size() && k < 4; ++k)
            names << keys.at(k).toString(QKeySequence::PortableText);
        auto *edit = new QKeySequenceEdit(
            QKeySequence::fromString(names.join(QStringLiteral(", ")), QKeySequence::PortableText));
        edit->setObjectName(QStringLiteral("key_") + RVShowControl::commandName(command));
        ui->tw_keys->setCellWidget(c, 1, edit);
    }
    ui->tw_keys->resizeColumnToContents(0);
}

// Called through its name, which setupUi() connects to the button's clicked signal.
void RVShowPanel::on_btn_saveKeys_clicked()
{
    QHash<int, QList<QKeySequence>> keys;
    const QList<RVCommand> &commands = RVShowControl::remappable();
    for (int c = 0; c < commands.size(); ++c) {
        const auto *edit = qobject_cast<QKeySequenceEdit *>(ui->tw_keys->cellWidget(c, 1));
        QList<QKeySequence> list;
        const QKeySequence recorded = edit ? edit->keySequence() : QKeySequence();
        // Takes the recorded sequence apart again: "Space, F5" becomes two sequences of one key
        // each. An empty editor gives the command an empty list.
        for (int k = 0; k < recorded.count(); ++k)
            list << QKeySequence(recorded[k]);
        keys.insert(int(commands.at(c)), list);
    }
    // The table is not refilled here, so entries that were refused stay in place to be corrected.
    const QString problem = m_control->setAllKeys(keys);
    ui->lb_keysMessage->setText(problem.isEmpty() ? tr("Keys saved.") : problem);
}

void RVShowPanel::on_btn_defaultKeys_clicked()
{
    QHash<int, QList<QKeySequence>> keys;
    for (const RVCommand command : RVShowControl::remappable())
        keys.insert(int(command), RVShowControl::defaultKeys(command));
    const QString problem = m_control->setAllKeys(keys);
    // Shows the keys the control holds after the attempt, whether or not it took the defaults.
    showKeys();
    ui->lb_keysMessage->setText(problem.isEmpty() ? tr("Keys saved.") : problem);
}
