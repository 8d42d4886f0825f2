/*
 * Shows a date range on a button, on one line where it fits and otherwise on two. setRange
 * prepares both texts, and refit chooses between them again after a new range, a resize or a
 * change of font or style.
 */
#include "screens/reports/range_field.h"

#include "components/qt_text.h"
#include "utils/formats.h"

namespace tallyvo {

namespace {
const QString kCalendar = QStringLiteral("📅  ");
}

RangeField::RangeField(const QString& objectName, QWidget* parent) : QPushButton(parent) {
    setObjectName(objectName);
    setProperty("flat", true);
    setStyleSheet(QStringLiteral("text-align: left; padding: 6px 4px;"));
    // The width comes from the layout, not from the text, so that refit can measure against it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void RangeField::setRange(const report_range::Range& range) {
    oneLine_ = q(report_range::text(range));
    twoLines_ = q(fmt::dateWithBs(range.start) + " -\n" + fmt::dateWithBs(range.end));
    setToolTip(oneLine_);
    refit();
}

void RangeField::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    refit();
}

void RangeField::refit() {
    // A field without a width yet takes the one-line form; 24 px are kept free beside the text.
    const bool fits = width() <= 0 || fontMetrics().horizontalAdvance(kCalendar + oneLine_) + 24 <= width();
    setText(kCalendar + (fits ? oneLine_ : twoLines_));
    setFixedHeight(fontMetrics().lineSpacing() * (fits ? 1 : 2) + 16);
}

void RangeField::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // The style sheet's font arrives after construction.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) refit();
}

}  // namespace tallyvo
