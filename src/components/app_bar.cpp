/*
 * Lays out a page's top bar and the page shell that carries it. The bar is a row of left side,
 * title and right side; on every resize and setTitle, placeTitle decides whether the title is
 * centred between equal sides or takes all the width they leave, and the label then shrinks or
 * shortens what still does not fit. PageScaffold stacks the bar over a body and settles each time
 * it is shown whether the bar has a back arrow.
 */
#include "components/app_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <any>

#include "components/form_completion.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "core/theme.h"

namespace tallyvo {

namespace {

// A title longer than its room takes two lines in a smaller face, and only
// then ends in "…" (a narrow window beside the bar's actions); its text stays whole.
class TitleLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // QLabel would ask for the width of its text and so keep a narrow window from shrinking. With
    // a minimum width of 0 the layout may squeeze the title, and paintEvent deals with the lack of
    // room.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override {
        const QRect room = contentsRect();
        if (fontMetrics().horizontalAdvance(text()) <= room.width()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        // First two lines in a smaller face (a long name beside the icons of
        // a narrow bar), and only then an ellipsis.
        QFont small = font();
        // pixelSize is -1 for a font set in points, so the size is scaled in the unit the font
        // uses. 20 pixels become 15; 16 would become 12 and are held at 13.
        if (small.pixelSize() > 0)
            small.setPixelSize(std::max(13, small.pixelSize() * 3 / 4));
        else
            small.setPointSizeF(std::max(10.0, small.pointSizeF() * 0.75));
        const QFontMetrics smallMetrics(small);
        const int flags = static_cast<int>(alignment()) | Qt::TextWordWrap;
        // Both measures count: too many lines show in the height, while a single word too long to
        // wrap shows only in the width.
        if (smallMetrics.boundingRect(room, flags, text()).height() <= room.height() &&
            smallMetrics.boundingRect(room, flags, text()).width() <= room.width()) {
            painter.setFont(small);
            style()->drawItemText(&painter, room, flags, palette(), isEnabled(), text(), foregroundRole());
            return;
        }
        // The painter still has the label's own font here, since the small one is set only in the
        // branch above, so eliding with fontMetrics() matches what is drawn.
        style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(),
                              fontMetrics().elidedText(text(), Qt::ElideRight, room.width()), foregroundRole());
    }
};

}  // namespace

AppBar::AppBar(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appBar"));
    // Lets a style sheet paint the background of this QWidget subclass, which it would not do by
    // itself.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(theme::kAppBarHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);

    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("appBarBack"));
    back_->setText(QStringLiteral("←"));
    back_->setToolTip(QStringLiteral("Back"));
    back_->setFixedSize(40, 40);
    back_->setStyleSheet(QStringLiteral("font-size: 20px;"));
    back_->hide();
    // The click reads onBack_ at that moment, so setBackAction can replace the function without
    // connecting again.
    connect(back_, &QToolButton::clicked, this, [this] {
        if (onBack_) onBack_();
    });

    title_ = new TitleLabel(title, this);
    title_->setObjectName(QStringLiteral("appBarTitle"));
    title_->setAlignment(Qt::AlignCenter);

    auto* actionsHolder = new QWidget(this);
    actions_ = new QHBoxLayout(actionsHolder);
    actions_->setContentsMargins(0, 0, 0, 0);
    actions_->setSpacing(4);

    // The title stays centred: the sides share the width equally.
    auto* left = left_ = new QWidget(this);
    auto* leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->addWidget(back_);
    leftRow->addStretch();
    auto* right = right_ = new QWidget(this);
    auto* rightRow = new QHBoxLayout(right);
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->addStretch();
    rightRow->addWidget(actionsHolder);
    // The factors 1, 2, 1 are only the start: placeTitle changes those of the two sides and leaves
    // the title's at 2.
    row->addWidget(left, 1);
    row->addWidget(title_, 2);
    row->addWidget(right, 1);
}

void AppBar::setTitle(const QString& title) {
    title_->setText(title);
    placeTitle();
}

void AppBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTitle();
}

void AppBar::placeTitle() {
    auto* row = static_cast<QHBoxLayout*>(layout());
    const int side = std::max(left_->sizeHint().width(), right_->sizeHint().width());
    // 16 is the row's two margins of 8 and the next 8 its two gaps of 4. The wider side counts
    // twice, because a centred title needs equal sides: in a bar 400 wide whose wider side needs
    // 84 (two buttons of 40 and a gap of 4), 208 are left.
    const int centredRoom = width() - 16 - 8 - 2 * side;
    const bool centred = title_->fontMetrics().horizontalAdvance(title_->text()) <= centredRoom;
    // With factor 0 the sides keep to their own width and the title, the only part still
    // stretching, gets the rest.
    row->setStretchFactor(left_, centred ? 1 : 0);
    row->setStretchFactor(right_, centred ? 1 : 0);
    title_->setAlignment(centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
}

QString AppBar::title() const { return title_->text(); }

void AppBar::setBackAction(std::function<void()> onBack) {
    onBack_ = std::move(onBack);
    // An empty function hides the arrow again, which PageScaffold uses for a page with nothing
    // below it.
    back_->setVisible(static_cast<bool>(onBack_));
}

// Adding to the layout also makes the widget a child of the actions holder, so it is deleted with
// the bar.
void AppBar::addAction(QWidget* action) { actions_->addWidget(action); }

QToolButton* AppBar::addIconAction(const QString& objectName, const QString& glyph,
                                   const QString& tooltip, std::function<void()> onClick) {
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setText(glyph);
    button->setToolTip(tooltip);
    button->setFixedSize(40, 40);
    button->setStyleSheet(QStringLiteral("font-size: 18px;"));
    // An empty `onClick` is allowed; the button then does nothing.
    connect(button, &QToolButton::clicked, this, [onClick = std::move(onClick)] {
        if (onClick) onClick();
    });
    addAction(button);
    return button;
}

QToolButton* AppBar::addRefreshAction(const QString& objectName, std::function<void()> onClick) {
    return addIconAction(objectName, QStringLiteral("⟳"), QStringLiteral("Refresh"), std::move(onClick));
}

PageScaffold::PageScaffold(AppContext& ctx, const QString& title, QWidget* parent)
    : QWidget(parent), ctx_(ctx) {
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    appBar_ = new AppBar(title, this);
    column->addWidget(appBar_);
    body_ = new QWidget(this);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(16, 16, 16, 16);
    bodyLayout_->setSpacing(12);
    column->addWidget(body_, 1);
}

void PageScaffold::close(std::any result) {
    // Without a navigator nothing is closed and `result` is dropped.
    if (ctx_.navigator) ctx_.navigator->pop(this, std::move(result));
}

void PageScaffold::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Navigator* nav = ctx_.navigator;
    // An arrow needs a navigator that holds this page, and a page other than the bottom one. This
    // is worked out at each show because the page's place in the stack is not known when it is
    // built.
    const bool above = nav && nav->contains(this) && nav->pageOf(this) != nav->pageAt(0);
    // Back is a way out like any menu: typed input is not dropped unasked.
    appBar_->setBackAction(above ? std::function<void()>([this] { leaveAfterAsking(ctx_, [this] { close(); }); })
                                 : std::function<void()>());
}

}  // namespace tallyvo

#include "moc_app_bar.cpp"
