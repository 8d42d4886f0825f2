#pragma once
// The owner's feed of money movements: every sale, purchase, receipt and
// expense of the business, newest first, with chips by kind, a count and a
// total. A tab body (no app bar of its own); its cards only show.

#include <QWidget>

#include <string>
#include <vector>

#include "screens/sales/recent_transactions_rules.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tallyvo {

struct AppContext;
class CardList;

class RecentTransactionsView : public QWidget {
    Q_OBJECT
public:
    explicit RecentTransactionsView(AppContext& ctx, QWidget* parent = nullptr);

    void loadTransactions();
    void selectFilter(const std::string& filter);
    const std::vector<feed::TransactionItem>& shownEntries() const { return shown_; }

signals:
    void loadFinished();

private:
    void rebuild();
    QWidget* buildCard(const feed::TransactionItem& t);

    AppContext& ctx_;
    std::vector<feed::TransactionItem> transactions_;
    std::vector<feed::TransactionItem> shown_;
    std::string filter_ = "All";

    QStackedWidget* stack_;
    std::vector<QPushButton*> chips_;
    QLabel* count_;
    QLabel* total_;
    CardList* list_;
};

}  // namespace tallyvo
