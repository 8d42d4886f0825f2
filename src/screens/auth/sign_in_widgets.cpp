/*
 * Builds the widgets of the sign-in pages from code alone, with icons painted as vector shapes
 * instead of loaded from files. Icons pass from drawnIcon() through iconLabel() into the panels
 * and fields. Fields and error panels keep their message in a label and treat an explicitly hidden
 * label or panel as "no message". Box colours follow dynamic properties that the style sheet
 * selects on, so a property change must be followed by a repolish. Child widgets belong to their
 * Qt parent, and pages put their own widgets into the column that centredColumn() returns.
 */
#include "screens/auth/sign_in_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/busy_indicator.h"
#include "core/theme.h"

namespace tallyvo {

namespace {

// Qt matches property selectors such as [error="true"] when a widget is polished, not when the
// property changes. Without this unpolish and polish the box would keep its old border after
// setProperty().
void repolish(QWidget* w) {
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

// Each icon on a 24-unit grid, outlined or filled in one colour.
void paintGlyph(QPainter& p, Glyph glyph, const QColor& c) {
    // The pen is 2 grid units wide, so it scales with the icon: at 20 pixels a line is about 1.7
    // pixels thick. The round cap also lets drawPoint() below leave a visible round dot.
    const QPen line(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    // Switches from outline to solid drawing for the rest of the glyph. Details drawn on top
    // afterwards have to set a pen or a brush of their own, or they vanish into the shape.
    auto fill = [&](const QColor& colour) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
    };
    // Draws a head and open shoulders with whatever pen and brush are set. With cx 12, top 4 and
    // scale 1 the head is centred at (12, 7.5) and the shoulders run from x 5 to 19 at y 20.
    auto person = [&](qreal cx, qreal top, qreal scale) {
        p.drawEllipse(QPointF(cx, top + 3.5 * scale), 3.5 * scale, 3.5 * scale);
        QPainterPath body;
        body.moveTo(cx - 7 * scale, top + 16 * scale);
        body.cubicTo(cx - 7 * scale, top + 10 * scale, cx + 7 * scale, top + 10 * scale, cx + 7 * scale,
                     top + 16 * scale);
        p.drawPath(body);
    };
    switch (glyph) {
        case Glyph::bank: {
            fill(c);
            QPainterPath roof;
            roof.moveTo(12, 2);
            roof.lineTo(22, 7);
            roof.lineTo(2, 7);
            roof.closeSubpath();
            p.drawPath(roof);
            // Three columns, each 3 wide, between the roof and the base: x 4 to 7, 10.5 to 13.5
            // and 17 to 20.
            for (qreal x : {4.0, 10.5, 17.0}) p.drawRect(QRectF(x, 9, 3, 8));
            p.drawRect(QRectF(2, 19, 20, 3));
            break;
        }
        case Glyph::phone: {
            QPainterPath handset;
            handset.moveTo(6, 3);
            handset.lineTo(9, 3);
            handset.lineTo(10.5, 7.5);
            handset.lineTo(8.5, 9.5);
            handset.cubicTo(9.5, 12, 12, 14.5, 14.5, 15.5);
            handset.lineTo(16.5, 13.5);
            handset.lineTo(21, 15);
            handset.lineTo(21, 18);
            handset.cubicTo(21, 20, 19.5, 21, 18, 21);
            handset.cubicTo(10, 20.5, 3.5, 14, 3, 6);
            handset.cubicTo(3, 4.5, 4, 3, 6, 3);
            p.drawPath(handset);
            break;
        }
        case Glyph::mail:
            p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
            p.drawPolyline(QPolygonF({QPointF(3.5, 6), QPointF(12, 13), QPointF(20.5, 6)}));
            break;
        case Glyph::lock:
        case Glyph::lockOutline:
            // Angles are in sixteenths of a degree, so 180 * 16 is the upper half of the ellipse.
            // It ends at mid-height, y 8, where the two straight lines carry the shackle down to
            // the body at y 10.
            p.drawArc(QRectF(7.5, 3, 9, 10), 0, 180 * 16);
            p.drawLine(QPointF(7.5, 8), QPointF(7.5, 10));
            p.drawLine(QPointF(16.5, 8), QPointF(16.5, 10));
            if (glyph == Glyph::lock) {
                fill(c);
                p.drawRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
                // The pen is still off and the brush still has the body's colour, so the keyhole
                // needs white to show.
                p.setBrush(Qt::white);
                p.drawEllipse(QPointF(12, 15.5), 1.6, 1.6);
            } else {
                p.drawRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
                p.drawPoint(QPointF(12, 15.5));
            }
            break;
        case Glyph::eye:
        case Glyph::eyeOff: {
            QPainterPath eye;
            eye.moveTo(2, 12);
            // The control points at y 5 and y 19 are not reached; the lids peak at about y 6.75
            // and 17.25, which leaves room for the iris of radius 3.
            eye.cubicTo(6, 5, 18, 5, 22, 12);
            eye.cubicTo(18, 19, 6, 19, 2, 12);
            p.drawPath(eye);
            p.drawEllipse(QPointF(12, 12), 3, 3);
            // The stroke is the one difference between the two eyes, so they keep the same outline
            // when the field switches between them.
            if (glyph == Glyph::eyeOff) p.drawLine(QPointF(4, 3), QPointF(20, 21));
            break;
        }
        case Glyph::badge:
            p.drawRoundedRect(QRectF(3, 6, 18, 14), 2, 2);
            p.drawRect(QRectF(9.5, 3, 5, 5));
            p.drawEllipse(QPointF(8.5, 12.5), 2, 2);
            p.drawLine(QPointF(5.5, 17.5), QPointF(11.5, 17.5));
            p.drawLine(QPointF(14, 12), QPointF(18.5, 12));
            p.drawLine(QPointF(14, 15.5), QPointF(18.5, 15.5));
            break;
        case Glyph::personPin: {
            QPainterPath pin;
            // Starts at the tip (12, 22) and runs clockwise around a rounded card whose lower edge
            // lies at y 18.
            pin.moveTo(12, 22);
            pin.lineTo(8, 18);
            pin.lineTo(5, 18);
            pin.cubicTo(3.5, 18, 3, 17, 3, 16);
            pin.lineTo(3, 4);
            pin.cubicTo(3, 3, 3.5, 2, 5, 2);
            pin.lineTo(19, 2);
            pin.cubicTo(20.5, 2, 21, 3, 21, 4);
            pin.lineTo(21, 16);
            pin.cubicTo(21, 17, 20.5, 18, 19, 18);
            pin.lineTo(16, 18);
            pin.closeSubpath();
            p.drawPath(pin);
            // The figure is drawn at 0.65 of its size, so the pen is thinned as well to keep head
            // and shoulders apart. The shoulders end near y 15, inside the card.
            p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            person(12, 4.5, 0.65);
            break;
        }
        case Glyph::personAdd:
            person(9, 4, 1.0);
            p.drawLine(QPointF(19, 7), QPointF(19, 13));
            p.drawLine(QPointF(16, 10), QPointF(22, 10));
            break;
        case Glyph::person:
            person(12, 4, 1.0);
            break;
        case Glyph::business:
            p.drawRect(QRectF(3, 4, 10, 17));
            p.drawRect(QRectF(13, 9, 8, 12));
            for (qreal y : {8.0, 12.0, 16.0}) {
                p.drawPoint(QPointF(6.5, y));
                p.drawPoint(QPointF(9.5, y));
            }
            p.drawPoint(QPointF(17, 13));
            p.drawPoint(QPointF(17, 17));
            break;
        case Glyph::sms: {
            fill(c);
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(2, 3, 20, 15), 2.5, 2.5);
            // moveTo() starts a second outline for the tail, which overlaps the bubble between y
            // 17 and 18.
            bubble.moveTo(5, 17);
            bubble.lineTo(5, 22);
            bubble.lineTo(10, 17);
            // Under the path's default odd-even fill the overlap of bubble and tail would stay
            // empty; simplified() merges the two outlines into one.
            p.drawPath(bubble.simplified());
            p.setBrush(Qt::white);
            for (qreal x : {7.0, 12.0, 17.0}) p.drawEllipse(QPointF(x, 10.5), 1.5, 1.5);
            break;
        }
        case Glyph::error:
        case Glyph::info: {
            fill(c);
            p.drawEllipse(QPointF(12, 12), 10, 10);
            // The mark is stroked in white over the disc, so the pen that fill() turned off has to
            // be set again. A line above a dot gives the error mark, a dot above a line the info
            // mark.
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
            if (glyph == Glyph::error) {
                p.drawLine(QPointF(12, 7), QPointF(12, 13));
                p.drawPoint(QPointF(12, 17));
            } else {
                p.drawLine(QPointF(12, 11), QPointF(12, 17));
                p.drawPoint(QPointF(12, 7.5));
            }
            break;
        }
        case Glyph::shield: {
            fill(c);
            QPainterPath shield;
            shield.moveTo(12, 2);
            shield.lineTo(20, 5);
            shield.lineTo(20, 11);
            shield.cubicTo(20, 16, 16.5, 20, 12, 22);
            shield.cubicTo(7.5, 20, 4, 16, 4, 11);
            shield.lineTo(4, 5);
            shield.closeSubpath();
            p.drawPath(shield);
            break;
        }
        case Glyph::warning: {
            fill(c);
            QPainterPath triangle;
            triangle.moveTo(12, 2);
            triangle.lineTo(23, 21);
            triangle.lineTo(1, 21);
            triangle.closeSubpath();
            p.drawPath(triangle);
            // As with the disc above, the exclamation mark needs a new white pen after fill().
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(12, 9), QPointF(12, 14));
            p.drawPoint(QPointF(12, 17.5));
            break;
        }
        case Glyph::back:
            p.drawLine(QPointF(20, 12), QPointF(4, 12));
            p.drawPolyline(QPolygonF({QPointF(11, 5), QPointF(4, 12), QPointF(11, 19)}));
            break;
    }
}

}  // namespace

