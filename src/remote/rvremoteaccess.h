#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Who may connect to the remote-control port. Kept in a settings file of its own in the
// user's config folder, never in config.ini: any peer can read and replace config.ini.
class RVRemoteAccess
{
public:
    enum class Mode {
        Off, ///< the port is closed
        ThisComputer, ///< loopback and this computer's own addresses
        LocalNetworks, ///< also private and link-local addresses (the default)
        Anywhere,
        List, ///< only the addresses and subnets in `addresses`
    };

    Mode mode = Mode::LocalNetworks;
    /// For List: one address ("192.168.1.20") or subnet ("192.168.1.0/24") per entry.
    QStringList addresses;

    /// Whether a peer at this address may connect.
    bool allows(const QHostAddress &peer) const;

    /// Loopback (127.0.0.0/8, ::1).
    static bool isLoopback(const QHostAddress &address);
    /// Loopback, private (10/8, 172.16/12, 192.168/16, fc00::/7) or link-local (169.254/16,
    /// fe80::/10). IPv4 written as IPv6 (::ffff:a.b.c.d) counts as IPv4.
    static bool isLocalNetwork(const QHostAddress &address);
    /// Whether a list entry reads as an address or a subnet.
    static bool isValidEntry(const QString &entry);

    /// remote.ini in the user's config folder.
    static QString defaultPath();
    /// The stored choice; the default (local networks) when there is none or it cannot be read.
    static RVRemoteAccess load(const QString &path = defaultPath());
    /// False, with the reason in `error`, when the file could not be written.
    bool save(const QString &path = defaultPath(), QString *error = nullptr) const;

    static QString modeKey(Mode mode);

    bool operator==(const RVRemoteAccess &other) const
    {
        return mode == other.mode && addresses == other.addresses;
    }
};
