#pragma once
// The "Date Range" field of the salesman analytics and the commission
// report: a flat button showing the range's two dates with their Bikram
// Sambat dates, on two lines when one does not fit its width.

#include <QPushButton>

#include "screens/reports/report_range.h"

namespace tallyvo {

class RangeField : public QPushButton {
public:
    RangeField(const QString& objectName, QWidget* parent = nullptr);
    void setRange(const report_range::Range& range);
    // The range as one line, whatever is shown.
    QString rangeText() const { return oneLine_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refit();
    QString oneLine_;
    QString twoLines_;
};

}  // namespace tallyvo
