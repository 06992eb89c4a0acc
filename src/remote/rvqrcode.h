#pragma once

#include <QImage>
#include <QString>

/// The QR code of text (UTF-8), black on white with the standard quiet zone, each module
/// `scale` pixels wide; a null image when the text does not fit a QR code.
QImage rvQrCodeImage(const QString &text, int scale);