// Renders a glyph at `size` logical pixels into a pixmap with twice as many real ones per side.
// For size 20 the pixmap is 40 by 40, the painter scales by 20 / 24, and grid coordinate 24 lands
// on logical 20, which is real pixel 40.
QPixmap drawnIcon(Glyph glyph, const QColor& color, int size) {
    const qreal ratio = 2.0;  // sharp on high-density screens
    QPixmap pixmap(QSize(size, size) * ratio);
    // Has to be set before the painter is created, so that the painter works in logical units;
    // otherwise the glyph would fill just a quarter of the pixmap.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, and the glyph leaves most of its square unpainted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    paintGlyph(p, glyph, color);
    return pixmap;
}

QLabel* iconLabel(Glyph glyph, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(drawnIcon(glyph, color, size));
    label->setFixedSize(size, size);
    // Keeps background and border rules of an enclosing panel's style sheet from showing on the
    // icon.
    label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    return label;
}

QFrame* notePanel(const QString& objectName, Glyph glyph, const NoteColours& colours, const QString& text,
                  QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(objectName);
    // The selector names this one frame because QLabel is itself a QFrame: a plain QFrame rule
    // would draw the border around the icon and the text too. The object name therefore has to be
    // usable as a style sheet identifier.
    panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                             .arg(objectName, QLatin1String(colours.background), QLatin1String(colours.border)));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(12, 12, 12, 12);
    // Aligned to the top so that the icon stays beside the first line when the text wraps.
    row->addWidget(iconLabel(glyph, QColor(QLatin1String(colours.text)), 20, panel), 0, Qt::AlignTop);
    auto* label = new QLabel(text, panel);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size: 12px; color: %1; background: transparent; border: none;")
                             .arg(QLatin1String(colours.text)));
    row->addWidget(label, 1);
    return panel;
}

