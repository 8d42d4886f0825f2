/*
 * Turns Qt's network information into a list of connection kinds. The constructor loads the
 * backend and, if that works, ties two of its change signals to a fresh check(), whose result goes
 * out with changed(). A caller may also use check() directly, which reads the state at that
 * moment.
 */
#include "platform/device/connectivity.h"

#include <QNetworkInformation>

namespace tallyvo {

namespace {

// The list holds exactly one kind on each path, and vpn is not among them. Reachability is tested
// before the medium: an Unknown reach with a WiFi medium gives other, not wifi.
QList<ConnectionKind> kindsOf(const QNetworkInformation* info) {
    if (info == nullptr) return {ConnectionKind::other};
    using R = QNetworkInformation::Reachability;
    const R reach = info->reachability();
    if (reach == R::Disconnected) return {ConnectionKind::none};
    if (reach == R::Unknown) return {ConnectionKind::other};
    using M = QNetworkInformation::TransportMedium;
    switch (info->transportMedium()) {
        case M::Ethernet: return {ConnectionKind::ethernet};
        case M::Cellular: return {ConnectionKind::mobile};
        case M::WiFi: return {ConnectionKind::wifi};
        case M::Bluetooth: return {ConnectionKind::bluetooth};
        default: return {ConnectionKind::other};
    }
}

}  // namespace

Connectivity::~Connectivity() = default;

SystemConnectivity::SystemConnectivity(QObject* parent) : Connectivity(parent) {
    haveBackend_ = QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance() != nullptr;
    if (!haveBackend_) return;
    QNetworkInformation* info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { emit changed(check()); });
    connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { emit changed(check()); });
}

SystemConnectivity::~SystemConnectivity() = default;

QList<ConnectionKind> SystemConnectivity::check() {
    return kindsOf(haveBackend_ ? QNetworkInformation::instance() : nullptr);
}

}  // namespace tallyvo

#include "moc_connectivity.cpp"
