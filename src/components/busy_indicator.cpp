/*
 * Draws a turning arc and the cover that shows it over a page while work runs. A page's cover is
 * made on first need and then reused; begin and end count overlapping work, so it hides only when
 * the last has ended. Showing or hiding the cover does the same to its spinner, which starts or
 * stops the timer.
 */
#include "components/busy_indicator.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tallyvo {

Spinner::Spinner(QColor color, int size, QWidget* parent)
    : QWidget(parent), color_(color), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(size, size);
    timer_->setInterval(16);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Steps of 6 degrees every 16 ms make a full turn in 60 ticks, a little under a second.
        angle_ = (angle_ + 6) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int pen = qMax(3, width() / 10);
    p.setPen(QPen(color_, pen, Qt::SolidLine, Qt::RoundCap));
    // Inset by a whole pen width so the thick, round-ended stroke is not cut at the edge: at size
    // 40 the pen is 4 and the arc's box 32.
    const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the minus sign turns the
    // three-quarter arc clockwise.
    p.drawArc(r, -angle_ * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_->start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

BusyOverlay::BusyOverlay(QWidget* page) : QWidget(page) {
    setObjectName(QStringLiteral("busyOverlay"));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    column->addWidget(new Spinner(QColor(0x19, 0x76, 0xD2), 40, this), 0, Qt::AlignCenter);
    column->addStretch();
    // The cover is in no layout of the page, so it watches the page's resizes to keep its size.
    page->installEventFilter(this);
    hide();
}

BusyOverlay* BusyOverlay::of(QWidget* page) {
    // Only direct children are searched, so the cover of a widget nested in the page is not taken
    // for the page's own.
    auto* overlay = page->findChild<BusyOverlay*>(QStringLiteral("busyOverlay"),
                                                  Qt::FindDirectChildrenOnly);
    return overlay ? overlay : new BusyOverlay(page);
}

bool BusyOverlay::isBusy(const QWidget* page) {
    const auto* overlay = page->findChild<BusyOverlay*>(QStringLiteral("busyOverlay"),
                                                        Qt::FindDirectChildrenOnly);
    return overlay && overlay->count_ > 0;
}

void BusyOverlay::begin() {
    // Only the first begin shows the cover, sized afresh and raised above siblings added since.
    if (count_++ == 0) {
        setGeometry(parentWidget()->rect());
        show();
        raise();
    }
}

void BusyOverlay::end() {
    // An end without a begin is ignored, so the count never falls below zero.
    if (count_ > 0 && --count_ == 0) hide();
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The event is passed on, not consumed, so the page still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

}  // namespace tallyvo

#include "moc_busy_indicator.cpp"
