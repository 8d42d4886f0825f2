#pragma once
// How old each customer's unpaid credit is, from what the database's running
// figures say is still owed (services/receivables_book.h): the business's
// four age buckets, then one expandable card per customer (a page at a
// time) with its buckets, pending invoices (read when first opened) and a
// WhatsApp reminder. The figures are utils/receivables.h.

#include <functional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "utils/receivables.h"

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace tallyvo {

class PagedCards;

class OutstandingAgingReportScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit OutstandingAgingReportScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadAgingData();
    // A choice of the sort menu.
    void chooseSort(receivables::AgingSort key);
    const std::vector<receivables::CustomerAging>& rows() const { return rows_; }

signals:
    void loaded();

private:
    void showReport(receivables::AgingReport report);
    void render();
    QWidget* customerCard(const receivables::CustomerAging& row);
    void sendReminder(const receivables::CustomerAging& row);
    // The row's invoices, read first when the sums left them out.
    void withInvoices(const std::string& customerId, QWidget* context,
                      std::function<void(const receivables::CustomerAging&)> then);

    std::vector<receivables::CustomerAging> rows_;
    receivables::AgingReport totals_;
    receivables::AgingOrder order_;
    bool loading_ = false;

    QStackedWidget* stack_;
    QLabel* grandTotal_;
    QLabel* customers_;
    QWidget* totalCard_;
    QLabel* bucketValue_[4];
    QLabel* bucketShare_[4];
    QLineEdit* search_;
    QLabel* count_;
    QLabel* sorted_;
    PagedCards* list_;
};

}  // namespace tallyvo
