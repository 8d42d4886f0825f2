/*
 * Shows a short message at the bottom of the window that holds a given widget, and lets its text
 * be read back. Each window has one label, made on first use and found by object name afterwards,
 * so a new message replaces the old.
 */
#include "screens/sales/sales_snack.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace tallyvo {

namespace {

QWidget* hostOf(const QWidget* w) { return w == nullptr ? nullptr : w->window(); }

}  // namespace

void showSnack(QWidget* anyWidget, const QString& text, SnackTone tone) {
    QWidget* host = hostOf(anyWidget);
    if (host == nullptr) return;
    auto* label = host->findChild<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    if (label == nullptr) {
        label = new QLabel(host);
        label->setObjectName(QStringLiteral("snackBar"));
        label->setWordWrap(true);
        label->setMargin(12);
        // A child of the label, so it is deleted with it and can be found again by name on later
        // calls.
        auto* timer = new QTimer(label);
        timer->setObjectName(QStringLiteral("snackTimer"));
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, label, [label] {
            label->clear();
            label->hide();
        });
    }
    const char* bg = "#323232";
    switch (tone) {
    case SnackTone::refusal: bg = "#D32F2F"; break;
    case SnackTone::warning: bg = "#F57C00"; break;
    case SnackTone::success: bg = "#388E3C"; break;
    case SnackTone::plain: break;
    }
    label->setProperty("tone", static_cast<int>(tone));
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 4px; }").arg(bg));
    label->setText(text);
    // A window 400 wide gives 368, one of 1000 gives 560, and one of 200 gives 168, which the next
    // line raises to 200.
    const int width = std::min(host->width() - 32, 560);
    label->setFixedWidth(std::max(200, width));
    // Comes after the width is fixed, since wrapping decides the height that the move below needs.
    label->adjustSize();
    label->move((host->width() - label->width()) / 2, host->height() - label->height() - 16);
    label->show();
    label->raise();
    // Starting a running timer begins its 4 seconds again, so a second message gets its full time.
    label->findChild<QTimer*>(QStringLiteral("snackTimer"))->start(4000);
}

QString snackText(const QWidget* anyWidget) {
    const QWidget* host = hostOf(anyWidget);
    if (host == nullptr) return {};
    const auto* label = host->findChild<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    // isHidden looks at the label's own state, so the text can be read even while the window
    // itself is not shown.
    return label == nullptr || label->isHidden() ? QString() : label->text();
}

}  // namespace tallyvo
