#pragma once
// Small pieces the product screens share: text conversion, the colours
// they draw with, and the role test for owner-only controls.

#include <QColor>
#include <QString>

#include <string>

#include "components/qt_text.h"
#include "utils/stock_unit_helper.h"

namespace tallyvo {

struct AppContext;

inline constexpr const char* kIndigo = "#3949AB";

inline QString qs(const std::string& text) { return QString::fromStdString(text); }
inline QColor colorOf(const UnitColor& c) { return QColor(c.red, c.green, c.blue, c.alpha); }

// The signed-in user is an owner; nobody signed in is no owner.
bool isOwnerSignedIn(const AppContext& ctx);

}  // namespace tallyvo
