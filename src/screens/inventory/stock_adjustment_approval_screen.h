#pragma once
// Where a stock correction becomes real: the pending adjustments of the
// business, each approved (the counted correction applied to the stock as
// it stands) or rejected by an owner. Other users see the cards only.

#include <vector>

#include "components/app_bar.h"
#include "models/stock_adjustment_model.h"

class QStackedWidget;

namespace tallyvo {

class CardList;

class StockAdjustmentApprovalScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit StockAdjustmentApprovalScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadPendingAdjustments();
    // Reads the product's stock now, then asks before approving.
    void approveAdjustment(const StockAdjustmentModel& adjustment);
    void rejectAdjustment(const StockAdjustmentModel& adjustment);

signals:
    void loadFinished();

private:
    void rebuild();
    void confirmApproval(const StockAdjustmentModel& adjustment, std::int64_t stockNow);
    void decided(const QString& error);
    QWidget* buildCard(const StockAdjustmentModel& adjustment);

    std::vector<StockAdjustmentModel> adjustments_;
    QStackedWidget* stack_ = nullptr;
    CardList* list_ = nullptr;
};

}  // namespace tallyvo
