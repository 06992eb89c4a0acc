#pragma once

#include <QString>

// What the remote-control server needs from the program it serves: the script and config.ini
// as text, and replacing both. The main window implements it; tests can give a stand-in.
class RVRemoteTarget
{
public:
    virtual ~RVRemoteTarget() = default;

    /// The script text as shown, with its role markers.
    virtual QString scriptText() const = 0;
    /// The bytes of config.ini as text (empty when it cannot be read).
    virtual QString configText() const = 0;
    /// Stores `config` as config.ini and, once that has worked, shows `script`. `peer` names
    /// the sender (its address) for what the operator is told.
    virtual void replaceConfigAndScript(const QString &config, const QString &script, const QString &peer)
        = 0;
};
