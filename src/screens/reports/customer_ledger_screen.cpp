#include "screens/reports/customer_ledger_screen.h"

#include <algorithm>
#include <stdexcept>

#include "components/async_call.h"
#include "components/qt_text.h"
#include "core/app_context.h"
#include "services/firestore_service.h"
#include "services/session.h"
#include "utils/receivables.h"

namespace tallyvo {

namespace {

std::vector<AccountLedgerScreen::KindLook> customerKinds() {
    std::vector<AccountLedgerScreen::KindLook> out;
    for (CustomerLedgerType t : kCustomerLedgerTypes) {
        AccountLedgerScreen::KindLook look{q(std::string(customerLedgerTypeLabel(t))), {}, {}, false};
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

CustomerLedgerScreen::CustomerLedgerScreen(AppContext& ctx, QWidget* parent)
    : AccountLedgerScreen(ctx,
                          {QStringLiteral("Customer Ledger"), QStringLiteral("Customer"), QStringLiteral("customers"),
                           LedgerStatement::Party::customer},
                          customerKinds(), parent) {
    setObjectName(QStringLiteral("customerLedgerScreen"));
    readParties();
}

void CustomerLedgerScreen::readParties() {
    FirestoreService* fs = ctx_.firestore;
    const std::optional<UserModel> user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    runAsync(
        this,
        [fs, user] {
            if (!fs) throw std::runtime_error("no database");
            const bool salesman = user && user->role == UserRole::salesman;
            auto list = fs->getCustomers(salesman ? std::optional(user->id) : std::nullopt);
            std::stable_sort(list.begin(), list.end(),
                             [](const CustomerModel& a, const CustomerModel& b) { return a.name < b.name; });
            return list;
        },
        [this](std::vector<CustomerModel> list) {
            customers_ = std::move(list);
            showParties();
        },
        [this](const QString& e) {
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

void CustomerLedgerScreen::partyChosen(const std::string& id) {
    const auto it = std::find_if(customers_.begin(), customers_.end(), [&](const CustomerModel& c) { return c.id == id; });
    if (it != customers_.end()) selectCustomer(*it);
}

void CustomerLedgerScreen::selectCustomer(const CustomerModel& customer) {
    selected_ = customer;
    openLedger({customer.id, customer.name, customer.phone, {}, customer.outstandingBalance}, customer.openingBalance);
}

void CustomerLedgerScreen::readLedger(int serial) {
    if (!selected_) return;
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs, customer = *selected_] {
            if (!fs) throw std::runtime_error("no database");
            // The customer's records whoever took them: the ledger closes on
            // the balance every other screen shows.
            SalesQuery sq;
            sq.customerId = customer.id;
            auto sales = fs->getSales(sq);
            ReceiptQuery rq;
            rq.customerId = customer.id;
            auto receipts = fs->getReceipts(rq);
            auto returns = fs->getSalesReturns(customer.id);
            return asLedgerRows(buildCustomerLedger(customer, sales, receipts, returns));
        },
        [this, serial](std::vector<LedgerRow> rows) { ledgerRead(serial, std::move(rows)); },
        [this, serial](const QString& e) { ledgerFailed(serial, e); }, AsyncOptions{.busy = false});
}

}  // namespace tallyvo

#include "moc_customer_ledger_screen.cpp"