// ---- Error panel -----------------------------------------------------------------

ErrorPanel::ErrorPanel(const QString& objectName, bool withIcon, QWidget* parent) : QFrame(parent) {
    // The name goes into the style selector below as well, so renaming the panel later would lose
    // its colours.
    setObjectName(objectName);
    setStyleSheet(QStringLiteral("QFrame#%1 { background: #FFEBEE; border: 1px solid #F44336; "
                                 "border-radius: 8px; }")
                      .arg(objectName));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    if (withIcon) row->addWidget(iconLabel(Glyph::error, QColor(theme::kError), 20, this), 0, Qt::AlignTop);
    text_ = new QLabel(this);
    text_->setObjectName(objectName + QStringLiteral("Text"));
    text_->setWordWrap(true);
    text_->setStyleSheet(QStringLiteral("color: #C62828; background: transparent; border: none;"));
    // Without an icon beside it the text is centred in the panel.
    if (!withIcon) text_->setAlignment(Qt::AlignCenter);
    row->addWidget(text_, 1);
    // An explicit hide, so the panel stays out of sight when its page is shown, until setMessage()
    // gets a text.
    hide();
}

void ErrorPanel::setMessage(const QString& message) {
    text_->setText(message);
    setVisible(!message.isEmpty());
}

// isHidden() tells whether the panel itself was hidden, whereas isVisible() would also be false
// while the page is not on screen. The message can thus be read before the page is shown.
QString ErrorPanel::message() const { return isHidden() ? QString() : text_->text(); }

