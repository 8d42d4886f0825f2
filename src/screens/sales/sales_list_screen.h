#pragma once
// The sales of a date range with their summary, filters and per-sale
// invoice actions; the owner may open a sale for editing. Office users read
// the cloud, and their list then follows it live; a salesman sees his cached
// sales first, then the cloud's.

#include <QDate>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "components/app_bar.h"
#include "models/customer_model.h"
#include "models/user_model.h"
#include "platform/database/document_db.h"
#include "screens/sales/sale_completion_dialog.h"
#include "screens/sales/sales_list_rules.h"

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace tallyvo {

class AppDialog;
class CardList;
class LinkOpener;

struct SalesListHooks {
    // Links of "Print", "SMS" and "WhatsApp"; the desktop's when none.
    LinkOpener* opener = nullptr;
    ChoosePdfPath choosePdfPath{};
};

class SalesListScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit SalesListScreen(AppContext& ctx, SalesListHooks hooks = {}, QWidget* parent = nullptr);
    ~SalesListScreen() override;

    void loadData();
    void showFilterSheet();
    // The date-range picker of the filter sheet.
    void selectDateRange();
    void setRange(const DateTime& start, const DateTime& end);

    const std::vector<SalesModel>& shownSales() const { return filtered_; }
    const sales_list::Filters& filters() const { return filters_; }
    std::pair<DateTime, DateTime> range() const { return {start_, end_}; }

    // Cards are added in steps of this many (a year's list stays quick to draw).
    static constexpr int kCardStep = 100;

signals:
    // A load (or a salesman's background refresh) has been shown.
    void loaded();
    // An office load's first cards and summary figures are shown, ahead of
    // the whole range (whose profit needs every sale's lines).
    void firstPageShown();

private:
    struct Loaded;
    struct FirstPage;
    void showLoaded(Loaded data);
    void loadFirstPage(int generation);
    void showFirstPage(FirstPage page);
    void refreshFromCloud(const std::string& salesmanId);
    void watchLive(int generation);
    void applyFilters();
    void rebuild();
    void addCards(int count);
    QWidget* buildCard(const SalesModel& sale);
    QWidget* buildDetails(const SalesModel& sale, QWidget* parent);
    void messageCustomer(const SalesModel& sale, bool whatsapp);
    void editSale(const SalesModel& sale);
    void readUser();
    bool isSalesman() const;
    bool isOwner() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    SalesListHooks hooks_;
    DateTime start_;
    DateTime end_;
    sales_list::Filters filters_;
    std::vector<SalesModel> all_;
    std::vector<SalesModel> filtered_;
    sales_list::ProductMap products_;
    std::vector<CustomerModel> customers_;
    std::vector<UserModel> salesmen_;
    std::optional<UserModel> user_;
    int shownCards_ = 0;
    int generation_ = 0;
    // The current generation's whole range has been shown.
    bool complete_ = false;
    // Office users' list follows the stored sales of the range: a sale
    // posted on another device shows without a refresh.
    ListenerRegistration liveSales_;

    QToolButton* filterButton_;
    QWidget* content_;
    QLabel* total_;
    QLabel* cash_;
    QLabel* credit_;
    QLabel* fourthLabel_;
    QLabel* fourth_;
    QLabel* count_;
    CardList* list_;
    QPushButton* more_;
};

}  // namespace tallyvo
