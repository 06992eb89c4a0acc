#pragma once

#include <QWidget>

class QTreeWidgetItem;
class RVShowControl;
namespace Ui {
class RVShowPanel;
}

// The operator's show-control window beside the prompter: the target and auto pace, the
// countdown and run-out switches, the speaker list to jump by click, and the keys page.
class RVShowPanel : public QWidget
{
    Q_OBJECT

public:
    RVShowPanel(RVShowControl *control, QWidget *parent);
    ~RVShowPanel() override;

    Ui::RVShowPanel *form() const { return ui; }
    /// Brings the figures, switches and speaker list up to date.
    void refresh();
    void retranslate();
    /// Puts the keys of the show's commands into the keys page.
    void showKeys();

private slots:
    void on_btn_saveKeys_clicked();
    void on_btn_defaultKeys_clicked();

private:
    void fillSpeakers();
    void applyTarget();
    void speakerClicked(QTreeWidgetItem *item);

    Ui::RVShowPanel *ui;
    RVShowControl *m_control;
    int m_speakersFor = -1;
};
