#pragma once
// What the screens share to show the models' text: std::string to QString,
// rupees, and the few state colours (paid, due, warnings).

#include <QString>

#include <string>

#include "utils/formats.h"

namespace tallyvo {

inline QString q(const std::string& s) { return QString::fromStdString(s); }
inline QString money(double v) { return q(fmt::money(v)); }

inline constexpr const char* kBlue = "#1976D2";
inline constexpr const char* kRed = "#D32F2F";
inline constexpr const char* kGreen = "#388E3C";
inline constexpr const char* kOrange = "#F57C00";
inline constexpr const char* kTeal = "#00796B";
inline constexpr const char* kGrey = "#757575";

}  // namespace tallyvo
