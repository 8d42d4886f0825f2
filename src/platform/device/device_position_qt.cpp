// The system position source through Qt Positioning, kept behind the
// DevicePosition interface so that nothing above includes it.

#include <QCoreApplication>
#include <QEventLoop>
#include <QGeoPositionInfoSource>

#include <stdexcept>

#include "platform/device/device_position.h"

namespace tallyvo {

namespace {

// NoError leaves the switch and shares the final text with values that have no case, so the result
// is never null or empty.
const char* errorText(QGeoPositionInfoSource::Error error) {
    switch (error) {
        case QGeoPositionInfoSource::AccessError: return "access to the position was refused";
        case QGeoPositionInfoSource::ClosedError: return "the position source was closed";
        case QGeoPositionInfoSource::UpdateTimeoutError: return "no position in time";
        case QGeoPositionInfoSource::UnknownSourceError: return "unknown position source error";
        case QGeoPositionInfoSource::NoError: break;
    }
    return "no position";
}

class QtDevicePosition final : public DevicePosition {
public:
    explicit QtDevicePosition(std::string sourceName) : sourceName_(std::move(sourceName)) {}

    bool isLocationServiceEnabled() override {
        const auto source = makeSource();
        // A source may exist and still offer no positioning methods; both that and a missing
        // source count as switched off.
        return source && source->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
    }

    // Qt asks the system for permission when a reading is made; a refusal
    // then shows as a failed reading.
    LocationPermission checkPermission() override { return LocationPermission::whileInUse; }
    LocationPermission requestPermission() override { return LocationPermission::whileInUse; }

    // Waits on a local event loop until the source gives a position or an error, then returns the
    // one or throws the other as a runtime_error. The source is made for this call alone and ends
    // with it.
    GeoPosition getCurrentPosition() override {
        if (QCoreApplication::instance() == nullptr) throw std::runtime_error("no application event loop");
        const auto source = makeSource();
        if (!source) throw std::runtime_error("no position source");
        QEventLoop loop;
        std::optional<GeoPosition> position;
        std::string failure;
        // The handlers write to this call's locals by reference. That holds because the source and
        // the loop, which is the connection's context, both end with the call.
        QObject::connect(source.get(), &QGeoPositionInfoSource::positionUpdated, &loop,
                         [&](const QGeoPositionInfo& info) {
                             const QGeoCoordinate c = info.coordinate();
                             GeoPosition p;
                             p.latitude = c.latitude();
                             p.longitude = c.longitude();
                             // Without this attribute accuracy stays empty, which tells an unknown
                             // accuracy from one of 0 metres.
                             if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
                                 p.accuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
                             position = p;
                             loop.quit();
                         });
        // Must be connected before the request: a source that finds no position in time reports it
        // here, and that ends the wait.
        QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred, &loop,
                         [&](QGeoPositionInfoSource::Error error) {
                             failure = errorText(error);
                             loop.quit();
                         });
        source->requestUpdate(0);  // the source's own default time limit
        // The source may answer inside requestUpdate itself. A quit() made before exec() has no
        // effect, so entering the loop then could wait for a signal that has already come.
        if (!position && failure.empty()) loop.exec();
        // A position wins even if an error was reported too; the plain text serves when the loop
        // ended with neither.
        if (!position) throw std::runtime_error(failure.empty() ? "no position" : failure);
        return *position;
    }

private:
    // Gives a new source without a QObject parent, so the unique_ptr is its only owner. The result
    // is null when Qt can make no such source, which both callers test.
    std::unique_ptr<QGeoPositionInfoSource> makeSource() const {
        if (sourceName_.empty()) return std::unique_ptr<QGeoPositionInfoSource>(QGeoPositionInfoSource::createDefaultSource(nullptr));
        return std::unique_ptr<QGeoPositionInfoSource>(
            QGeoPositionInfoSource::createSource(QString::fromStdString(sourceName_), nullptr));
    }

    std::string sourceName_;
};

}  // namespace

std::unique_ptr<DevicePosition> makeSystemDevicePosition(const std::string& sourceName) {
    return std::make_unique<QtDevicePosition>(sourceName);
}

}  // namespace tallyvo
