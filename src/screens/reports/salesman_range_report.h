#pragma once
// What the salesman analytics and the commission report share: a page over
// a date range (the last thirty days at first, whole days picked from 1
// January 2023 on) of one salesman or all, the salesmen read for its picker,
// and its load, of which only the newest shows.

#include <QStackedWidget>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "components/app_bar.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "models/user_model.h"
#include "screens/reports/report_charts.h"
#include "screens/reports/report_range.h"
#include "services/firestore_service.h"

namespace tallyvo {

class RangeField;

// Reads the business's salesmen off the UI thread for a report's picker:
// `done` gets them, `failed` the error.
void readReportSalesmen(QWidget* page, FirestoreService* fs, std::function<void(std::vector<UserModel>)> done,
                        std::function<void(const QString&)> failed);

class SalesmanRangeReport : public PageScaffold {
    Q_OBJECT
public:
    // Whole days from `firstDay` to `lastDay`: the page redraws and reads again.
    void setRange(const DateTime& firstDay, const DateTime& lastDay);
    // The range dialog over the range shown.
    void selectDateRange();

    const report_range::Range& range() const { return range_; }

signals:
    // A load ended (shown or failed); overtaken loads never say so.
    void loaded();

protected:
    SalesmanRangeReport(AppContext& ctx, const QString& title, QWidget* parent);

    // Draws the page, its range field too.
    virtual void render() = 0;
    // Reads the report again for the salesman and range chosen.
    virtual void reload() = 0;

    // The "Date Range" field; a click opens the range dialog.
    RangeField* makeRangeField(const QString& objectName, QWidget* parent);
    // readReportSalesmen into `salesmen_`, then `done`.
    void readSalesmen(std::function<void()> done, std::function<void(const QString&)> failed);
    // Reads the report with `work` off the UI thread, `stack` showing its
    // page `busy` meanwhile. Only the newest read shows: `done` takes its
    // result, the page redraws and `stack` turns to `shown`; after a failure
    // it turns there too and `errorPrefix` shows with the error.
    template <class Work, class Done>
    void runLoad(QStackedWidget* stack, int busy, int shown, Work work, Done done, const QString& errorPrefix);

    report_range::Range range_;
    std::vector<UserModel> salesmen_;
    std::optional<UserModel> selected_;
    RangeField* rangeField_ = nullptr;

private:
    int generation_ = 0;
};

template <class Work, class Done>
void SalesmanRangeReport::runLoad(QStackedWidget* stack, int busy, int shown, Work work, Done done,
                                  const QString& errorPrefix) {
    stack->setCurrentIndex(busy);
    report_charts::runNewest(
        this, generation_,
        [fs = ctx_.firestore, work = std::move(work)] {
            if (!fs) throw std::runtime_error("the database is not open");
            return work(*fs);
        },
        [this, stack, shown, done = std::move(done)](auto result) mutable {
            done(std::move(result));
            render();
            stack->setCurrentIndex(shown);
            emit loaded();
        },
        [this, stack, shown, errorPrefix](const QString& error) {
            stack->setCurrentIndex(shown);
            showError(this, errorPrefix + error);
            emit loaded();
        });
}

}  // namespace tallyvo
