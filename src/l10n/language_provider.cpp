/*
 * Keeps the current language code and passes changes on. setLocale() updates the code before
 * emitting, so a slot that reads texts() already gets the new set, and the store is written last.
 */
#include "l10n/language_provider.h"

#include <exception>
#include <string>

#include "platform/device/preferences.h"
#include "services/service_log.h"

namespace tallyvo {

LanguageProvider::LanguageProvider(Preferences* preferences, QObject* parent)
    : QObject(parent), preferences_(preferences) {
    if (!preferences_) return;
    try {
        // A failed read leaves the default "en"; no signal is sent for a loaded code.
        if (const auto saved = preferences_->getString(kLanguageCodeKey))
            code_ = QString::fromStdString(*saved);
    } catch (const std::exception& e) {
        logLine(std::string("Error loading language: ") + e.what());
    }
}

void LanguageProvider::setLocale(const QString& languageCode) {
    code_ = languageCode;
    emit localeChanged(code_);
    if (!preferences_) return;
    try {
        preferences_->setString(kLanguageCodeKey, code_.toStdString());
    } catch (const std::exception& e) {
        logLine(std::string("Error saving language: ") + e.what());
    }
}

void LanguageProvider::toggle() {
    setLocale(code_ == QLatin1String("en") ? QStringLiteral("ne") : QStringLiteral("en"));
}

}  // namespace tallyvo

#include "moc_language_provider.cpp"
