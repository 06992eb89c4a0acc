#pragma once

#include <QDialog>

class RVWebRemote;
namespace Ui {
class RVWebRemoteDialog;
}

// Control › Remote page…: turns the phone page on and off and shows how to reach it: the
// addresses, the pairing code and a QR code of the address with the code.
class RVWebRemoteDialog : public QDialog
{
    Q_OBJECT

public:
    RVWebRemoteDialog(RVWebRemote *remote, QWidget *parent = nullptr);
    ~RVWebRemoteDialog() override;

    Ui::RVWebRemoteDialog *form() const { return ui; }

private slots:
    void on_enableBox_toggled(bool checked);
    void on_newCodeButton_clicked();
    void on_addressBox_currentIndexChanged(int index);

private:
    void showStatus();
    void showQrCode();

    Ui::RVWebRemoteDialog *ui;
    RVWebRemote *m_remote;
};
