/*
 * Shows the state of an RVWebRemote in a form and hands the user's clicks back to it. No copy of
 * that state is kept: the enable and new-code slots only call the remote, and its statusChanged
 * signal runs showStatus, which reads everything anew and ends in showQrCode. setupUi connects the
 * on_… slots by widget name, so renaming either side breaks the link without a compile error.
 */
#include "rvwebremotedialog.h"
#include "ui_rvwebremotedialog.h"

#include "rvqrcode.h"
#include "rvwebremote.h"

#include <QPixmap>
#include <QSignalBlocker>

RVWebRemoteDialog::RVWebRemoteDialog(RVWebRemote *remote, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::RVWebRemoteDialog)
    , m_remote(remote)
{
    ui->setupUi(this);
    {
        // The toggled slot is already connected here; unblocked, showing a page that is on would
        // call setEnabled again.
        const QSignalBlocker quiet(ui->enableBox);
        ui->enableBox->setChecked(m_remote->isEnabled());
    }
    connect(m_remote, &RVWebRemote::statusChanged, this, &RVWebRemoteDialog::showStatus);
    showStatus();
}

RVWebRemoteDialog::~RVWebRemoteDialog()
{
    delete ui;
}

void RVWebRemoteDialog::on_enableBox_toggled(bool checked)
{
    m_remote->setEnabled(checked);
}

void RVWebRemoteDialog::on_newCodeButton_clicked()
{
    m_remote->makeNewPairingCode();
}

void RVWebRemoteDialog::on_addressBox_currentIndexChanged(int)
{
    showQrCode();
}

void RVWebRemoteDialog::showStatus()
{
    const bool on = m_remote->isEnabled();
    if (!on)
        ui->statusLabel->setText(
            tr("The remote page is off. Nothing listens on port %1.").arg(m_remote->port()));
    else if (m_remote->isListening())
        ui->statusLabel->setText(tr("The remote page is on. Paired pages: %1.").arg(m_remote->pairedCount()));
    else
        ui->statusLabel->setText(tr("Port %1 is taken by another program: the remote page could not start.")
                                     .arg(m_remote->port()));

    // Only the addresses change here; the chosen one stays chosen.
    const QString chosen = ui->addressBox->currentData().toString();
    {
        // Refilling moves the current index, and each move would redraw the QR code; the call at
        // the end does it once.
        const QSignalBlocker quiet(ui->addressBox);
        ui->addressBox->clear();
        const QList<QHostAddress> addresses = m_remote->addresses();
        for (const QHostAddress &address : addresses) {
            const QString url = m_remote->pairingUrl(address);
            // The list shows the URL without its fragment, which holds the code; the bare address
            // is kept as data for findData and showQrCode.
            ui->addressBox->addItem(url.left(url.indexOf(u'#')), address.toString());
        }
        // -1 on the first fill or when the address is gone; the first entry is taken then.
        const int again = ui->addressBox->findData(chosen);
        ui->addressBox->setCurrentIndex(again >= 0 ? again : 0);
    }
    const QString code = m_remote->pairingCode();
    // "12345678" is shown as "1234 5678"; with no code yet, a dash.
    ui->codeLabel->setText(code.size() == 8 ? code.left(4) + u' ' + code.mid(4) : QStringLiteral("—"));
    ui->addressBox->setEnabled(on);
    ui->newCodeButton->setEnabled(on);
    showQrCode();
}

void RVWebRemoteDialog::showQrCode()
{
    const QHostAddress address(ui->addressBox->currentData().toString());
    // An empty list yields a null address; a page that is on but could not get its port has no QR
    // code either.
    if (!m_remote->isListening() || address.isNull()) {
        ui->qrLabel->setPixmap(QPixmap());
        ui->qrLabel->setText(tr("(no QR code while the page is off)"));
        return;
    }
    const QImage image = rvQrCodeImage(m_remote->pairingUrl(address), 6);
    ui->qrLabel->setText(QString());
    ui->qrLabel->setPixmap(QPixmap::fromImage(image));
    ui->qrLabel->setToolTip(m_remote->pairingUrl(address));
}
