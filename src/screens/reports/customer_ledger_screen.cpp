/*
 * Fills the shared account ledger page with customers' accounts. A customer list is read first and
 * kept in customers_; searches run over that kept list, and choosing a customer stores a copy in
 * selected_ and opens the ledger. The ledger's rows then come down one shared pass, pages_, first
 * with the totals and later page by page, while a printed statement makes a pass of its own. Each
 * ledger read hands its serial back with its result, so the base class can tell which request an
 * answer belongs to.
 */
#include "screens/reports/customer_ledger_screen.h"

#include <algorithm>
#include <stdexcept>

#include "components/async_call.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "services/firestore_service.h"
#include "services/session.h"
#include "utils/receivables.h"

namespace tallyvo {

namespace {

// One look per ledger type, in the order of kCustomerLedgerTypes. Sales alone carry the age badge.
std::vector<AccountLedgerScreen::KindLook> customerKinds() {
    std::vector<AccountLedgerScreen::KindLook> out;
    for (CustomerLedgerType t : kCustomerLedgerTypes) {
        AccountLedgerScreen::KindLook look{q(std::string(customerLedgerTypeLabel(t))), {}, {}, false};
        // There is no default case: a type added to the list without a case here would come out
        // with an empty glyph and an invalid colour.
        switch (t) {
        case CustomerLedgerType::openingBalance: look.glyph = QStringLiteral("\u2696"), look.colour = QColor(0x60, 0x7D, 0x8B); break;
        case CustomerLedgerType::sale: look.glyph = QStringLiteral("\U0001F6D2"), look.colour = QColor(kRed), look.ageBadge = true; break;
        case CustomerLedgerType::cashAtSale: look.glyph = QStringLiteral("\u20B9"), look.colour = QColor(kOrange); break;
        case CustomerLedgerType::receipt: look.glyph = QStringLiteral("\u2709"), look.colour = QColor(kGreen); break;
        case CustomerLedgerType::salesReturn: look.glyph = QStringLiteral("\u21A9"), look.colour = QColor(0x51, 0x2D, 0xA8); break;
        }
        out.push_back(look);
    }
    return out;
}

}  // namespace

// The first read is started here and not in the base constructor, where a virtual call would not
// yet reach this class's readParties.
CustomerLedgerScreen::CustomerLedgerScreen(AppContext& ctx, QWidget* parent)
    : AccountLedgerScreen(ctx,
                          {QStringLiteral("Customer Ledger"), QStringLiteral("Customer"), QStringLiteral("customers"),
                           LedgerStatement::Party::customer},
                          customerKinds(), parent) {
    setObjectName(QStringLiteral("customerLedgerScreen"));
    readParties();
}

// The user is looked up before the read starts, and the work captures copies instead of this, so
// members are touched only in the two follow-up functions. A salesman's id narrows the customers
// to his own.
void CustomerLedgerScreen::readParties() {
    FirestoreService* fs = ctx_.firestore;
    const std::optional<UserModel> user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    runAsync(
        this,
        [fs, user] {
            if (!fs) throw std::runtime_error("no database");
            const bool salesman = user && user->role == UserRole::salesman;
            auto list = fs->getCustomers(salesman ? std::optional(user->id) : std::nullopt);
            // Names compare byte by byte, so capitals sort before small letters; customers with
            // equal names keep the order they were read in.
            std::stable_sort(list.begin(), list.end(),
                             [](const CustomerModel& a, const CustomerModel& b) { return a.name < b.name; });
            return list;
        },
        [this](std::vector<CustomerModel> list) {
            customers_ = std::move(list);
            showParties();
        },
        [this](const QString& e) {
            // Without this a failed re-read would leave the earlier customers open to searching
            // and choosing.
            customers_.clear();
            partiesFailed(e);
        },
        AsyncOptions{.busy = false});
}

std::vector<LedgerParty> CustomerLedgerScreen::matchingParties(const std::string& text) const {
    std::vector<LedgerParty> out;
    for (const auto& c : receivables::searchCustomers(customers_, text))
        out.push_back({c.id, c.name, c.phone, {}, c.outstandingBalance});
    return out;
}

// An id that is not in the kept list is ignored, and the ledger stays as it is.
void CustomerLedgerScreen::partyChosen(const std::string& id) {
    const auto it = std::find_if(customers_.begin(), customers_.end(), [&](const CustomerModel& c) { return c.id == id; });
    if (it != customers_.end()) selectCustomer(*it);
}

// The copy goes into selected_ before the ledger opens, since readLedger and readStatement return
// at once without it. Being a copy, it also outlives a re-read of customers_.
void CustomerLedgerScreen::selectCustomer(const CustomerModel& customer) {
    selected_ = customer;
    openLedger({customer.id, customer.name, customer.phone, {}, customer.outstandingBalance}, customer.openingBalance);
}

namespace {
// Rows read at a time, newest first; a statement reads in longer steps.
constexpr int kRowsPage = 80;
// With full steps, 1,200 rows take 3 reads here against 15 at the screen's 80.
constexpr int kStatementStep = 500;
}  // namespace

// The base filter holds the type as a plain value, so the cast holds only while that value equals
// the enum's own. No type chosen means every type passes.
CustomerLedgerFilter CustomerLedgerScreen::customerFilter() const {
    const auto& f = filter();
    return {f.from, f.to, f.type ? std::optional(static_cast<CustomerLedgerType>(*f.type)) : std::nullopt};
}

// Starts a new pass for each opening or filter change; the old pass lives on until a read still
// holding its shared pointer ends.
void CustomerLedgerScreen::readLedger(int serial) {
    if (!selected_) return;
    FirestoreService* fs = ctx_.firestore;
    // The customer's records whoever took them: the ledger closes on the
    // balance every other screen shows.
    pages_ = std::make_shared<CustomerLedgerPages>(*selected_, customerFilter());
    struct First {
        std::vector<LedgerRow> rows;
        bool more = false;
        CustomerLedgerTotals totals;
    };
    runAsync(
        this,
        [fs, pages = pages_, customer = *selected_, filter = customerFilter()] {
            if (!fs) throw std::runtime_error("no database");
            First out;
            // The page is read before done is asked, so that more tells whether anything follows
            // this page.
            out.rows = asLedgerRows(pages->next(*fs, kRowsPage));
            out.more = !pages->done();
            out.totals = customerLedgerTotals(*fs, customer, filter);
            return out;
        },
        [this, serial](First first) {
            firstPageRead(serial, std::move(first.rows), first.more, first.totals.shown, first.totals.entries);
        },
        [this, serial](const QString& e) { ledgerFailed(serial, e); }, AsyncOptions{.busy = false});
}

// Carries on from where the last page stopped, on the same pass object. Without a first read there
// is no pass and nothing happens.
void CustomerLedgerScreen::readMoreRows(int serial) {
    FirestoreService* fs = ctx_.firestore;
    if (!pages_) return;
    struct More {
        std::vector<LedgerRow> rows;
        bool more = false;
    };
    runAsync(
        this,
        [fs, pages = pages_] {
            if (!fs) throw std::runtime_error("no database");
            More out;
            out.rows = asLedgerRows(pages->next(*fs, kRowsPage));
            out.more = !pages->done();
            return out;
        },
        [this, serial](More more) { morePagesRead(serial, std::move(more.rows), more.more); },
        [this, serial](const QString& e) { ledgerFailed(serial, e); }, AsyncOptions{.busy = false});
}

// Uses a separate pass, so printing does not move the position of the rows on screen. The lambda
// is mutable because it fills in the captured statement and returns it.
void CustomerLedgerScreen::readStatement(int serial, LedgerStatement base) {
    if (!selected_) return;
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs, s = std::move(base), customer = *selected_, filter = customerFilter()]() mutable {
            if (!fs) throw std::runtime_error("no database");
            // Read a step at a time straight into the printed lines, oldest
            // first, so the rows are held once.
            CustomerLedgerPages pages(customer, filter);
            std::vector<StatementLine> newestFirst;
            ledger::Totals totals;  // of the printed rows, as the screen's
            while (!pages.done())
                for (auto& r : pages.next(*fs, kStatementStep)) {
                    totals.debit += r.debit;
                    totals.credit += r.credit;
                    newestFirst.push_back({r.date, std::move(r.reference), std::move(r.description), std::move(r.items),
                                           std::move(r.by), r.debit, r.credit, r.balance});
                }
            // Rows arrive newest first and are moved out in reverse: 3, 2, 1 prints as 1, 2, 3.
            s.lines.assign(std::make_move_iterator(newestFirst.rbegin()), std::make_move_iterator(newestFirst.rend()));
            // The opening and closing balances are read for the same customer and filter as the
            // rows, not worked out from the lines.
            const auto balances = customerAccountBalances(*fs, customer, filter);
            s.openingBalance = balances.opening;
            s.closingBalance = balances.closing;
            s.totalDebit = totals.debit;
            s.totalCredit = totals.credit;
            return s;
        },
        [this, serial](const LedgerStatement& s) { printStatement(serial, s); },
        [this](const QString& e) { showError(this, QStringLiteral("Error exporting PDF: ") + e); },
        AsyncOptions{.busy = true});
}

}  // namespace tallyvo

#include "moc_customer_ledger_screen.cpp"
