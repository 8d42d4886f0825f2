#pragma once
// One customer's account as a ledger: the customers first (with their stored
// balances), then the chosen customer's opening balance, sales, cash at
// sale, receipts and returns with a running balance, a date-range and kind
// filter, totals and the printed statement. The rows are
// utils/customer_ledger.h; the statement is services/statement_service.h.

#include <optional>
#include <vector>

#include "components/app_bar.h"
#include "models/customer_model.h"
#include "utils/customer_ledger.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tallyvo {

class CardList;

class CustomerLedgerScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit CustomerLedgerScreen(AppContext& ctx, QWidget* parent = nullptr);

    void selectCustomer(const CustomerModel& customer);
    void backToList();
    void setDateRange(std::optional<DateTime> from, std::optional<DateTime> to);
    void setKind(std::optional<CustomerLedgerType> kind);
    void clearFilters();
    void exportPdf();

    const std::vector<CustomerLedgerEntry>& shownEntries() const { return shown_; }
    const ledger::Totals& totals() const { return totals_; }

signals:
    void customersLoaded();
    void ledgerLoaded();

private:
    struct LedgerLoad;
    void loadCustomers();
    void filterCustomerList();
    void renderCustomers();
    void showLedger(LedgerLoad load);
    void applyFilters();
    void renderLedger();
    void appendRows();
    void pickDateRange();
    void exportAs(bool detailed);
    void restoreBack();
    QWidget* customerCard(const CustomerModel& c);
    QWidget* ledgerRow(const CustomerLedgerEntry& e, int index);

    std::vector<CustomerModel> customers_;
    std::vector<CustomerModel> shownCustomers_;
    std::optional<CustomerModel> selected_;
    std::vector<CustomerLedgerEntry> all_;    // oldest first
    std::vector<CustomerLedgerEntry> shown_;  // newest first
    CustomerLedgerFilter filter_;
    ledger::Totals totals_;
    double opening_ = 0.0;
    int loadSerial_ = 0;
    std::size_t rowsShown_ = 0;

    QStackedWidget* stack_;
    QLineEdit* search_;
    QLabel* bannerOutstanding_;
    QLabel* bannerWithDues_;
    QLabel* bannerTotal_;
    QLabel* countLine_;
    CardList* customerList_;
    QPushButton* dateButton_;
    QComboBox* kind_;
    QToolButton* clear_;
    QLabel* opening_label_;
    QLabel* debit_;
    QLabel* credit_;
    QLabel* balance_;
    QStackedWidget* ledgerArea_;
    QScrollArea* rowsScroll_;
    QVBoxLayout* rowsLayout_;
    QLabel* emptyRows_;
    QLabel* footerCount_;
    QLabel* footerName_;
    QLabel* footerDebit_;
    QLabel* footerCredit_;
    QLabel* footerBalance_;
    QToolButton* exportAction_;
    QToolButton* refreshAction_;
};

}  // namespace tallyvo
