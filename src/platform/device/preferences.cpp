/*
 * Reads and writes typed values in one INI file through QSettings, with a single mutex held for
 * the whole of each read or write. Reads first check for a format error; writes change the
 * in-memory settings, then sync them to disk and turn a failure into an exception.
 */
#include "platform/device/preferences.h"

#include <QSettings>
#include <QString>
#include <QVariant>

namespace tallyvo {

namespace {
// Takes the length from the view, since a string_view need not end in a zero byte.
QString qKey(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}
}  // namespace

Preferences::Preferences(const std::filesystem::path& file)
    : file_(file),
      settings_(std::make_unique<QSettings>(QString::fromStdString(file.string()),
                                            QSettings::IniFormat)) {}

Preferences::~Preferences() = default;

// The caller holds mutex_. Only a format error raises here; other error states are left to the
// check after a write.
void Preferences::checkReadable() const {
    if (settings_->status() == QSettings::FormatError)
        throw PreferencesError("preferences: unreadable file " + file_.string());
}

// The caller holds mutex_. sync() returns nothing, so its outcome has to be read from status().
void Preferences::syncOrThrow() {
    settings_->sync();
    if (settings_->status() != QSettings::NoError)
        throw PreferencesError("preferences: cannot write " + file_.string());
}

std::optional<std::string> Preferences::getString(std::string_view key) const {
    std::lock_guard lock(mutex_);
    checkReadable();
    const QVariant v = settings_->value(qKey(key));
    if (!v.isValid()) return std::nullopt;
    return v.toString().toStdString();
}

std::optional<bool> Preferences::getBool(std::string_view key) const {
    std::lock_guard lock(mutex_);
    checkReadable();
    const QVariant v = settings_->value(qKey(key));
    if (!v.isValid()) return std::nullopt;
    // Values loaded from an INI file are text: toBool() takes "", "0" and "false" as false and
    // other text as true.
    return v.toBool();
}

std::optional<std::int64_t> Preferences::getInt(std::string_view key) const {
    std::lock_guard lock(mutex_);
    checkReadable();
    const QVariant v = settings_->value(qKey(key));
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    // Text that is not a whole number, such as "abc", reads as missing rather than as 0.
    if (!ok) return std::nullopt;
    return static_cast<std::int64_t>(n);
}

bool Preferences::contains(std::string_view key) const {
    std::lock_guard lock(mutex_);
    checkReadable();
    return settings_->contains(qKey(key));
}

void Preferences::setString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    settings_->setValue(qKey(key),
                        QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    syncOrThrow();
}

void Preferences::setBool(std::string_view key, bool value) {
    std::lock_guard lock(mutex_);
    settings_->setValue(qKey(key), value);
    syncOrThrow();
}

void Preferences::setInt(std::string_view key, std::int64_t value) {
    std::lock_guard lock(mutex_);
    settings_->setValue(qKey(key), static_cast<qlonglong>(value));
    syncOrThrow();
}

void Preferences::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    settings_->remove(qKey(key));
    syncOrThrow();
}

}  // namespace tallyvo
