#pragma once
// The one look of the application: colours, the style sheet and the font.

#include <QColor>
#include <QString>

class QApplication;
class QWidget;

namespace tallyvo::theme {

inline constexpr const char* kPrimary = "#1976D2";
inline constexpr const char* kPrimaryDark = "#1565C0";
inline constexpr const char* kPageBackground = "#F5F5F5";
inline constexpr const char* kError = "#F44336";
inline constexpr const char* kAccent = "#FF9800";
inline constexpr const char* kSuccess = "#388E3C";
inline constexpr int kAppBarHeight = 56;
inline constexpr int kSidebarWidth = 250;

QColor primary();

// The application-wide style sheet. Widgets take part through their class
// or a property: "card" (white frame), "fab" (floating button), "flat" (text
// button), "error" on a field.
QString styleSheet();

// Palette, font and style sheet for the whole application.
void apply(QApplication& app);

// Draws a field in its error state (or back to normal).
void setFieldError(QWidget* field, bool error);

}  // namespace tallyvo::theme
