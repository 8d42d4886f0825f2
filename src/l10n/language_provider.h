#pragma once
// The current language of the whole application, remembered in the
// preference store under "language_code". Screens that show texts of
// AppLocalizations read texts() and redraw them on localeChanged.

#include <QObject>
#include <QString>

#include "l10n/app_localizations.h"

namespace tallyvo {

class Preferences;

class LanguageProvider : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLanguageCodeKey = "language_code";

    // Starts at "en", then takes the saved choice when there is one. The
    // store may be null (nothing is read or written).
    explicit LanguageProvider(Preferences* preferences, QObject* parent = nullptr);

    // The current language code as chosen, even one no text set supports.
    const QString& languageCode() const { return code_; }
    // The text set to show: English for an unsupported code.
    const AppLocalizations& texts() const { return AppLocalizations::forDisplay(code_); }
    const QString& text(Txt t) const { return texts().text(t); }
    bool isNepali() const { return code_ == QLatin1String("ne"); }

    // Makes the code current and notifies at once, then saves it. A failed
    // save is logged; the language stays in force for this run.
    void setLocale(const QString& languageCode);
    // "en" becomes "ne"; any other code becomes "en".
    void toggle();

signals:
    void localeChanged(const QString& languageCode);

private:
    Preferences* preferences_;
    QString code_ = QStringLiteral("en");
};

}  // namespace tallyvo
