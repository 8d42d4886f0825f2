// The sales entry and the posting hold a line to one rule: whatever the
// form lets through the posting takes, and what it refuses the posting
// refuses too, so no sale is called saved that the books would turn away.

#include <gtest/gtest.h>

#include <map>

#include "services/posting_checks.h"
#include "services/service_error.h"
#include "utils/sale_draft.h"

namespace tallyvo {
namespace {

ProductModel sugar() {
    ProductModel p;
    p.id = "sugar";
    p.name = "Sugar";
    p.unit = "packet";
    p.salesPrice = 110;
    p.godownStock = 1000;
    p.sellingUnits = {{"sack", 50, 5400}};
    return p;
}

SalesLineItem line(double quantity, double price, const char* unit = "packet", double factor = 1,
                   double discount = 0) {
    SalesLineItem l;
    l.productId = "sugar";
    l.productName = "Sugar";
    l.quantity = quantity;
    l.unitPrice = price;
    l.sellingUnit = unit;
    l.conversionFactor = factor;
    l.baseQuantity = quantity * factor;
    l.discount = discount;
    return l;
}

TEST(SaleLineRule, TheFormAndThePostingAgree) {
    const std::map<std::string, ProductModel> products = {{"sugar", sugar()}};
    const std::vector<SalesLineItem> lines = {
        line(2, 110),          line(2.5, 110),          line(0, 110),           line(1, 0),
        line(0.5, 5400, "sack", 50), line(0.01, 5400, "sack", 50), line(0.02, 5400, "sack", 50),
        line(1, 5400, "sack", 40),   line(2, 110, "packet", 1, 220), line(2, 110, "packet", 1, 221),
        line(0.1 * 3, 1100, "sack", 50), line(3, 110, "crate", 1)};
    int refused = 0;
    for (const auto& l : lines) {
        const std::string form = sale_draft::billRefusal({l}, {sugar()}, UserRole::owner, {});
        SalesModel sale;
        sale.lineItems = {l};
        sale.totalAmount = sale_draft::lineTotal(l);
        sale.creditAmount = sale.totalAmount;
        std::string posting;
        try {
            (void)posting_checks::checkedSale(sale, products);
        } catch (const ServiceError& e) {
            posting = e.what();
        }
        EXPECT_EQ(form.empty(), posting.empty())
            << l.quantity << " " << l.sellingUnit << " at " << l.unitPrice << ": form \"" << form << "\", posting \""
            << posting << "\"";
        refused += posting.empty() ? 0 : 1;
    }
    EXPECT_EQ(refused, 6);  // 2.5 packets, 0, free, half a packet, a factor not its own, too much discount
}

}  // namespace
}  // namespace tallyvo
