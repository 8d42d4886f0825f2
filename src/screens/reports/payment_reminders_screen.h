#pragma once
// The customers who owe on credit sales, with what they owe (summed by the
// database, a page of cards at a time, each page's invoices read as it is
// shown), how old the oldest bill is and when they were last reminded; WhatsApp reminders to one
// customer or to a selection one after another, stamped in the preferences;
// and the owner's daily desktop reminder. The figures are
// utils/receivables.h.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "utils/receivables.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tallyvo {

class PagedCards;

class PaymentRemindersScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit PaymentRemindersScreen(AppContext& ctx, QWidget* parent = nullptr);

    void loadData();
    void sendBulkReminders();
    void scheduleOwnerReminder();
    void cancelOwnerReminder();
    // The pause between two reminders of a bulk run (2 s).
    void setBulkPause(int ms) { bulkPauseMs_ = ms; }
    const std::vector<receivables::ReminderCustomer>& rows() const { return rows_; }

signals:
    void loaded();
    void bulkFinished();

private:
    std::vector<receivables::ReminderCustomer> filtered() const;
    void render();
    void updateSelection();
    void toggle(const std::string& customerId);
    bool sendReminder(const receivables::ReminderCustomer& row, bool showUnsent = true);
    void markReminded(const std::string& customerId);
    void runBulk(std::vector<receivables::ReminderCustomer> targets, std::size_t next, int opened);
    QWidget* customerCard(const receivables::ReminderCustomer& row);
    // Reads the invoices of these customers' rows that lack them, then runs `then`.
    void readInvoices(std::vector<std::string> customerIds, std::function<void()> then);
    void readShownInvoices();

    std::vector<receivables::ReminderCustomer> rows_;
    receivables::ReminderFigures figures_;
    std::set<std::string> selected_;
    bool selectAll_ = false;
    bool bulkRunning_ = false;
    int bulkPauseMs_ = 2000;

    QStackedWidget* stack_;
    QLabel* statTotal_;
    QLabel* statOverdue_;
    QLabel* statNever_;
    QLabel* statDue_;
    QLineEdit* search_;
    QComboBox* filter_;
    QCheckBox* selectAllBox_;
    QLabel* selectCount_;
    QPushButton* clearSelection_;
    PagedCards* list_;
    std::vector<std::string> unread_;  // shown cards whose invoices are still to read
    QLabel* emptyDetail_;
    QPushButton* bulk_;
};

}  // namespace tallyvo
