#pragma once
// The ledger screen of an account kind (customers, suppliers): first the
// parties with their stored balances and a search, then the chosen party's
// rows (utils/account_ledger.h) newest first under a date-range and kind
// filter, a summary card, footer totals and the printed statement
// (services/statement_service.h). A subclass reads its parties and rows
// and names its kinds; everything shown is drawn here.

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "services/statement_service.h"
#include "utils/account_ledger.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tallyvo {

class PagedCards;

// A party as the list shows it.
struct LedgerParty {
    std::string id;
    std::string name;
    std::string phone;
    std::string contact;  // a second line under the phone, when set
    double outstanding = 0.0;
};

// Rows with the kind as its index in the subclass's kind list.
using LedgerRow = ledger::Entry<int>;

template <class Kind>
std::vector<LedgerRow> asLedgerRows(const std::vector<ledger::Entry<Kind>>& rows) {
    std::vector<LedgerRow> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.push_back({r.date, static_cast<int>(r.type), r.reference, r.description, r.debit, r.credit, r.items, r.by,
                       r.balance});
    return out;
}

class AccountLedgerScreen : public PageScaffold {
    Q_OBJECT
public:
    struct KindLook {
        QString label;  // the kind drop-down's entry
        QString glyph;
        QColor colour;
        bool ageBadge = false;  // its rows with a debit show their age
    };
    struct Texts {
        QString title;    // "Customer Ledger"
        QString party;    // "Customer": "Search Customer", objectName "ledgerCustomerCard"
        QString parties;  // "customers": "2 customers", "No customers found"
        LedgerStatement::Party statementParty = LedgerStatement::Party::customer;
    };

    void backToList();
    void refresh();
    void setDateRange(std::optional<DateTime> from, std::optional<DateTime> to);
    void setKindIndex(std::optional<int> kind);
    // One kind of the subclass's enumeration (its values are the indexes).
    template <class Kind>
    void setKind(Kind kind) {
        setKindIndex(static_cast<int>(kind));
    }
    void clearFilters();
    void exportPdf();

    bool hasLedger() const { return selected_.has_value(); }
    const std::vector<LedgerRow>& shownRows() const { return shown_; }
    const ledger::Totals& totals() const { return totals_; }
    // False while rows the balance needs could not be read.
    bool ledgerComplete() const { return warning_.isEmpty(); }

signals:
    void partiesLoaded();
    void ledgerLoaded();

protected:
    AccountLedgerScreen(AppContext& ctx, Texts texts, std::vector<KindLook> kinds, QWidget* parent);

    // Reads the parties off the UI thread, then calls showParties() or
    // partiesFailed().
    virtual void readParties() = 0;
    // The loaded parties whose name or phone matches, in list order.
    virtual std::vector<LedgerParty> matchingParties(const std::string& text) const = 0;
    // A card was tapped: the subclass opens that party's ledger.
    virtual void partyChosen(const std::string& id) = 0;
    // Reads the selected party's rows off the UI thread, then calls
    // ledgerRead() or ledgerFailed() with the serial.
    virtual void readLedger(int serial) = 0;

    // A ledger read from the database a page at a time (newest first):
    // readLedger reads the first page under filter() and calls
    // firstPageRead; readMoreRows reads on and calls morePagesRead;
    // readStatement reads every row the filter passes and calls
    // printStatement. Filters read again rather than narrow rows in memory.
    virtual bool pagedRows() const { return false; }
    virtual void readMoreRows(int /*serial*/) {}
    virtual void readStatement(int /*serial*/, LedgerStatement /*base*/) {}
    const ledger::Filter<int>& filter() const { return filter_; }
    void firstPageRead(int serial, std::vector<LedgerRow> newestFirst, bool more, ledger::Totals totals,
                       std::int64_t entries);
    void morePagesRead(int serial, std::vector<LedgerRow> newestFirst, bool more);
    void printStatement(int serial, const LedgerStatement& statement);

    void showParties();
    void partiesFailed(const QString& error);
    // Shows the party's ledger (empty, busy) and reads its rows.
    void openLedger(const LedgerParty& party, double openingBalance);
    // `warning`, when set, says the balance is incomplete; no statement is
    // printed then.
    void ledgerRead(int serial, std::vector<LedgerRow> oldestFirst, const QString& warning = {});
    void ledgerFailed(int serial, const QString& error);

private:
    void renderParties();
    void applyFilters();
    void renderLedger();
    void appendRows();
    void readAhead();
    void pickDateRange();
    void exportAs(bool detailed);
    void restoreBack();
    QWidget* partyCard(const LedgerParty& p);
    QWidget* ledgerRow(const LedgerRow& e, int index);

    Texts texts_;
    std::vector<KindLook> kinds_;
    std::vector<LedgerParty> shownParties_;
    std::optional<LedgerParty> selected_;
    std::vector<LedgerRow> all_;    // oldest first
    std::vector<LedgerRow> shown_;  // newest first
    ledger::Filter<int> filter_;
    ledger::Totals totals_;
    double opening_ = 0.0;
    QString warning_;
    int loadSerial_ = 0;
    std::size_t rowsShown_ = 0;
    // Paged: how many rows pass the filter, whether more follow the read ones.
    std::int64_t entries_ = 0;
    bool more_ = false;
    bool readingMore_ = false;
    bool wantMore_ = false;  // scrolled to the end while a page was read

    QStackedWidget* stack_;
    QLineEdit* search_;
    QLabel* bannerOutstanding_;
    QLabel* bannerWithDues_;
    QLabel* bannerTotal_;
    QLabel* countLine_;
    PagedCards* partyList_;
    QPushButton* dateButton_;
    QComboBox* kind_;
    QToolButton* clear_;
    QLabel* warningLine_;
    QLabel* openingLabel_;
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
