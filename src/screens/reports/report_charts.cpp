/*
 * Holds what the report pages share: chart, view and axis builders, a share bar, labels that adapt
 * to their width, and a background run that rebuilds product lines. The builders return objects
 * for the caller to assemble, while the labels measure themselves again on resize.
 */
#include "screens/reports/report_charts.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QGraphicsLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "core/app_context.h"
#include "services/product_price_lines.h"
#include "services/service_log.h"
#include "services/session.h"

namespace tallyvo::report_charts {

void keepProductFiguresBehind(QWidget* page, const AppContext& ctx) {
    // One run at a time, whichever page started it.
    static std::atomic<bool> running{false};
    FirestoreService* fs = ctx.firestore;
    const auto user = ctx.session ? ctx.session->currentUser() : std::nullopt;
    // The exchange stands last so that the flag is taken only when the run will start; an old
    // value of true means another run holds it.
    if (!fs || !user || user->role != UserRole::owner || running.exchange(true)) return;
    // Shared by the page's destroyed signal and the work, so it outlives the page. The rebuild
    // polls it to learn that the page has closed.
    auto closed = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(page, &QObject::destroyed, [closed] { closed->store(true); });
    runAsync(
        page,
        [fs, closed] {
            // Called on success and on failure alike; a flag left set would block later runs until
            // the program ends.
            const auto done = [] { running.store(false); };
            try {
                const std::size_t lines =
                    productLinesKept(*fs) ? 0 : rebuildProductLines(*fs, [closed] { return closed->load(); });
                done();
                return lines;
            } catch (...) {
                done();
                throw;
            }
        },
        [](std::size_t lines) {
            if (lines > 0) logLine("[Reports] Kept " + std::to_string(lines) + " product lines and their figures");
        },
        [](const QString& error) { logLine("[Reports] Product figures not kept: " + error.toStdString()); },
        AsyncOptions{.busy = false});
}

namespace {

// A category axis needs unique labels, so a repeated one gets zero-width spaces: a second "5"
// looks the same but is a different string.
QString distinct(QString label, const QStringList& used) {
    while (used.contains(label)) label += QChar(0x200B);
    return label;
}

QFont smallFont(QWidget* source) {
    QFont f = source ? source->font() : QFont();
    f.setPixelSize(10);
    return f;
}

}  // namespace

QChart* plainChart() {
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(0, 4, 4, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    return chart;
}

// The view takes ownership of the chart.
QChartView* chartView(QChart* chart, const QString& name, int height, QWidget* parent) {
    auto* view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(height);
    view->setFrameShape(QFrame::NoFrame);
    view->setMinimumWidth(200);
    return view;
}

QCategoryAxis* bottomLabels(const QStringList& labels, QWidget* fontSource) {
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    QStringList used;
    // Label x sits at value x, so the points of a series must use their index as x coordinate.
    for (int x = 0; x < labels.size(); ++x) {
        const QString l = distinct(labels[x], used);
        used << l;
        axis->append(l, x);
    }
    axis->setGridLineVisible(false);
    axis->setLineVisible(false);
    axis->setLabelsFont(smallFont(fontSource));
    return axis;
}

QCategoryAxis* valueAxis(double bottom, double top, double step,
                         const std::function<QStringList(const std::vector<double>&)>& texts, bool labels,
                         QWidget* fontSource) {
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    std::vector<double> values;
    // Lines lie on whole multiples of step, which must be positive: from -300 to 600 by 250 gives
    // -250, 0, 250 and 500. Multiplying k avoids summed rounding errors, and the 1e-9 keeps a line
    // that falls exactly on a bound.
    for (double k = std::ceil(bottom / step - 1e-9); k * step <= top + 1e-9; k += 1) values.push_back(k * step);
    const QStringList written = labels && texts ? texts(values) : QStringList();
    QStringList used;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A value without text still needs a category, or its grid line would be missing.
        const QString text = i < static_cast<std::size_t>(written.size()) ? written[static_cast<qsizetype>(i)]
                                                                         : QString(QChar(0x200B));
        const QString l = distinct(text, used);
        used << l;
        axis->append(l, values[i]);
    }
    axis->setRange(bottom, top);
    axis->setLineVisible(false);
    QPen grid(QColor(0xE0, 0xE0, 0xE0));
    grid.setWidthF(0.5);
    axis->setGridLinePen(grid);
    axis->setLabelsFont(smallFont(fontSource));
    axis->setLabelsVisible(labels);
    return axis;
}

ShareTrack::ShareTrack(double fraction, const QColor& colour, QWidget* parent)
    : QWidget(parent), fraction_(std::clamp(fraction, 0.0, 1.0)), colour_(colour) {
    setFixedHeight(10);
    setMinimumWidth(40);
}

void ShareTrack::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r = rect();
    p.setBrush(QColor(0xEE, 0xEE, 0xEE));
    p.drawRoundedRect(r, 4, 4);
    // At zero no coloured piece is drawn over the grey track.
    if (fraction_ > 0) {
        p.setBrush(colour_);
        p.drawRoundedRect(QRectF(r.x(), r.y(), r.width() * fraction_, r.height()), 4, 4);
    }
}

CutLabel::CutLabel(const QString& text, QWidget* parent) : QLabel(text, parent), full_(text) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(text);
}

void CutLabel::setFullText(const QString& text) {
    full_ = text;
    setToolTip(text);
    // Without a width there is nothing to cut to, so the text goes in whole until the first
    // resize.
    if (width() > 0)
        refit();
    else
        QLabel::setText(text);
}

// The text's own minimum would stop the label from getting narrower.
QSize CutLabel::minimumSizeHint() const { return {20, QLabel::minimumSizeHint().height()}; }

void CutLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    refit();
}

// Sets only the shown text; full_ stays whole, so a wider label gets its words back.
void CutLabel::refit() { QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, width())); }

namespace {

class SameFontFit final : public QObject {
public:
    SameFontFit(QWidget* host, QList<QLabel*> labels, int pixelSize)
        : QObject(host), labels_(std::move(labels)), pixelSize_(pixelSize) {
        host->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show) fit();
        // The event is only watched and goes on to the host.
        return false;
    }

private:
    void fit() {
        int px = pixelSize_;
        QFont f = labels_.isEmpty() ? QFont() : labels_.front()->font();
        f.setBold(true);
        auto fits = [&] {
            const QFontMetrics m(f);
            for (QLabel* l : labels_)
                if (l->width() > 0 && m.horizontalAdvance(l->text()) > l->width()) return false;
            return true;
        };
        f.setPixelSize(px);
        while (px > 9 && !fits()) f.setPixelSize(--px);
        for (QLabel* l : labels_)
            if (l->font() != f) l->setFont(f);
    }
    QList<QLabel*> labels_;
    int pixelSize_;
};

}  // namespace

void fitTogether(QWidget* host, const QList<QLabel*>& labels, int pixelSize) {
    // The host owns the object as its parent. The labels must live as long as the host, since
    // their pointers are used at each resize.
    new SameFontFit(host, labels, pixelSize);
}

}  // namespace tallyvo::report_charts
