/*
 * Spreads payments over debts by two routes: settle() replays a whole history, while addDebt() and
 * pay() move a stored RunningAccount by one record at a time. settleCustomerAccount() gathers one
 * customer's records into Debt and Payment lists, runs settle() and keys the outcome by sale id.
 * Both routes move the smaller of owed and left at each step and drop remainders under kPaisa, so
 * a change to the order or the cutoff in one needs the same change in the other. statusWithOwed()
 * turns an owed figure into a status and statusLabel() words it.
 */
#include "utils/debt_settlement.h"

#include <algorithm>

namespace tallyvo::settlement {

namespace {

// Below half a paisa a debt is paid and a payment spent.
constexpr double kPaisa = 0.005;

struct Part {
    double left;
    bool money;
};

// Moving the smaller amount keeps both sides from going below 0. Paying 99.997 on 100 leaves
// 0.003, which becomes 0, yet received grows by 99.997 only.
void payPart(Debt& d, Part& p) {
    const double part = std::min(d.owed, p.left);
    if (!(part > 0)) return;
    d.owed -= part;
    p.left -= part;
    if (d.owed < kPaisa) d.owed = 0;
    if (p.left < kPaisa) p.left = 0;
    if (p.money) d.received += part;
}

// The running account's counterpart of payPart(): the result is the amount moved, without any
// remainder dropped to 0.
double payOwed(double& owed, double& left) {
    const double part = std::min(owed, left);
    if (!(part > 0)) return 0;
    owed -= part;
    left -= part;
    if (owed < kPaisa) owed = 0;
    if (left < kPaisa) left = 0;
    return part;
}

}  // namespace

double settle(std::vector<Debt>& debts, std::vector<Payment> payments) {
    // Sorts the caller's vector in place. Being stable, it leaves debts of the same date in the
    // order given.
    std::stable_sort(debts.begin(), debts.end(), [](const Debt& a, const Debt& b) {
        if ((a.sale == nullptr) != (b.sale == nullptr)) return a.sale == nullptr;
        return a.date < b.date;
    });
    std::stable_sort(payments.begin(), payments.end(),
                     [](const Payment& a, const Payment& b) { return a.date < b.date; });
    std::vector<Part> credit;  // left over, in the order paid in
    std::size_t opened = 0;
    std::size_t oldest = 0;  // no debt before it owes anything
    // Credit remains only when every opened debt is paid, since a payment passes over all of them
    // first. A newly opened debt can therefore take it without jumping ahead of an older one.
    const auto open = [&](Debt& d) {
        for (Part& p : credit) {
            if (!(d.owed > 0)) break;
            payPart(d, p);
        }
        std::erase_if(credit, [](const Part& p) { return !(p.left > 0); });
    };
    for (const Payment& payment : payments) {
        // Debts dated the same as the payment open before it, so a receipt can pay a sale of its
        // own date. The opening balance opens whatever its date.
        while (opened < debts.size() && (debts[opened].sale == nullptr || !(payment.date < debts[opened].date)))
            open(debts[opened++]);
        Part p{payment.amount, payment.money};
        // A named sale that has not opened yet is passed over; the amount goes to older debts or
        // waits as credit.
        for (const std::string& id : payment.named)
            for (std::size_t i = 0; i < opened && p.left > 0; ++i)
                if (debts[i].sale && debts[i].sale->id == id) payPart(debts[i], p);
        while (oldest < opened && !(debts[oldest].owed > 0)) ++oldest;
        for (std::size_t i = oldest; i < opened && p.left > 0; ++i) payPart(debts[i], p);
        if (p.left > 0) credit.push_back(p);
    }
    while (opened < debts.size()) open(debts[opened++]);
    double left = 0;
    for (const Part& p : credit) left += p.left;
    return left;
}

// Its status follows its settling, so the credit at the sale decides.
bool isCreditSale(const SalesModel& sale) { return sale.creditAmount > 0; }

CustomerSettlement settleCustomerAccount(const std::string& customerId, const std::optional<CustomerModel>& customer,
                                         const std::vector<SalesModel>& sales,
                                         const std::vector<ReceiptModel>& receipts,
                                         const std::vector<SalesReturnModel>& returns) {
    // These debts point into `sales`, which must stay unchanged until the results are copied out
    // below.
    std::vector<Debt> debts;
    std::vector<Payment> payments;
    for (const auto& s : sales)
        if (s.customerId == customerId && isCreditSale(s)) debts.push_back({&s, s.saleDate, s.creditAmount});
    if (customer) {
        // createdAt does not place this debt: the null sale puts it first.
        if (customer->openingBalance > 0) debts.push_back({nullptr, customer->createdAt, customer->openingBalance});
        // A balance of -500 becomes a payment of 500 that names no sale and never counts as
        // received.
        if (customer->openingBalance < 0)
            payments.push_back({DateTime(), -customer->openingBalance, {}, false});
    }
    for (const auto& r : receipts)
        if (r.customerId == customerId && r.amount > 0) payments.push_back({r.receiptDate, r.amount, r.linkedSaleIds});
    for (const auto& r : returns)
        if (r.customerId == customerId && r.refundMethod == "adjust_balance" && r.totalReturnAmount > 0)
            payments.push_back({r.returnDate, r.totalReturnAmount, {r.originalSaleId}, false});
    CustomerSettlement out;
    out.creditLeft = settle(debts, std::move(payments));
    // settle() has reordered the debts, so each result is matched through its sale pointer, not
    // its position.
    for (const Debt& d : debts) {
        if (d.sale)
            out.sales[d.sale->id] = {d.owed, d.received};
        else
            out.openingOwed += d.owed;
    }
    return out;
}

std::unordered_map<std::string, SaleAccount> settleCustomer(const std::string& customerId,
                                                            const std::optional<CustomerModel>& customer,
                                                            const std::vector<SalesModel>& sales,
                                                            const std::vector<ReceiptModel>& receipts,
                                                            const std::vector<SalesReturnModel>& returns) {
    return settleCustomerAccount(customerId, customer, sales, receipts, returns).sales;
}

// Credit is taken before the debt is stored, so a sale it covers whole never enters `open`.
double addDebt(RunningAccount& account, const std::string& saleId, const DateTime& date, double owed) {
    OpenDebt d{saleId, date, owed};
    const double paid = payOwed(d.owed, account.creditLeft);
    if (d.owed > 0) {
        // Kept in the order settle() opens debts: the opening balance, then by date.
        auto at = std::upper_bound(account.open.begin(), account.open.end(), d, [](const OpenDebt& a, const OpenDebt& b) {
            // The search needs `open` already in this order, and places a new debt after those of
            // equal date.
            if (a.saleId.empty() != b.saleId.empty()) return a.saleId.empty();
            return a.date < b.date;
        });
        account.open.insert(at, std::move(d));
    }
    return paid;
}

// With A owing 100 and B owing 50, oldest first, 120 naming B pays B 50, then A 70. A stays open
// at 30 and no credit is added.
std::vector<Move> pay(RunningAccount& account, double amount, const std::vector<std::string>& named) {
    std::vector<Move> moves;
    double left = amount;
    const auto payDebt = [&](OpenDebt& d) {
        const double part = payOwed(d.owed, left);
        if (part > 0) moves.push_back({d.saleId, part});
    };
    for (const std::string& id : named)
        for (OpenDebt& d : account.open)
            if (left > 0 && !d.saleId.empty() && d.saleId == id) payDebt(d);
    for (OpenDebt& d : account.open)
        if (left > 0) payDebt(d);
    // Erased only after both loops, as removing entries inside them would disturb the walk.
    std::erase_if(account.open, [](const OpenDebt& d) { return !(d.owed > 0); });
    account.creditLeft += left;
    return moves;
}

// For a total of 1000 with 200 returned, 800 owed gives 0 paid, so credit; 500 owed gives 300
// paid, so partial.
PaymentStatus statusWithOwed(const SalesModel& sale, double owed) {
    if (!(owed >= kPaisa)) return PaymentStatus::paid;
    // Partial only when money paid some of it: what returns took back is
    // not money received.
    if (sale.totalAmount - sale.returnedAmount - owed >= kPaisa) return PaymentStatus::partial;
    return PaymentStatus::credit;
}

std::string statusLabel(const SalesModel& sale) {
    switch (sale.paymentStatus) {
        case PaymentStatus::paid:
            // Without the check on the total, a paid sale of 0 with no returns would read as
            // returned.
            return sale.totalAmount > 0 && sale.returnedAmount >= sale.totalAmount - kPaisa ? "RETURNED" : "PAID";
        case PaymentStatus::partial: return "PARTIAL";
        case PaymentStatus::credit: break;
    }
    return "CREDIT";
}

}  // namespace tallyvo::settlement
