/*
 * Shows a short message near the bottom of a window and hides it when a single-shot timer runs
 * out. show() finds the window's bar by object name among its direct children or creates it, fills
 * and restyles it, then places, raises and times it. The window owns the bar, and an event filter
 * on the window places it again on a resize while it shows.
 */
#include "components/snack_bar.h"

#include <QAbstractButton>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTimer>

namespace tallyvo {

SnackBar::SnackBar(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_StyledBackground);
    // A click meant for what lies under the message reaches it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("snackBarText"));
    label_->setWordWrap(true);
    row->addWidget(label_);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
    hide();
}

SnackBar* SnackBar::show(QWidget* anyWidget, const QString& text, SnackKind kind, int durationMs) {
    if (!anyWidget) return nullptr;
    QWidget* window = anyWidget->window();
    auto* bar = window->findChild<SnackBar*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    if (!bar) bar = new SnackBar(window);
    bar->label_->setText(text);
    const char* kindName = kind == SnackKind::Error     ? "error"
                           : kind == SnackKind::Success ? "success"
                           : kind == SnackKind::Warning ? "warning"
                                                        : "info";
    bar->setProperty("kind", QString::fromLatin1(kindName));
    // A style sheet rule that selects on the kind property is not evaluated again when the
    // property changes; unpolish and polish make the style look afresh.
    bar->style()->unpolish(bar);
    bar->style()->polish(bar);
    bar->place();
    bar->QWidget::show();
    bar->raise();
    // Starting a running timer restarts it, so a replacing message gets its full time.
    bar->timer_->start(durationMs);
    return bar;
}

QString SnackBar::currentText(const QWidget* anyWidget) {
    if (!anyWidget) return {};
    const auto* bar = anyWidget->window()->findChild<SnackBar*>(QStringLiteral("snackBar"),
                                                                Qt::FindDirectChildrenOnly);
    return (bar && !bar->isHidden()) ? bar->text() : QString();
}

QString SnackBar::text() const { return label_->text(); }

void SnackBar::place() {
    QWidget* window = parentWidget();
    // A window 800 wide gives min(560, 768) = 560 and a label of 528, the 32 being the row's side
    // margins. At 120 wide the floors take over: label 100, bar 132.
    const int width = qMin(560, window->width() - 32);
    label_->setFixedWidth(qMax(100, width - 32));
    adjustSize();
    setFixedWidth(qMax(132, width));
    const int x = (window->width() - this->width()) / 2;
    int y = window->height() - height() - 16;
    // In a dialog the message stands above the buttons it would cover (Add,
    // Cancel), never over them.
    if (qobject_cast<QDialog*>(window)) {
        // Each hit puts the bar 8 above that button, higher than before, and the scan repeats
        // since the new spot may hit another one. It ends when nothing overlaps or y is no longer
        // positive.
        for (bool moved = true; moved && y > 0;) {
            moved = false;
            for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
                if (!b->isVisibleTo(window)) continue;
                const QRect at(b->mapTo(window, QPoint(0, 0)), b->size());
                if (at.intersects(QRect(x, y, this->width(), height()))) {
                    y = at.top() - height() - 8;
                    moved = true;
                }
            }
        }
        y = qMax(0, y);
    }
    move(x, y);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden()) place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace tallyvo

#include "moc_snack_bar.cpp"
