/*
 * Builds the small widgets that customer and receipt pages are assembled from, styling each
 * through its own style sheet. The builders return raw pointers whose lifetime belongs to the
 * parent passed in. TapFrame turns a click or a key press into one callback, which it posts to the
 * event loop instead of calling directly. The link opener is a process-wide pointer looked up at
 * every call, with a desktop opener behind it.
 */
#include "screens/customers/customer_ui.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "components/busy_indicator.h"
#include "core/theme.h"
#include "platform/device/link_opener.h"
#include "utils/formats.h"

namespace tallyvo::customer_ui {

QString dateText(const DateTime& d) { return q(fmt::dateWithBs(d)); }

QFrame* card(const QString& name, QWidget* parent) {
    auto* c = new QFrame(parent);
    c->setObjectName(name);
    c->setProperty("card", true);
    // The selector names this one object because QLabel is itself a QFrame: a bare QFrame rule
    // would put a border round the labels inside the card too. Renaming the card later loses the
    // style.
    c->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: 8px; border: 1px solid #E0E0E0; }")
                         .arg(name));
    return c;
}

QLabel* label(const QString& text, const QString& name, QWidget* parent, const char* colour, bool bold, int px) {
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty()) l->setObjectName(name);
    QString css;
    if (colour) css += QStringLiteral("color: %1;").arg(colour);
    if (bold) css += QStringLiteral("font-weight: bold;");
    if (px > 0) css += QStringLiteral("font-size: %1px;").arg(px);
    if (!css.isEmpty()) l->setStyleSheet(css);
    return l;
}

QLineEdit* textField(const QString& name, const QString& text, QWidget* parent) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    return e;
}

QLabel* fieldErrorLabel(const QString& name, QWidget* parent) {
    auto* l = label({}, name, parent, kRed);
    l->hide();
    return l;
}

QLabel* avatar(const QString& letter, const char* colour, int size, QWidget* parent) {
    auto* a = new QLabel(letter, parent);
    a->setObjectName(QStringLiteral("avatar"));
    a->setFixedSize(size, size);
    a->setAlignment(Qt::AlignCenter);
    // A radius of half the side makes the square a circle: size 40 gives a 20px radius and a 20px
    // letter.
    a->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: %2px; font-weight: bold; "
                                    "font-size: %3px;")
                         .arg(colour)
                         .arg(size / 2)
                         .arg(size / 2));
    return a;
}

TapFrame::TapFrame(std::function<void()> onTap, QWidget* parent) : QFrame(parent), onTap_(std::move(onTap)) {
    // With an empty callback the frame keeps the normal cursor and takes no focus, so Tab passes
    // over it.
    if (onTap_) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
}

void TapFrame::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (onTap_ && event->modifiers() == Qt::NoModifier &&
        (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // Queued, so the callback may delete this frame: it starts after the handler has returned,
        // and Qt drops the call if the frame is destroyed first.
        QMetaObject::invokeMethod(this, onTap_, Qt::QueuedConnection);
        return;
    }
    QFrame::keyPressEvent(event);
}

void TapFrame::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    update();
}

void TapFrame::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    update();
}

void TapFrame::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!hasFocus()) return;
    // Where the keyboard is: its own style sheet draws the rest.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 2px pen is centred on its path, so the 1px inset below keeps the whole stroke inside the
    // widget.
    painter.setPen(QPen(theme::primary(), 2));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

// The release point is tested against the frame, so a press dragged outside before letting go does
// not tap.
void TapFrame::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // After the event: a tap may redraw the list this frame stands in.
    if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->pos()))
        QMetaObject::invokeMethod(this, onTap_, Qt::QueuedConnection);
}

QStackedWidget* busyOrScroll(QWidget* parent, const QString& spinnerName, QVBoxLayout** column) {
    auto* stack = new QStackedWidget(parent);
    auto* busy = new QWidget(stack);
    auto* busyCol = new QVBoxLayout(busy);
    auto* spinner = new Spinner(theme::primary(), 36, busy);
    spinner->setObjectName(spinnerName);
    busyCol->addWidget(spinner, 0, Qt::AlignCenter);
    // The order of the two addWidget calls fixes the indices, 0 for the spinner and 1 for the
    // column, and the first one added is what shows at the start.
    stack->addWidget(busy);
    auto* scroll = new QScrollArea(stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    *column = new QVBoxLayout(page);
    (*column)->setSpacing(10);
    // Set only once the page has its layout, as QScrollArea requires; a layout added afterwards
    // would leave the page unseen.
    scroll->setWidget(page);
    stack->addWidget(scroll);
    return stack;
}

namespace {
LinkOpener* g_opener = nullptr;
}

LinkOpener& linkOpener() {
    static DesktopLinkOpener desktop;
    return g_opener ? *g_opener : desktop;
}

// The opener is not owned: it must outlive its use here, and passing null brings the desktop
// opener back.
void setLinkOpener(LinkOpener* opener) { g_opener = opener; }

}  // namespace tallyvo::customer_ui
