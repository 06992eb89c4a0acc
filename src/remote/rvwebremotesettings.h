#pragma once

#include <QString>

// The remote page's own settings file in the user's config folder: whether the page is on and
// its pairing code. It is kept apart from config.ini, whose bytes the 2404 protocol hands to
// any peer and lets any peer replace.
class RVWebRemoteSettings
{
public:
    /// "webremote.ini" in the user's config folder, unless setFilePath chose another.
    static QString filePath();
    /// For tests: a file of their own, so that no run sees another's choice.
    static void setFilePath(const QString &path);

    /// Reads the file; a missing file means off, without a code.
    static RVWebRemoteSettings load();
    /// Writes the file readable by its owner only; false when it cannot be written.
    bool save() const;

    /// A fresh random code of eight digits.
    static QString makeCode();
    /// The code as typed, without blanks and dashes.
    static QString normalizedCode(const QString &typed);

    bool enabled = false;
    QString pairingCode;
};
