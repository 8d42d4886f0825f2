#pragma once
// Short messages at the bottom of the window, gone after a few seconds.

#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

namespace tallyvo {

// Warning: orange, for a record kept on this device but not in the cloud.
enum class SnackKind { Info, Success, Error, Warning };

// One per window, created on first use; a new message replaces the shown one.
class SnackBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultMs = 4000;

    // Shows `text` over the window that holds `anyWidget`.
    static SnackBar* show(QWidget* anyWidget, const QString& text, SnackKind kind = SnackKind::Info,
                          int durationMs = kDefaultMs);
    // The message shown in the window of `anyWidget`, or "" when none shows.
    static QString currentText(const QWidget* anyWidget);

    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SnackBar(QWidget* window);
    void place();

    QLabel* label_;
    QTimer* timer_;
};

// Shorthands.
inline void showMessage(QWidget* w, const QString& text) { SnackBar::show(w, text); }
inline void showError(QWidget* w, const QString& text) {
    SnackBar::show(w, text, SnackKind::Error);
}
inline void showSuccess(QWidget* w, const QString& text) {
    SnackBar::show(w, text, SnackKind::Success);
}
inline void showWarning(QWidget* w, const QString& text) {
    SnackBar::show(w, text, SnackKind::Warning);
}

}  // namespace tallyvo
