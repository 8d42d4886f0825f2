/*
 * Holds what the salesman reports share: the date range, its field and dialog, and the list of
 * salesmen. A picked range passes through setRange(), which calls the screen's own render() and
 * reload().
 */
#include "screens/reports/salesman_range_report.h"

#include "components/async_call.h"
#include "components/dialogs.h"
#include "screens/reports/range_field.h"

namespace tallyvo {

SalesmanRangeReport::SalesmanRangeReport(AppContext& ctx, const QString& title, QWidget* parent)
    : PageScaffold(ctx, title, parent), range_(report_range::lastThirtyDays(clock::now())) {}

// Call this before the first render(), which may use rangeField_.
RangeField* SalesmanRangeReport::makeRangeField(const QString& objectName, QWidget* parent) {
    rangeField_ = new RangeField(objectName, parent);
    connect(rangeField_, &QPushButton::clicked, this, &SalesmanRangeReport::selectDateRange);
    return rangeField_;
}

void SalesmanRangeReport::selectDateRange() {
    pickDateRange(
        this, range_.start, range_.end,
        [this](const DateTime& first, const DateTime& last) { setRange(first, last); }, DateTime::local(2023, 1, 1));
}

void SalesmanRangeReport::setRange(const DateTime& firstDay, const DateTime& lastDay) {
    range_ = report_range::wholeDays(firstDay, lastDay);
    // Drawing first shows the new range while the reload is still under way.
    render();
    reload();
}

void readReportSalesmen(QWidget* page, FirestoreService* fs, std::function<void(std::vector<UserModel>)> done,
                        std::function<void(const QString&)> failed) {
    runAsync(
        page,
        [fs] {
            // Checked inside the work, ahead of the call through fs, so a null service becomes an
            // error instead of a crash.
            if (!fs) throw std::runtime_error("the database is not open");
            return fs->getUsersByRole(UserRole::salesman);
        },
        std::move(done), std::move(failed), AsyncOptions{.busy = false});
}

void SalesmanRangeReport::readSalesmen(std::function<void()> done, std::function<void(const QString&)> failed) {
    readReportSalesmen(
        this, ctx_.firestore,
        [this, done = std::move(done)](std::vector<UserModel> list) {
            // Stored before done() runs, because the callback reads salesmen_.
            salesmen_ = std::move(list);
            done();
        },
        std::move(failed));
}

}  // namespace tallyvo

#include "moc_salesman_range_report.cpp"
