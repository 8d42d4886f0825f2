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

class QChart;
class QChartView;
class QValueAxis;
class QCategoryAxis;

namespace tallyvo::report_charts {

// A chart without frame, legend or background margins.
QChart* plainChart();
// A view of the chart at a fixed height, antialiased, without frame.
QChartView* chartView(QChart* chart, const QString& name, int height, QWidget* parent);
// Labels at every whole x from 0 to count - 1; the same text twice stays
// apart (an axis of categories needs distinct labels).
QCategoryAxis* bottomLabels(const QStringList& labels, QWidget* fontSource);
// Horizontal grid lines and labels at every multiple of `step` from
// `bottom` to `top`, written by `text`.
QCategoryAxis* valueAxis(double bottom, double top, double step, const std::function<QString(double)>& text,
                         bool labels, QWidget* fontSource);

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
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void refit();
    QString full_;
};

// A label whose font shrinks (down to 9 pixels) until its text fits its width.
class FitLabel : public QLabel {
public:
    FitLabel(const QString& text, int pixelSize, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int pixelSize_;
};

}  // namespace tallyvo::report_charts
