#pragma once
// Pieces the salesman's screens share: the text set in use, opening a
// registered page on top, and the white card.

#include <QFrame>
#include <QString>

#include <any>
#include <functional>

#include "core/app_context.h"
#include "l10n/app_localizations.h"

class QLabel;

namespace tallyvo::salesman_ui {

const AppLocalizations& texts(const AppContext& ctx);
// Whether the page of that class name is registered (built).
bool hasPage(const AppContext& ctx, const QString& pageName);
// Opens the registered page on top, framed; `onResult` gets what it closes
// with. False when the page is not registered or cannot be made.
bool openPage(AppContext& ctx, const QString& pageName, std::function<void(const std::any&)> onResult = {});
// Makes the registered page to show inside another (null when missing).
QWidget* makePage(AppContext& ctx, const QString& pageName);

// A white card with 16-pixel margins.
QFrame* card(QWidget* parent, const QString& objectName);
// A bold heading for a card or a section.
QLabel* heading(const QString& text, QWidget* parent, int pixelSize = 15);

}  // namespace tallyvo::salesman_ui
