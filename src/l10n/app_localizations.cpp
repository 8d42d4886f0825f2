/*
 * Chooses the text set for a language code. load() hands out references to two sets built on its
 * first call and throws for other codes; forDisplay() swaps an unsupported code for "en" first, so
 * it never meets that throw.
 */
#include "l10n/app_localizations.h"

#include <stdexcept>

namespace tallyvo {

bool AppLocalizations::isSupported(const QString& languageCode) {
    return languageCode == QLatin1String("en") || languageCode == QLatin1String("ne");
}

const AppLocalizations& AppLocalizations::load(const QString& languageCode) {
    static const AppLocalizationsEn en;
    static const AppLocalizationsNe ne;
    if (languageCode == QLatin1String("en")) return en;
    if (languageCode == QLatin1String("ne")) return ne;
    throw std::invalid_argument("unsupported language: " + languageCode.toStdString());
}

const AppLocalizations& AppLocalizations::forDisplay(const QString& languageCode) {
    return load(isSupported(languageCode) ? languageCode : QStringLiteral("en"));
}

}  // namespace tallyvo
