#pragma once
// The business's supplier bills, newest first: a summary of the bills
// shown, one card per bill that opens to its details and lines, and a
// filter sheet (date range, supplier, payment method). Bills are entered
// and corrected on the purchase entry, which this list opens.

#include <vector>

#include "components/app_bar.h"
#include "models/purchase_model.h"
#include "utils/purchase_rules.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace tallyvo {

class LoadingStack;
class PagedCards;

class PurchaseListScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit PurchaseListScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadData();
    void showFilterSheet();
    void selectDateRange();
    void setRange(const DateTime& from, const DateTime& to);
    void openNewPurchase();
    void editPurchase(const PurchaseModel& bill);

    const std::vector<PurchaseModel>& shownPurchases() const { return filtered_; }
    const purchase_list::Filters& filters() const { return filters_; }

    // Cards are added in steps of this many.
    static constexpr int kCardStep = 100;

signals:
    // A load has ended (well or not).
    void loaded();

private:
    void applyFilters();
    void rebuild();
    QWidget* buildCard(const PurchaseModel& bill);
    QWidget* buildDetails(const PurchaseModel& bill, QWidget* parent);

    std::vector<PurchaseModel> all_;
    std::vector<PurchaseModel> filtered_;
    purchase_list::Filters filters_;

    QToolButton* filterButton_;
    LoadingStack* stack_;
    QLabel* total_;
    QLabel* paid_;
    QLabel* due_;
    QLabel* count_;
    QLabel* transactions_;
    PagedCards* list_;
};

}  // namespace tallyvo
