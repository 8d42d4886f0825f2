#pragma once
// The owner's feed of money movements: every sale, purchase, receipt and
// expense of the business, newest first, with chips by kind, a count and a
// total. A tab body (no app bar of its own); its cards only show. The feed
// is read a page at a time (a chip reads its own kind's pages); the counts
// and totals are the database's.

#include <QWidget>

#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "screens/sales/recent_transactions_rules.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tallyvo {

struct AppContext;
class PagedCards;

class RecentTransactionsView : public QWidget {
    Q_OBJECT
public:
    explicit RecentTransactionsView(AppContext& ctx, QWidget* parent = nullptr);

    void loadTransactions();
    // Shows the chip's kind from its first page (read again).
    void selectFilter(const std::string& filter);
    // The entries of the chip read so far, newest first.
    const std::vector<feed::TransactionItem>& shownEntries() const { return shown_; }
    // More entries than those read remain.
    bool hasMore() const;

signals:
    // The chip's first page is shown (the counts and totals may follow).
    void firstPageShown();
    // A load (first page and totals) or a chip's first page ended (shown or failed).
    void loadFinished();
    // A later page was added.
    void pageAdded();

private:
    struct First;
    void readFirst();
    void readTotals();
    void finishIfDone();
    void showFirst(First first);
    void readAhead();
    void updateFigures();
    std::vector<std::function<QWidget*(QWidget*)>> cardsFrom(std::size_t from);
    QWidget* buildCard(const feed::TransactionItem& t);

    AppContext& ctx_;
    FeedTotals totals_;
    std::shared_ptr<FeedPages> pages_;
    std::vector<feed::TransactionItem> shown_;
    std::string filter_ = "All";
    int generation_ = 0;
    bool pageInFlight_ = false;
    bool totalsKnown_ = false;
    int totalsGeneration_ = 0;
    bool pageDone_ = false;
    bool totalsDone_ = false;

    QStackedWidget* stack_;
    std::vector<QPushButton*> chips_;
    QLabel* count_;
    QLabel* total_;
    PagedCards* list_;
};

}  // namespace tallyvo
