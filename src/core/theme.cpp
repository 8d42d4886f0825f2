/*
 * Holds the application's look. apply() sets palette, font and style sheet once for the whole
 * application; from then on widgets take their look through class, object name or dynamic
 * property. setFieldError() is the per-widget step: it flips the "error" property that the sheet's
 * field rules select on and makes the style look at the widget again.
 */
#include "core/theme.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QWidget>

namespace tallyvo::theme {

QColor primary() { return QColor(kPrimary); }

// The colours are literals in the sheet, so a change to kPrimary reaches primary() and the palette
// but not these rules. Border and padding of a field add up to 8px in each state (1 + 7 normally
// and on error, 2 + 6 with focus), so the text inside does not jump. The error rules come after
// the focus rules of equal weight and so win: a focused field in error stays red.
QString styleSheet() {
    return QStringLiteral(R"(
QMainWindow, QStackedWidget#pages, QWidget[page="true"] { background: #F5F5F5; }
QWidget#appBar { background: #1976D2; }
QWidget#appBar QLabel { color: white; background: transparent; }
QLabel#appBarTitle { font-size: 20px; font-weight: 500; }
QWidget#appBar QToolButton { color: white; background: transparent; border: none; padding: 6px; border-radius: 18px; }
QWidget#appBar QToolButton:hover { background: rgba(255, 255, 255, 30); }
QPushButton { background: #1976D2; color: white; border: none; border-radius: 4px; padding: 8px 18px; min-height: 20px; }
QPushButton:hover { background: #1565C0; }
QPushButton:disabled { background: #BDBDBD; color: #F5F5F5; }
QPushButton[flat="true"] { background: transparent; color: #1976D2; }
QPushButton[flat="true"]:hover { background: rgba(25, 118, 210, 20); }
QPushButton[flat="true"]:disabled { color: #9E9E9E; }
QPushButton QLabel, QToolButton QLabel { color: #212121; }
QPushButton[fab="true"] { background: #FF9800; color: white; border-radius: 28px; min-width: 56px; min-height: 56px; padding: 0; font-size: 22px; }
QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit {
    background: white; border: 1px solid #9E9E9E; border-radius: 4px; padding: 7px; selection-background-color: #1976D2;
    selection-color: white; }
QAbstractItemView { selection-background-color: #1976D2; selection-color: white; }
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus, QDateEdit:focus {
    border: 2px solid #1976D2; padding: 6px; }
QLineEdit[error="true"], QTextEdit[error="true"], QComboBox[error="true"], QSpinBox[error="true"], QDoubleSpinBox[error="true"] {
    border: 1px solid #F44336; padding: 7px; }
QComboBox { combobox-popup: 0; }
QLabel[role="fieldError"] { color: #F44336; font-size: 12px; }
QFrame[card="true"] { background: white; border: 1px solid #E0E0E0; border-radius: 8px; }
QWidget#snackBar { background: #323232; border-radius: 4px; }
QWidget#snackBar[kind="error"] { background: #C62828; }
QWidget#snackBar[kind="success"] { background: #2E7D32; }
QWidget#snackBar[kind="warning"] { background: #EF6C00; }
QLabel#snackBarText { color: white; font-size: 14px; }
QWidget#busyOverlay { background: rgba(255, 255, 255, 140); }
QDialog { background: white; }
QLabel#dialogTitle { font-size: 18px; font-weight: bold; }
)");
}

void apply(QApplication& app) {
    // Starting from the current palette keeps the roles not set below.
    QPalette palette = app.palette();
    palette.setColor(QPalette::Window, QColor(kPageBackground));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(kPrimary));
    // White is a raised button's own text (the style sheet's); a label or an
    // unstyled tool button inside a card keeps the page's dark text.
    palette.setColor(QPalette::ButtonText, QColor(0x21, 0x21, 0x21));
    app.setPalette(palette);
    // Fontconfig falls back to a Devanagari face for Nepali text; on Windows
    // Nirmala UI carries both scripts.
    QFont font(QStringLiteral("Noto Sans"));
    // The order is the order of preference.
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Nirmala UI"),
                      QStringLiteral("Noto Sans Devanagari"), QStringLiteral("Segoe UI")});
    font.setPointSize(10);
    app.setFont(font);
    app.setStyleSheet(styleSheet());
}

void setFieldError(QWidget* field, bool error) {
    // A field whose "error" was never set reads as false, so clearing it does nothing, and
    // repeated calls cost no restyling.
    if (!field || field->property("error").toBool() == error) return;
    field->setProperty("error", error);
    // Qt does not evaluate property selectors again when a property changes; without this pair the
    // field would keep its old border.
    field->style()->unpolish(field);
    field->style()->polish(field);
}

}  // namespace tallyvo::theme
