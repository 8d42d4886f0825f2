/*
 * Draws the salesman's progress through three tiers: a strip of names and amounts over a gradient
 * bar, then chips and a hint. TierBar mixes child labels for the names with painting for the rest;
 * resizeEvent places the names and paintEvent the amounts, both from the same shares of the bar's
 * width, so the two must change together. makeTierProgress stacks the bar, the chips and the hint
 * from one TierStanding.
 */
#include "screens/salesman/tier_progress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "components/qt_text.h"

namespace tallyvo {

namespace {
// The strip is split in two halves of 17 pixels, names above and amounts below. With the bar and 4
// pixels of spacing the widget is 34 + 18 + 4 = 56 high.
constexpr int kLabelHeight = 34;
constexpr int kBarHeight = 18;
constexpr int kLabelWidth = 48;
const QColor kTierGrey(0x75, 0x75, 0x75);
}  // namespace

QColor tier_colours::of(int tier) {
    switch (tier) {
        case 1: return QColor(0x19, 0x76, 0xD2);
        case 2: return QColor(0xFB, 0x8C, 0x00);
        // Any number other than 1 or 2 gets the third tier's colour, so a caller for which 0 means
        // "no tier" must test that first.
        default: return QColor(0x8E, 0x24, 0xAA);
    }
}

// Only the first two targets have a marker; the third is the right end of the bar.
QColor tier_colours::marker(int tier) { return tier == 1 ? QColor(0x0D, 0x47, 0xA1) : QColor(0xE6, 0x51, 0x00); }

TierBar::TierBar(const salesman::TierStanding& standing, std::array<QString, 3> amounts, bool amountsInTierColour,
                 QWidget* parent)
    : QWidget(parent), standing_(standing), amounts_(std::move(amounts)), amountsInTierColour_(amountsInTierColour) {
    setObjectName(QStringLiteral("tierBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(kLabelHeight + kBarHeight + 4);
    // The names are labels, not paint, so they follow the language.
    for (int n = 0; n < 3; ++n) {
        auto* name = new QLabel(QStringLiteral("Tier %1").arg(n + 1), this);
        name->setObjectName(QStringLiteral("tierName%1").arg(n + 1));
        name->setAlignment(Qt::AlignCenter);
        QFont f = name->font();
        f.setPointSizeF(f.pointSizeF() * 0.8);
        f.setBold(true);
        name->setFont(f);
        name->setStyleSheet(QStringLiteral("color: %1;").arg(tier_colours::of(n + 1).name()));
        names_[static_cast<std::size_t>(n)] = name;
    }
}

void TierBar::resizeEvent(QResizeEvent*) {
    // Positions as parts of the width: the third target is the full bar, so its share is fixed at
    // 1.
    const std::array<double, 3> shares = {standing_.share1, standing_.share2, 1.0};
    for (int n = 0; n < 3; ++n) {
        const double left = salesman::tierLabelLeft(shares[static_cast<std::size_t>(n)], width(), kLabelWidth);
        // toAlignedRect widens to whole pixels instead of cutting: a label from 10.4 to 58.4
        // becomes 10 to 59.
        names_[static_cast<std::size_t>(n)]->setGeometry(
            QRectF(left, 0, kLabelWidth, kLabelHeight / 2.0).toAlignedRect());
    }
}

QSize TierBar::sizeHint() const { return {300, kLabelHeight + kBarHeight + 4}; }
QSize TierBar::minimumSizeHint() const { return {kLabelWidth, kLabelHeight + kBarHeight + 4}; }

void TierBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const std::array<double, 3> shares = {standing_.share1, standing_.share2, 1.0};

    QFont amountFont = font();
    amountFont.setPointSizeF(amountFont.pointSizeF() * 0.75);
    for (int n = 0; n < 3; ++n) {
        // Must use the same call and width as resizeEvent, or the amounts drift away from their
        // names.
        const double left = salesman::tierLabelLeft(shares[static_cast<std::size_t>(n)], w, kLabelWidth);
        const QRectF amountBox(left, kLabelHeight / 2.0, kLabelWidth, kLabelHeight / 2.0);
        p.setFont(amountFont);
        p.setPen(amountsInTierColour_ ? tier_colours::of(n + 1) : kTierGrey);
        p.drawText(amountBox, Qt::AlignCenter, amounts_[static_cast<std::size_t>(n)]);
    }

    // Starts 2 pixels below the strip, at 36, and ends at 54, which leaves 2 pixels free at the
    // minimum height of 56.
    const QRectF track(0, kLabelHeight + 2, w, kBarHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xEE, 0xEE, 0xEE));
    p.drawRoundedRect(track, 9, 9);
    // At a width of 300 and a progress of 0.5 the fill is 150 pixels wide. At zero nothing is
    // painted over the grey track.
    const double filled = w * standing_.progress;
    if (filled > 0) {
        // The gradient runs over the whole track, not the filled part, so a spot keeps its colour
        // as the fill grows: a half-filled bar ends in the second tier's orange.
        QLinearGradient g(track.topLeft(), track.topRight());
        g.setColorAt(0.0, tier_colours::of(1));
        g.setColorAt(0.5, tier_colours::of(2));
        g.setColorAt(1.0, tier_colours::of(3));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(track.left(), track.top(), filled, kBarHeight), 9, 9);
    }
    for (int n = 1; n <= 2; ++n) {
        const double share = n == 1 ? standing_.share1 : standing_.share2;
        // Two pixels wide and centred on the target: a share of 0.5 at a width of 300 covers 149
        // to 151. The lower bound keeps a share of 0 from starting outside the bar. Drawn after
        // the fill, so the markers stay visible on it.
        p.fillRect(QRectF(std::max(0.0, share * w - 1), track.top(), 2, kBarHeight), tier_colours::marker(n));
    }
    if (!standing_.percentText.empty()) {
        QFont bold = font();
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * 0.8);
        p.setFont(bold);
        p.setPen(Qt::white);
        // The white text belongs on the fill, so its box is the filled part less the 8-pixel
        // indent: 142 wide for a fill of 150. The bound avoids a negative width when the fill is
        // narrower than the indent.
        p.drawText(QRectF(track.left() + 8, track.top(), std::max(0.0, filled - 8), kBarHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, q(standing_.percentText));
    }
}

