#pragma once

#include "rvremoteaccess.h"

#include <QColor>
#include <QDialog>

class QToolButton;
namespace Ui {
class RVConfigDialog;
}

// The settings dialog: font, size, line height, alignment, background and role colours, and
// who may use remote control.
class RVConfigDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RVConfigDialog(QWidget *parent = nullptr);
    ~RVConfigDialog() override;

    /// The font sizes OK accepts, in points.
    static constexpr int minFontSize = 1;
    static constexpr int maxFontSize = 160;

    /// Paints a colour button: a 30 x 30 swatch as icon, the colour text as its text.
    static void setButtonColor(QToolButton *button, const QColor &color);

    /// Who may use remote control, as chosen on the "Remote control" page (stored on OK).
    RVRemoteAccess remoteAccess() const;

private slots:
    void on_btn_OK_clicked();
    void on_btn_cancel_clicked();
    void on_btn_color_clicked();
    void slot_btnSetColor();

private:
    void showRemoteAccess(const RVRemoteAccess &access);

    Ui::RVConfigDialog *ui = nullptr;
    QColor m_background;
};
