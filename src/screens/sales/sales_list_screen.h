#pragma once
// The sales of a date range with their summary, filters and per-sale
// invoice actions; the owner may open a sale for editing. Office users read
// the cloud a page at a time (the summary summed by the database, the profit
// added up behind the first page), and the pages read follow it live; a
// salesman sees his cached sales first, then the cloud's.

#include <QDate>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "components/app_bar.h"
#include "components/paged_cards.h"
#include "models/customer_model.h"
#include "models/user_model.h"
#include "platform/database/document_db.h"
#include "screens/sales/sale_completion_dialog.h"
#include "screens/sales/sales_list_rules.h"
#include "screens/sales/sales_range_sums.h"
#include "services/sales_by_page.h"

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace tallyvo {

class AppDialog;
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

    // The listed sales read so far (an office list reads a page ahead of its cards).
    const std::vector<SalesModel>& shownSales() const { return filtered_; }
    const sales_list::Filters& filters() const { return filters_; }
    std::pair<DateTime, DateTime> range() const { return {start_, end_}; }

    // Cards are added in steps of this many (a year's list stays quick to draw).
    static constexpr int kCardStep = 100;

signals:
    // A load (or a salesman's background refresh, or an office list's live
    // change) has been shown with every figure, profit included.
    void loaded();
    // An office load's first cards and summary figures are shown, ahead of
    // the profit (which needs every sale's lines).
    void firstPageShown();

private:
    struct Loaded;
    struct FirstPage;
    void showLoaded(Loaded data);
    void loadOffice();
    void loadPeople();
    void showFirstPage(FirstPage page);
    void showTotals(const SalesTotals& totals);
    void readAhead();
    void refreshFigures(bool totalsToo);
    void maybeLoaded();
    SalesQuery officeQuery() const;
    void refreshFromCloud(const std::string& salesmanId);
    void watchLive();
    void followLive(std::vector<SalesModel> sales, int window);
    void showSums();
    void applyFilters();
    void rebuild();
    // The cards again; the first step of them, or as many as were asked for.
    void rebuildCards(bool firstStep);
    std::vector<PagedCards::Maker> cardsFrom(std::size_t from);
    QWidget* buildCard(const SalesModel& sale);
    QWidget* buildDetails(const SalesModel& sale, QWidget* parent);
    void messageCustomer(const SalesModel& sale, bool whatsapp);
    void editSale(const SalesModel& sale);
    void readUser();
    bool isSalesman() const;
    bool isOwner() const;

    SalesListHooks hooks_;
    DateTime start_;
    DateTime end_;
    // The choices of the filter sheet, and those the office list was read under ("Apply").
    sales_list::Filters filters_;
    sales_list::Filters shownFilters_;
    std::vector<SalesModel> all_;
    std::vector<SalesModel> filtered_;
    sales_list::ProductMap products_;
    std::vector<CustomerModel> customers_;
    std::vector<UserModel> salesmen_;
    std::optional<UserModel> user_;
    int generation_ = 0;

    // The office list: where its next page starts (none once the range is
    // read), a page read under way, and the live window's size.
    std::optional<SalesCursor> next_;
    bool pageInFlight_ = false;
    // Bumped whenever the pages read are replaced, so a page read from an
    // older cursor is dropped.
    int pagesVersion_ = 0;
    int window_ = 0;
    // The figures of the current run: the totals, and the profit added up
    // behind the first page; `loaded` follows once both are shown.
    int figuresRun_ = 0;
    bool totalsShown_ = false;
    bool profitShown_ = false;
    bool loadedSent_ = true;
    // Every sale of the range counted once the profit's pass is done; a
    // live change then moves the figures by what changed.
    sales_list::RangeSums sums_;
    bool sumsReady_ = false;
    // Office users' list follows the newest stored sales of the range: a
    // sale posted on another device shows without a refresh.
    ListenerRegistration liveSales_;

    QToolButton* filterButton_;
    QWidget* content_;
    QLabel* total_;
    QLabel* cash_;
    QLabel* credit_;
    QLabel* fourthLabel_;
    QLabel* fourth_;
    QLabel* count_;
    PagedCards* list_;
};

}  // namespace tallyvo
