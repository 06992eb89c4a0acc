/*
 * Decides which peer addresses may connect and keeps that rule in an INI file. A peer is first
 * reduced to plain IPv4 where possible, then tested as the current mode asks: against this
 * computer's addresses, fixed private ranges or the user's list. Validating a list entry and
 * matching a peer against it share one parser, so both agree on what is readable. Loading and
 * saving share the setting names and the mode words.
 */
#include "rvremoteaccess.h"

#include "rvregularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString keyAccess = QStringLiteral("remote/access");
const QString keyAddresses = QStringLiteral("remote/addresses");

// load() finds a stored mode by going through this table: a mode left out here would be saved but
// read back as the default.
constexpr RVRemoteAccess::Mode allModes[] = {
    RVRemoteAccess::Mode::Off,      RVRemoteAccess::Mode::ThisComputer, RVRemoteAccess::Mode::LocalNetworks,
    RVRemoteAccess::Mode::Anywhere, RVRemoteAccess::Mode::List,
};

// IPv4 peers of a dual-stack socket show up as ::ffff:a.b.c.d.
QHostAddress plain(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

bool inSubnet(const QHostAddress &address, const char *subnet)
{
    return address.isInSubnet(QHostAddress::parseSubnet(QLatin1String(subnet)));
}

QPair<QHostAddress, int> parseEntry(const QString &entry)
{
    const QString text = entry.trimmed();
    if (text.contains(QLatin1Char('/')))
        return QHostAddress::parseSubnet(text);
    const QHostAddress address(text);
    if (address.isNull())
        return { QHostAddress(), -1 };
    return { address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128 };
}

} // namespace

bool RVRemoteAccess::isLoopback(const QHostAddress &address)
{
    return plain(address).isLoopback();
}

bool RVRemoteAccess::isLocalNetwork(const QHostAddress &address)
{
    const QHostAddress a = plain(address);
    if (a.isLoopback())
        return true;
    if (a.protocol() == QAbstractSocket::IPv4Protocol)
        return inSubnet(a, "10.0.0.0/8") || inSubnet(a, "172.16.0.0/12") || inSubnet(a, "192.168.0.0/16")
            || inSubnet(a, "169.254.0.0/16");
    return inSubnet(a, "fc00::/7") || inSubnet(a, "fe80::/10");
}

bool RVRemoteAccess::isValidEntry(const QString &entry)
{
    return parseEntry(entry).second >= 0;
}

bool RVRemoteAccess::allows(const QHostAddress &peer) const
{
    const QHostAddress a = plain(peer);
    switch (mode) {
    case Mode::Off:
        return false;
    case Mode::ThisComputer:
        if (a.isLoopback())
            return true;
        // A program on this computer that connects to its LAN address arrives with that address,
        // not loopback. The interfaces are read anew each time, so a changed address counts from
        // the next check.
        for (const QHostAddress &own : QNetworkInterface::allAddresses()) {
            if (plain(own).isEqual(a))
                return true;
        }
        return false;
    case Mode::LocalNetworks:
        return isLocalNetwork(a);
    case Mode::Anywhere:
        return true;
    case Mode::List:
        for (const QString &entry : addresses) {
            const QPair<QHostAddress, int> subnet = parseEntry(entry);
            // An unreadable entry is skipped, and an empty list lets nobody in.
            if (subnet.second >= 0 && a.isInSubnet(subnet))
                return true;
        }
        return false;
    }
    return false;
}

// These words are the file format: changing one makes files already saved fall back to the default
// mode.
QString RVRemoteAccess::modeKey(Mode mode)
{
    switch (mode) {
    case Mode::Off:
        return QStringLiteral("off");
    case Mode::ThisComputer:
        return QStringLiteral("this-computer");
    case Mode::LocalNetworks:
        return QStringLiteral("local-networks");
    case Mode::Anywhere:
        return QStringLiteral("anywhere");
    case Mode::List:
        return QStringLiteral("list");
    }
    return QString();
}

QString RVRemoteAccess::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
        + QStringLiteral("/remote.ini");
}

RVRemoteAccess RVRemoteAccess::load(const QString &path)
{
    RVRemoteAccess access;
    // A FIFO or a device would block the read: the default rule holds then.
    if (!RVRegularFile::checkAndTell(path) || !QFileInfo::exists(path))
        return access;
    QSettings settings(path, QSettings::IniFormat);
    const QString key = settings.value(keyAccess).toString();
    // A missing or unknown word matches nothing and leaves the default mode in place.
    for (Mode mode : allModes) {
        if (key == modeKey(mode))
            access.mode = mode;
    }
    access.addresses = settings.value(keyAddresses).toStringList();
    return access;
}

bool RVRemoteAccess::save(const QString &path, QString *error) const
{
    // QSettings reads the file before it writes it.
    if (!RVRegularFile::check(path, error))
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(keyAccess, modeKey(mode));
    settings.setValue(keyAddresses, addresses);
    // setValue() only changes the copy in memory; sync() writes it now, so that status() can
    // report a failure.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        if (error)
            *error = QCoreApplication::translate("RVRemoteAccess", "%1 could not be written.")
                         .arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}
