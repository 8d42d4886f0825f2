/*
 * Finds the sales a picker lists for typed text, and the returns stored against one sale. For
 * typed text, findSales gathers candidates first from the newest page, matched in memory, and then
 * from a batch of index queries by invoice prefix and by customer. Both sources pass through one
 * lambda that drops repeats and other businesses' sales, and the merged list is sorted and cut to
 * the limit at the end. With no text the newest page is returned as read.
 */
#include "services/sale_search.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <unordered_set>

#include "models/record_json.h"
#include "services/business_scope.h"
#include "services/sales_by_page.h"

namespace tallyvo {

namespace {

// The newest sales searched as typed, as the picker did over every sale: a
// few pages of the list, however old the firm.
constexpr int kNewestSearched = 300;

std::string lowerAscii(std::string s) {
    // The cast matters: tolower is undefined for the negative values that UTF-8 bytes, as in
    // Nepali names, take where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upperAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The caller must lower the second argument itself; only the text is lowered here, so a search
// with capitals would not match.
bool holds(const std::string& text, const std::string& lowered) {
    return lowerAscii(text).find(lowered) != std::string::npos;
}

bool allDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Invoice numbers beginning with each prefix, by the invoice number's index.
std::vector<std::string> invoicePrefixes(const std::string& text) {
    const std::string up = upperAscii(text);
    std::vector<std::string> out{up};
    // Bare digits are also tried as a full number: 42 gives 42, INV-42 and INV-0042, while 12345
    // gives 12345 and INV-12345.
    if (allDigits(up)) {
        out.push_back("INV-" + up);
        if (up.size() < 4) out.push_back("INV-" + std::string(4 - up.size(), '0') + up);
    }
    return out;
}

}  // namespace

std::vector<SalesModel> findSales(const FirestoreService& fs, const std::string& typed,
                                  const std::vector<CustomerModel>& customers, int limit) {
    if (limit < 1) throw std::invalid_argument("a search shows at least one sale");
    const SalesPage newest = getSalesPage(fs, SalesQuery{}, std::nullopt, std::nullopt,
                                          typed.empty() ? limit : std::max(limit, kNewestSearched));
    if (typed.empty()) return newest.sales;
    const std::string lowered = lowerAscii(typed);

    std::vector<SalesModel> found;
    std::unordered_set<std::string> seen;
    const auto take = [&](SalesModel s) {
        // insert fails for an id already taken, so a sale found both in the newest page and by
        // index is listed once.
        if (s.businessId != fs._currentBusinessId() || !seen.insert(s.id).second) return;
        found.push_back(std::move(s));
    };
    for (const SalesModel& s : newest.sales)
        if (holds(s.invoiceNumber, lowered) || holds(s.customerName, lowered) || holds(s.customerNameNepali, lowered))
            take(s);

    // Older ones by index, all asked in one trip.
    std::vector<Query> asked;
    // Each range runs from the prefix to the prefix followed by U+FFFF, so INV-42 takes in
    // INV-4207 but not INV-43.
    for (const std::string& prefix : invoicePrefixes(typed))
        asked.push_back(businessScoped(fs, "sales")
                            .where("invoiceNumber", ">=", prefix)
                            .where("invoiceNumber", "<=", prefix + "\xef\xbf\xbf")
                            .orderBy("invoiceNumber", Direction::Descending)
                            .limit(limit));
    std::vector<const CustomerModel*> named;
    for (const CustomerModel& c : customers) {
        if (named.size() >= static_cast<std::size_t>(kSearchedCustomers)) break;
        if (!c.id.empty() && (holds(c.name, lowered) || holds(c.nameNepali, lowered))) named.push_back(&c);
    }
    // A share of the list each (the whole list for one customer).
    const int each = named.empty() ? limit : std::max(10, limit / static_cast<int>(named.size()));
    // With a limit of 100, 4 named customers are asked for 25 sales each; 30 would get 3 each and
    // are raised to 10.
    for (const CustomerModel* c : named) {
        SalesQuery ofCustomer;
        ofCustomer.customerId = c->id;
        asked.push_back(salesListFilter(fs, ofCustomer, std::nullopt).orderBy("saleDate", Direction::Descending).limit(each));
    }
    for (auto& snap : fs.database().readTogether({}, asked).queries)
        for (const DocumentSnapshot& d : snap.docs()) take(recordOf<SalesModel>(d));

    // Sales arrive by source, not by date, so cutting before this sort could drop newer ones found
    // late. Equal dates keep the order they were found in.
    std::stable_sort(found.begin(), found.end(),
                     [](const SalesModel& a, const SalesModel& b) { return a.saleDate > b.saleDate; });
    if (found.size() > static_cast<std::size_t>(limit)) found.resize(static_cast<std::size_t>(limit));
    return found;
}

std::vector<SalesReturnModel> returnsOfSale(const FirestoreService& fs, const std::string& saleId) {
    // The index the return posting reads them by; another business's are
    // left out (over the shared server they read as missing).
    std::vector<SalesReturnModel> out;
    const QuerySnapshot snap = fs.database().collection("sales_returns").where("originalSaleId", "==", saleId).get();
    for (const DocumentSnapshot& d : snap.docs()) {
        SalesReturnModel r = recordOf<SalesReturnModel>(d);
        if (r.businessId == fs._currentBusinessId()) out.push_back(std::move(r));
    }
    return out;
}

}  // namespace tallyvo
