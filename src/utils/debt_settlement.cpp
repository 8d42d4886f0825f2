#include "utils/debt_settlement.h"

#include <algorithm>

namespace tallyvo::settlement {

void settle(std::vector<Debt>& debts, std::vector<Payment> payments) {
    std::stable_sort(debts.begin(), debts.end(), [](const Debt& a, const Debt& b) {
        if ((a.sale == nullptr) != (b.sale == nullptr)) return a.sale == nullptr;
        return a.date < b.date;
    });
    std::stable_sort(payments.begin(), payments.end(),
                     [](const Payment& a, const Payment& b) { return a.date < b.date; });
    struct Part {
        double left;
        bool money;
    };
    const auto pay = [](Debt& d, Part& p) {
        const double part = std::min(d.owed, p.left);
        if (!(part > 0)) return;
        d.owed -= part;
        p.left -= part;
        if (p.money) d.received += part;
    };
    // What the named sales leave over pays the oldest debts, in the order paid.
    std::vector<Part> unnamed;
    for (const Payment& st : payments) {
        Part p{st.amount, st.money};
        for (const std::string& id : st.named)
            for (Debt& d : debts)
                if (d.sale && d.sale->id == id) pay(d, p);
        if (p.left > 0) unnamed.push_back(p);
    }
    auto next = unnamed.begin();
    for (Debt& d : debts)
        while (d.owed > 0 && next != unnamed.end()) {
            pay(d, *next);
            if (!(next->left > 0)) ++next;
        }
}

std::unordered_map<std::string, SaleAccount> settleCustomer(const std::string& customerId,
                                                            const std::optional<CustomerModel>& customer,
                                                            const std::vector<SalesModel>& sales,
                                                            const std::vector<ReceiptModel>& receipts,
                                                            const std::vector<SalesReturnModel>& returns) {
    std::vector<Debt> debts;
    std::vector<Payment> payments;
    for (const auto& s : sales)
        if (s.customerId == customerId &&
            (s.paymentStatus == PaymentStatus::credit || s.paymentStatus == PaymentStatus::partial) &&
            s.creditAmount > 0)
            debts.push_back({&s, s.saleDate, s.creditAmount});
    if (customer) {
        if (customer->openingBalance > 0) debts.push_back({nullptr, customer->createdAt, customer->openingBalance});
        if (customer->openingBalance < 0)
            payments.push_back({customer->createdAt, -customer->openingBalance, {}, false});
    }
    for (const auto& r : receipts)
        if (r.customerId == customerId && r.amount > 0) payments.push_back({r.receiptDate, r.amount, r.linkedSaleIds});
    for (const auto& r : returns)
        if (r.customerId == customerId && r.refundMethod == "adjust_balance" && r.totalReturnAmount > 0)
            payments.push_back({r.returnDate, r.totalReturnAmount, {r.originalSaleId}, false});
    settle(debts, std::move(payments));
    std::unordered_map<std::string, SaleAccount> out;
    for (const Debt& d : debts)
        if (d.sale) out[d.sale->id] = {d.owed, d.received};
    return out;
}

}  // namespace tallyvo::settlement