QWidget* makeTierProgress(const salesman::TierStanding& standing, std::array<QString, 3> amounts,
                          bool amountsInTierColour, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("tierProgress"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new TierBar(standing, std::move(amounts), amountsInTierColour, box));

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (int n = 1; n <= 3; ++n) {
        // Tiers count from 1, the array from 0.
        const bool reached = standing.reached[static_cast<std::size_t>(n - 1)];
        const QColor c = tier_colours::of(n);
        auto* chip = new QLabel((reached ? QStringLiteral("✔ ") : QStringLiteral("○ ")) + QStringLiteral("Tier %1").arg(n), box);
        chip->setObjectName(QStringLiteral("tierChip%1").arg(n));
        chip->setProperty("reached", reached);
        chip->setAlignment(Qt::AlignCenter);
        // %4 stands twice in the reached style, for border and text; one arg call fills both
        // places.
        chip->setStyleSheet(
            reached ? QStringLiteral("QLabel { background: rgba(%1, %2, %3, 30); border: 1px solid %4; border-radius: 12px;"
                                     " color: %4; font-weight: bold; padding: 4px 10px; }")
                          .arg(c.red())
                          .arg(c.green())
                          .arg(c.blue())
                          .arg(c.name())
                    : QStringLiteral("QLabel { background: #F5F5F5; border: 1px solid #BDBDBD; border-radius: 12px;"
                                     " color: #757575; padding: 4px 10px; }"));
        // A stretch before each chip and one after the last spread the three evenly over the
        // width.
        chips->addStretch(1);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    // nextTier 0 means no target is left. It is tested before the colour is chosen, since
    // tier_colours::of(0) would answer with the third tier's purple instead of the green used
    // here.
    const bool all = standing.nextTier == 0;
    const QColor c = all ? QColor(0x38, 0x8E, 0x3C) : tier_colours::of(standing.nextTier);
    auto* hint = new QLabel((all ? QStringLiteral("🏆 ") : QStringLiteral("↗ ")) + q(salesman::tierHint(standing)), box);
    hint->setObjectName(QStringLiteral("tierHint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, %2, %3, 25); border-radius: 8px; color: %4;"
                                       " font-weight: 600; padding: 8px 10px; }")
                            .arg(c.red())
                            .arg(c.green())
                            .arg(c.blue())
                            .arg(c.name()));
    column->addWidget(hint);
    return box;
}

}  // namespace tallyvo

#include "moc_tier_progress.cpp"
