#include "rvconfigdialog.h"

// Placeholder until the settings dialog lands.
RVConfigDialog::RVConfigDialog(QWidget *parent)
    : QDialog(parent)
{
}

RVConfigDialog::~RVConfigDialog() = default;

void RVConfigDialog::setButtonColor(QToolButton *, const QColor &) { }

void RVConfigDialog::on_btn_OK_clicked() { }

void RVConfigDialog::on_btn_cancel_clicked() { reject(); }

void RVConfigDialog::on_btn_color_clicked() { }

void RVConfigDialog::slot_btnSetColor() { }