// ---- Field -----------------------------------------------------------------------

SignInField::SignInField(const QString& objectName, const Options& options, QWidget* parent)
    : QWidget(parent) {
    // Stacks caption, box and message line. The style sheet sits on box_, which is also the widget
    // that carries the "focused" and "error" properties.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* caption = new QLabel(options.caption, this);
    caption->setStyleSheet(QStringLiteral("color: #616161; font-size: 13px;"));
    column->addWidget(caption);

    box_ = new QFrame(this);
    box_->setObjectName(QStringLiteral("fieldBox"));
    // The three box rules are ordered on purpose: the "focused" and "error" selectors weigh the
    // same, so the later one wins and a faulty field stays red while it has the focus. The input's
    // own border is removed so that box_ appears to be the input.
    box_->setStyleSheet(QStringLiteral(
        "QFrame#fieldBox { background: white; border: 1px solid #9E9E9E; border-radius: 8px; }"
        "QFrame#fieldBox[focused=\"true\"] { border: 2px solid #1976D2; }"
        "QFrame#fieldBox[error=\"true\"] { border: 1px solid #F44336; }"
        "QLineEdit, QLineEdit:focus { border: none; background: transparent; padding: 8px 0; }"
        "QLabel { border: none; background: transparent; }"
        "QToolButton { border: none; background: transparent; }"));
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(10, 2, 6, 2);
    row->setSpacing(8);
    row->addWidget(iconLabel(options.icon, QColor(0x75, 0x75, 0x75), 20, box_));
    if (!options.prefix.isEmpty()) {
        auto* prefix = new QLabel(options.prefix, box_);
        prefix->setObjectName(objectName + QStringLiteral("Prefix"));
        prefix->setStyleSheet(QStringLiteral("color: #424242;"));
        row->addWidget(prefix);
    }
    input_ = new QLineEdit(box_);
    input_->setObjectName(objectName);
    input_->setPlaceholderText(options.hint);
    // The focus goes to the line edit but the border belongs to box_, so eventFilter() has to
    // carry the change over.
    input_->installEventFilter(this);
    row->addWidget(input_, 1);
    if (options.password) {
        eye_ = new QToolButton(box_);
        eye_->setObjectName(objectName + QStringLiteral("Eye"));
        // A click on the eye leaves the cursor in the input, and the Tab key passes the eye by.
        eye_->setFocusPolicy(Qt::NoFocus);
        eye_->setIconSize(QSize(20, 20));
        eye_->setCursor(Qt::PointingHandCursor);
        connect(eye_, &QToolButton::clicked, this, [this] { setHidden(!textHidden()); });
        row->addWidget(eye_);
        // Must come after eye_ is created, because setHidden() sets its icon and tooltip.
        setHidden(true);
    }
    column->addWidget(box_);

    error_ = new QLabel(this);
    error_->setObjectName(objectName + QStringLiteral("Error"));
    error_->setProperty("role", QStringLiteral("fieldError"));
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);
}

QString SignInField::text() const { return input_->text(); }

void SignInField::setError(const QString& message) {
    // The box and the message line change together, and an empty message resets both, so callers
    // can pass a check's result straight in.
    error_->setText(message);
    error_->setVisible(!message.isEmpty());
    box_->setProperty("error", !message.isEmpty());
    repolish(box_);
}

QString SignInField::error() const { return error_->isHidden() ? QString() : error_->text(); }

// The echo mode is the one record of the state; no separate flag could drift away from it.
bool SignInField::textHidden() const { return input_->echoMode() == QLineEdit::Password; }

