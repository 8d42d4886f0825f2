#pragma once
// Goods a customer brings back against one earlier sale: the sale, how many
// units of each line come back (never more than is left after earlier
// returns), the reason and the refund method. "Process Return" posts it
// (stock and, for a balance adjustment, the customer's balance move inside
// the posting) and the form finishes with no result.

#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/customer_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "screens/sales/sales_return_rules.h"

class QButtonGroup;
class QListWidget;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tallyvo {

class SearchPicker;

class SalesReturnEntryScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit SalesReturnEntryScreen(AppContext& ctx, QWidget* parent = nullptr);

    void showSaleSearchDialog();
    void selectSale(const std::optional<SalesModel>& sale);
    void saveReturn();

    bool isLoading() const { return loading_; }
    // The newest sales, read as the screen opens; the picker searches the
    // rest where they are stored.
    const std::vector<SalesModel>& sales() const { return sales_; }
    // Whether the chosen sale's earlier returns are read (until then no
    // quantity can be raised).
    bool returnsKnown() const;
    const std::vector<std::int64_t>& quantities() const { return choice_.quantities; }

signals:
    void loaded();
    // A search of the stored sales has been shown in the picker.
    void searchShown();

private:
    void loadSales();
    void loadReturnsOf(const std::string& saleId);
    void searchStored(SearchPicker* picker, const QString& text);
    std::vector<SalesModel> shownFor(const QString& text) const;
    void setBusy(bool loading, bool saving);
    void rebuildLines();
    void refresh();
    void step(std::size_t line, int delta);
    std::vector<SalesReturnModel> earlierReturns() const;

    bool loading_ = true;
    bool saving_ = false;
    std::vector<SalesModel> sales_;
    std::vector<SalesReturnModel> returns_;
    std::string returnsOf_;  // the sale whose returns returns_ holds
    // The last search of the stored sales and what it found.
    QString searched_;
    std::vector<SalesModel> found_;
    std::optional<std::vector<CustomerModel>> customers_;
    std::optional<SalesModel> sale_;
    return_rules::ReturnChoice choice_;

    QStackedWidget* stack_;
    QLabel* busyText_;
    QPushButton* selector_;
    QToolButton* clear_;
    QLabel* saleInfo_;
    QWidget* chosenSections_;
    QVBoxLayout* lines_;
    QButtonGroup* reasons_;
    QButtonGroup* methods_;
    QPlainTextEdit* notes_;
    QVBoxLayout* summaryLines_;
    QLabel* total_;
    QLabel* methodLine_;
    QPushButton* process_;
};

}  // namespace tallyvo
