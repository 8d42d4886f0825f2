/*
 * Shows a bell button with a count badge laid over its top right corner, and keeps the badge in
 * step with a live count. followUnreadCount() gets a watch for the signed-in user and hands it to
 * follow(), whose connection then sends every new count to setCount(). The badge text alone
 * decides whether the badge shows: an empty text hides it.
 */
#include "components/notification_bell.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>
#include <exception>

#include "core/app_context.h"
#include "services/session.h"

namespace tallyvo {

namespace {

// An outlined bell, drawn: the emoji bell has no glyph in the UI fonts.
QIcon bellIcon() {
    // Drawn at twice the 24 pixel icon size, so it stays sharp when scaled.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath bell;
    bell.moveTo(10, 35);
    bell.lineTo(38, 35);
    bell.cubicTo(34, 31, 34, 27, 34, 22);
    bell.cubicTo(34, 14, 29, 10, 24, 10);
    bell.cubicTo(19, 10, 14, 14, 14, 22);
    bell.cubicTo(14, 27, 14, 31, 10, 35);
    p.drawPath(bell);
    // Qt counts arc angles in sixteenths of a degree: half a turn from 180 degrees draws the lower
    // half of the ellipse, under the bell's rim.
    p.drawArc(QRectF(19, 34, 10, 8), 180 * 16, 180 * 16);
    p.drawLine(QPointF(24, 6), QPointF(24, 10));
    return QIcon(pixmap);
}

}  // namespace

QString unreadBadgeText(int count) {
    if (count <= 0) return {};
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

NotificationBell::NotificationBell(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(44, 40);
    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("notificationBell"));
    button_->setIcon(bellIcon());
    button_->setIconSize(QSize(24, 24));
    button_->setToolTip(QStringLiteral("Notifications"));
    button_->setGeometry(2, 0, 40, 40);
    button_->setAutoRaise(true);
    connect(button_, &QToolButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) onTap();
    });

    badge_ = new QLabel(this);
    badge_->setObjectName(QStringLiteral("notificationBadge"));
    badge_->setAlignment(Qt::AlignCenter);
    // The badge overlaps the button, so clicks on it must pass through to the bell.
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->setStyleSheet(QStringLiteral("background: #F44336; color: white; font-size: 10pt;"
                                         " border-radius: 8px; padding: 0 4px;"));
    badge_->hide();
}

void NotificationBell::follow(std::unique_ptr<UnreadCountWatch> watch) {
    // Replacing the old watch destroys it and its connection, so no late count of its own can
    // overwrite the 0 set next.
    watch_ = std::move(watch);
    setCount(0);
    if (watch_)
        connect(watch_.get(), &UnreadCountWatch::countChanged, this, &NotificationBell::setCount);
}

void NotificationBell::setCount(int count) {
    count_ = count;
    const QString text = unreadBadgeText(count);
    badge_->setText(text);
    badge_->setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        badge_->adjustSize();
        const int w = std::max(16, badge_->width());
        // Keeps the right edge fixed while the text grows: in the 44 wide bell, a badge 16 wide
        // starts at x = 28 and one 30 wide at x = 14.
        badge_->setGeometry(width() - w, 2, w, 16);
        badge_->raise();
    }
}

void followUnreadCount(NotificationBell& bell, AppContext& ctx) {
    if (!ctx.notificationFeed || !ctx.session) return;
    try {
        const auto user = ctx.session->currentUser();
        if (!user || user->id.empty()) return;
        bell.follow(ctx.notificationFeed->watchUnreadCount(user->id));
    } catch (const std::exception& e) {
        qWarning().noquote() << "Unread count unavailable:" << e.what();
        bell.follow(nullptr);
    }
}

}  // namespace tallyvo

#include "moc_notification_bell.cpp"