// Concerns the typed text, not the widget: within this class the name covers QWidget::setHidden().
// It needs eye_, which exists for password fields alone.
void SignInField::setHidden(bool hidden) {
    input_->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // A crossed-out eye while the text is hidden, an open one while shown.
    eye_->setIcon(QIcon(drawnIcon(hidden ? Glyph::eyeOff : Glyph::eye, QColor(0x75, 0x75, 0x75), 20)));
    eye_->setToolTip(hidden ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
}

bool SignInField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The property is a bool, which the style sheet compares as the text "true" or "false".
        box_->setProperty("focused", event->type() == QEvent::FocusIn);
        repolish(box_);
    }
    // The event is observed, not consumed, so the line edit still handles its focus change.
    return QWidget::eventFilter(watched, event);
}

// ---- Busy button -----------------------------------------------------------------

BusyButton::BusyButton(const QString& objectName, const QString& label, QWidget* parent)
    : QPushButton(label, parent), label_(label) {
    setObjectName(objectName);
    setMinimumHeight(48);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton { font-size: 16px; border-radius: 8px; }"));
    // A child of the button and not part of a layout, so its place is set by hand in setBusy() and
    // resizeEvent().
    ring_ = new Spinner(Qt::white, 20, this);
    ring_->setObjectName(objectName + QStringLiteral("Ring"));
    ring_->hide();
}

// Disabling the button also stops a second click from starting the same work again. The label is
// taken away while the ring shows and comes back from label_, so a text set elsewhere with
// setText() is lost after a busy spell.
void BusyButton::setBusy(bool busy) {
    busy_ = busy;
    setEnabled(!busy);
    setText(busy ? QString() : label_);
    ring_->setVisible(busy);
    // Centred by halving the spare room: a ring 20 wide and high in a button of 300 by 48 goes to
    // (140, 14).
    ring_->move((width() - ring_->width()) / 2, (height() - ring_->height()) / 2);
}

void BusyButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    // Keeps the ring in the middle when the layout changes the button's size during a call.
    ring_->move((width() - ring_->width()) / 2, (height() - ring_->height()) / 2);
}

// ---- Layout ----------------------------------------------------------------------

QVBoxLayout* centredColumn(QWidget* page, int maxWidth) {
    // Reuses the page's vertical layout, so anything already in it stays above the scroll area.
    // The page should have either that kind of layout or none, since a widget takes just one.
    auto* outer = qobject_cast<QVBoxLayout*>(page->layout());
    if (!outer) {
        outer = new QVBoxLayout(page);
        outer->setContentsMargins(0, 0, 0, 0);
    }
    auto* scroll = new QScrollArea(page);
    // Lets the canvas grow to the visible area. Without it the canvas would keep its preferred
    // size and the stretches would have no room to centre in.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* canvas = new QWidget(scroll);
    auto* grid = new QHBoxLayout(canvas);
    grid->setContentsMargins(24, 24, 24, 24);
    auto* content = new QWidget(canvas);
    content->setMaximumWidth(maxWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // Equal stretches above and below centre the content vertically; they shrink to nothing once
    // it is taller than the window, and the page scrolls.
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(content);
    middle->addStretch();
    grid->addStretch();
    // The factor of 100 favours the content over the side stretches, so it widens towards maxWidth
    // before the margins grow.
    grid->addLayout(middle, 100);
    grid->addStretch();
    // Set after the canvas has its layout, as QScrollArea requires; the scroll area then owns the
    // canvas.
    scroll->setWidget(canvas);
    outer->addWidget(scroll);
    return column;
}

void addTitle(QVBoxLayout* column, const QString& title, int titlePoints, const QString& subtitle,
              int subtitlePoints) {
    // The widget the column is installed on, which owns both labels.
    QWidget* parent = column->parentWidget();
    auto* heading = new QLabel(title, parent);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    // Despite the parameter's name the number is used as pixels, here and for the subtitle.
    heading->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: bold; color: #212121;").arg(titlePoints));
    column->addWidget(heading);
    auto* sub = new QLabel(subtitle, parent);
    sub->setAlignment(Qt::AlignCenter);
    sub->setWordWrap(true);
    sub->setStyleSheet(QStringLiteral("font-size: %1px; color: #757575;").arg(subtitlePoints));
    column->addWidget(sub);
}

}  // namespace tallyvo

#include "moc_sign_in_widgets.cpp"
