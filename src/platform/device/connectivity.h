#pragma once
// What the device reports about its network connections. A report only
// prompts a look at whether the database answers: an embedded database
// answers without any network, and a reported network says nothing about
// whether a server is reachable.

#include <QList>
#include <QObject>

#include <memory>

namespace tallyvo {

enum class ConnectionKind { none, wifi, mobile, ethernet, vpn, bluetooth, other };

class Connectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Connectivity() override;
    // The present connection kinds.
    virtual QList<ConnectionKind> check() = 0;

signals:
    // The connection kinds changed.
    void changed(const QList<ConnectionKind>& kinds);
};

// The system's own network reports (Qt's network information backend). When
// no backend can be loaded it reports a connection of kind "other" and
// never changes.
class SystemConnectivity final : public Connectivity {
    Q_OBJECT
public:
    explicit SystemConnectivity(QObject* parent = nullptr);
    ~SystemConnectivity() override;
    QList<ConnectionKind> check() override;

private:
    bool haveBackend_ = false;
};

// A connectivity whose reports the caller makes (tests, headless runs).
class ManualConnectivity final : public Connectivity {
public:
    using Connectivity::Connectivity;
    QList<ConnectionKind> kinds{ConnectionKind::other};
    int checks = 0;

    QList<ConnectionKind> check() override {
        ++checks;
        return kinds;
    }
    // Sets the kinds and reports them.
    void report(QList<ConnectionKind> next) {
        kinds = std::move(next);
        emit changed(kinds);
    }
};

}  // namespace tallyvo
