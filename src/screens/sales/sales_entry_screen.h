#pragma once
// The one screen on which a sale (an invoice) is entered or a stored sale
// edited: customer, optional salesman, product lines, cash and notes, with
// the balance, totals, cash/credit split, commission estimate and profit.
// Saving is sale_saver.h; afterwards the completion dialog offers the
// invoice and an SMS, and the screen finishes with `true`.

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/customer_model.h"
#include "models/order_model.h"
#include "models/product_model.h"
#include "models/sales_model.h"
#include "models/user_model.h"
#include "screens/sales/sale_saver.h"
#include "screens/sales/sales_entry_backend.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace tallyvo {

class LinkOpener;
struct AppContext;

struct SalesEntryHooks {
    // Where the finished form is handed on (finishForm): popped when pushed,
    // told to the console when embedded. Without it only `finished` fires.
    AppContext* context = nullptr;
    // The link opener for the invoice page and SMS links.
    LinkOpener* opener = nullptr;
    // "Add New Customer": opens the customer form and gives the new
    // customer, or none. Without it the button is not shown.
    std::function<std::optional<CustomerModel>(QWidget* parent)> addCustomer{};
    // Where "Share" saves the PDF, given the proposed file name; "" cancels.
    // Without it a save dialog asks.
    std::function<QString(QWidget* parent, const QString& suggestedName)> choosePdfPath{};
    std::chrono::milliseconds cloudLimit = kCloudWriteLimit;
};

class SalesEntryScreen : public QWidget {
    Q_OBJECT
public:
    SalesEntryScreen(std::shared_ptr<SalesEntryBackend> backend, SalesEntryHooks hooks,
                     std::optional<SalesModel> sale = std::nullopt, std::optional<OrderModel> order = std::nullopt,
                     QWidget* parent = nullptr);

    bool isEditMode() const { return sale_.has_value(); }
    bool isLoading() const { return loading_; }
    const std::vector<SalesLineItem>& lines() const { return lines_; }
    const std::optional<CustomerModel>& selectedCustomer() const { return customer_; }
    double estimatedCommission() const { return estimate_; }

    // The pickers, as the cards and buttons open them.
    void showCustomerSelection();
    void showSalesmanSelection();
    void addLineItem();
    void removeLineItem(std::size_t index);
    void saveSale();
    // Saves after the checks and the credit-limit question.
    void postSale();
    std::optional<std::string> creditLimitWarning() const;

signals:
    // Loading ended (with or without an error).
    void loaded();
    // The screen is done: `saved` after a save, false when left without one.
    void finished(bool saved);

private:
    struct LoadResult;
    void loadData();
    void applyLoad(const LoadResult& r);
    void prefillFromOrder();
    void prefillFromExistingSale();
    void calculateCommissionPreview();
    void setLoading(bool on);
    void refresh();
    void rebuildLines();
    void afterSave(const SaleSaveResult& result);
    const UserModel* salesmanChoice() const;
    void finish(bool saved);

    std::shared_ptr<SalesEntryBackend> backend_;
    SalesEntryHooks hooks_;
    std::optional<SalesModel> sale_;
    std::optional<OrderModel> order_;

    std::optional<UserModel> user_;
    std::vector<ProductModel> products_;
    std::vector<CustomerModel> customers_;
    std::vector<UserModel> salesmen_;
    std::map<std::string, double> balances_;
    std::map<std::string, std::int64_t> vanStock_;
    std::optional<CustomerModel> customer_;
    std::optional<UserModel> salesman_;
    std::vector<SalesLineItem> lines_;
    bool loading_ = false;
    double estimate_ = 0.0;
    bool estimating_ = false;
    std::uint64_t estimateGeneration_ = 0;

    QStackedWidget* stack_;
    QLabel* title_;
    QLabel* customerName_;
    QWidget* customerCard_;
    QLabel* balanceStrip_;
    QWidget* noCommissionCard_;
    QLabel* salesmanName_;
    QWidget* productsCard_;
    QPushButton* addProduct_;
    QVBoxLayout* linesLayout_;
    QLabel* noLines_;
    QWidget* estimateCard_;
    QLabel* estimateValue_;
    QLineEdit* cash_;
    QLabel* total_;
    QProgressBar* bar_;
    QLabel* cashPercent_;
    QLabel* creditPercent_;
    QLabel* balanceLabel_;
    QLabel* balanceValue_;
    QLabel* limitWarning_;
    QWidget* profitCard_;
    QLabel* profitValue_;
    QLabel* margin_;
    QPlainTextEdit* notes_;
};

}  // namespace tallyvo
