#pragma once
// The business's sales returns, newest first, with a search, their count
// and total; "New Return" opens the return entry and reloads afterwards.

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "components/app_bar.h"
#include "models/sales_return_model.h"
#include "services/returns_by_page.h"

class QLabel;
class QLineEdit;

namespace tallyvo {

class PagedCards;
class Spinner;

struct SalesReturnListHooks {
    // A query slower than this is given up ("timed out").
    std::chrono::milliseconds queryLimit = std::chrono::seconds(10);
};

class SalesReturnListScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit SalesReturnListScreen(AppContext& ctx, SalesReturnListHooks hooks = {}, QWidget* parent = nullptr);

    void loadReturns();
    void openNewReturn();
    bool isLoading() const { return loading_; }
    // The returns read so far for the search on show (a page at a time without one).
    const std::vector<SalesReturnModel>& shownReturns() const { return returns_; }

signals:
    // A load ended (loaded, failed or timed out).
    void loadFinished();

private:
    void setLoading(bool on);
    struct Read;
    void read(bool load);
    void finishLoad(int generation);
    void readAhead();
    void rebuild();
    std::vector<std::function<QWidget*(QWidget*)>> cardsFrom(std::size_t from);
    QWidget* buildCard(const SalesReturnModel& r);
    bool eventFilter(QObject* watched, QEvent* event) override;

    SalesReturnListHooks hooks_;
    std::vector<SalesReturnModel> returns_;
    std::optional<DateCursor> next_;
    ReturnsTotals totals_;
    bool pageInFlight_ = false;
    bool loading_ = false;
    int generation_ = 0;

    Spinner* spinner_;
    QWidget* content_;
    QLabel* count_;
    QLabel* total_;
    QLineEdit* search_;
    PagedCards* list_;
};

}  // namespace tallyvo
