#pragma once
// Small pieces the product screens share: text conversion, the colours
// they draw with, and the role test for owner-only controls.

#include <QColor>
#include <QString>

#include <string>

#include "utils/stock_unit_helper.h"

namespace tallyvo {

struct AppContext;

inline constexpr const char* kBlue = "#1976D2";
inline constexpr const char* kRed = "#D32F2F";
inline constexpr const char* kGreen = "#388E3C";
inline constexpr const char* kOrange = "#F57C00";
inline constexpr const char* kTeal = "#00796B";
inline constexpr const char* kIndigo = "#3949AB";
inline constexpr const char* kGrey = "#757575";

inline QString qs(const std::string& text) { return QString::fromStdString(text); }
inline QColor colorOf(const UnitColor& c) { return QColor(c.red, c.green, c.blue, c.alpha); }

// The signed-in user is an owner; nobody signed in is no owner.
bool isOwnerSignedIn(const AppContext& ctx);

}  // namespace tallyvo
