#pragma once
// Chart pieces the owner reports share: value axes with compact labels,
// month initials along the bottom, a grey-tracked share bar and a label cut
// with an ellipsis.

#include <QColor>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

#include "components/async_call.h"

class QChart;
class QChartView;
class QValueAxis;
class QCategoryAxis;

namespace tallyvo {
struct AppContext;
}

namespace tallyvo::report_charts {

// The reports' colours: money in (green), bought (orange), spent or lost
// (red), the blue of revenue and profit, grey for what has no data.
inline const QColor kGreen(0x38, 0x8E, 0x3C);
inline const QColor kOrange(0xF5, 0x7C, 0x00);
inline const QColor kRed(0xD3, 0x2F, 0x2F);
inline const QColor kBlue(0x19, 0x76, 0xD2);
inline const QColor kGrey(0x9E, 0x9E, 0x9E);

// Runs a report's load off the UI thread; only the newest load of the page
// (counted in `counter`, a member of the page) hands over its result or
// error: one overtaken by a later load is dropped.
template <class Work, class Done, class Failed>
void runNewest(QWidget* page, int& counter, Work work, Done done, Failed failed) {
    const int mine = ++counter;
    const int* newest = &counter;
    runAsync(
        page, std::move(work),
        [newest, mine, done = std::move(done)](auto result) mutable {
            if (mine == *newest) done(std::move(result));
        },
        [newest, mine, failed = std::move(failed)](const QString& error) mutable {
            if (mine == *newest) failed(error);
        },
        AsyncOptions{.busy = false});
}

// A business whose sale lines and products' sold figures were never all
// worked out (a firm older than them) gets them once, behind the page,
// when the owner opens it (only he writes them over the server); until
// then its product reports read the sales history. Stops when the page goes.
void keepProductFiguresBehind(QWidget* page, const AppContext& ctx);

// A chart without frame, legend or background margins.
QChart* plainChart();
// A view of the chart at a fixed height, antialiased, without frame.
QChartView* chartView(QChart* chart, const QString& name, int height, QWidget* parent);
// Labels at every whole x from 0 to count - 1; the same text twice stays
// apart (an axis of categories needs distinct labels).
QCategoryAxis* bottomLabels(const QStringList& labels, QWidget* fontSource);
// Horizontal grid lines and labels at every multiple of `step` from
// `bottom` to `top`; `texts` writes all the labels of the axis at once (one
// step for all of them).
QCategoryAxis* valueAxis(double bottom, double top, double step,
                         const std::function<QStringList(const std::vector<double>&)>& texts, bool labels,
                         QWidget* fontSource);

// A light grey track with its first `fraction` filled in a colour.
class ShareTrack : public QWidget {
public:
    ShareTrack(double fraction, const QColor& colour, QWidget* parent = nullptr);
    double fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double fraction_;
    QColor colour_;
};

// A label that cuts its text with an ellipsis to the width it gets.
class CutLabel : public QLabel {
public:
    explicit CutLabel(const QString& text, QWidget* parent = nullptr);
    QString fullText() const { return full_; }
    // A new text, cut to the width it has.
    void setFullText(const QString& text);
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void refit();
    QString full_;
};

// The labels share one bold font, shrunk (down to 9 pixels, from
// `pixelSize`) whenever `host` resizes until every text fits its label.
void fitTogether(QWidget* host, const QList<QLabel*>& labels, int pixelSize);

}  // namespace tallyvo::report_charts
