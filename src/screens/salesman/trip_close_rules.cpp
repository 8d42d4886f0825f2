/*
 * Functions that turn the page's texts, the van's stock and the unsynced records into amounts,
 * refusals and lists; nothing here keeps state or touches a widget. Expense, damage and deposit
 * fields each have a check that gives the refusal and a separate reader that gives the value, so
 * each pair has to apply the same field rule. returnGoods builds two parallel lists that
 * damageChoices later walks by index. deviceOnlyOf counts the records that stand in the way of a
 * close, and refusalText puts those counts into words.
 */
#include "screens/salesman/trip_close_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <set>

#include "models/enums.h"
#include "utils/formats.h"
#include "utils/messages.h"
#include "utils/nepali_date_helper.h"

namespace tallyvo::trip_close {

double depositedAmount(std::string_view text) { return fmt::readNumberOr(text, 0.0); }

std::optional<std::string> depositError(std::string_view text) {
    auto read = fmt::readField(text, {"Cash Deposited", false, false, true, std::nullopt});
    if (!read.ok()) return std::move(read.error);
    return std::nullopt;
}

std::string expenseAmountError(std::string_view amountText) {
    return fmt::readField(amountText, fmt::kPaidAmount).error;
}

std::string damageQuantityError(std::string_view quantityText) {
    return fmt::readField(quantityText, {"Quantity", true, false, false, std::nullopt}).error;
}

// The floor comes before the rounding: 1000 expected less 200 of expenses gives "800", while
// expenses of 1200 give "0" and not a negative hint.
std::string depositHint(double expectedCash, double expenses) {
    return fmt::fixed(std::max(0.0, expectedCash - expenses), 0);
}

double cashShortage(double expectedCash, double deposited, double expenses) {
    return expectedCash - deposited - expenses;
}

// A shortage of 0.50 still reads Balanced and 0.51 reads Shortage. Surplus cash is Balanced too:
// -20 shows as 20, because fabs drops the sign.
ShortageBox shortageBox(double shortage) {
    ShortageBox b;
    b.shortage = shortage > 0.5;
    b.word = b.shortage ? "Shortage" : "Balanced";
    b.amount = pageMoney(std::fabs(shortage));
    return b;
}

ShortageLine dialogShortageLine(double shortage) {
    return {shortage > 0.0, "Shortage: " + dialogMoney(shortage)};
}

std::string pageMoney(double value) { return fmt::money(value); }

std::string dialogMoney(double value) { return fmt::money(value); }

std::string tripStartText(const DateTime& start) {
    // Hours 0 and 12 both leave 0 here and become 12, told apart by AM and PM below; 13 becomes 01
    // PM.
    int hour = start.hour() % 12;
    if (hour == 0) hour = 12;
    const auto two = [](int v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
    return fmt::ddMMMyyyy(start) + ", " + two(hour) + ":" + two(start.minute()) + (start.hour() < 12 ? " AM" : " PM") +
           " (" + NepaliDateHelper::formatBSOnly(start) + ")";
}

std::optional<TripExpense> expenseFromDialog(const std::string& category, std::string_view amountText,
                                             const std::string& note, const DateTime& now, std::string id) {
    // Reads with the same rule as expenseAmountError. If the two differed, the dialog could find
    // no refusal to show and still get nullopt.
    const auto read = fmt::readField(amountText, fmt::kPaidAmount);
    if (!read.ok()) return std::nullopt;
    const double amount = read.value;
    TripExpense e;
    e.id = std::move(id);
    e.category = category;
    e.amount = amount;
    if (!note.empty()) e.note = note;
    e.timestamp = now;
    return e;
}

std::optional<TripDamage> damageFromDialog(const std::optional<ProductModel>& product, std::string_view quantityText,
                                           const std::string& reason) {
    if (!product) return std::nullopt;
    const auto read = fmt::readField(quantityText, {"Quantity", true, false, false, std::nullopt});
    // The bound keeps the cast below defined, since a double beyond the range of int64 has no
    // defined conversion. Up to 1e15 a double also holds every whole number exactly.
    if (!read.ok() || read.value > 1e15) return std::nullopt;
    const auto quantity = static_cast<std::int64_t>(read.value);
    TripDamage d;
    d.productId = product->id;
    d.productName = product->name;
    d.quantity = quantity;
    d.unitPrice = product->salesPrice;
    d.reason = reason;
    return d;
}

std::int64_t ReturnGoods::totalItems() const {
    std::int64_t sum = 0;
    for (const auto& l : lines) sum += l.quantity;
    return sum;
}

std::string ReturnGoods::totalText() const {
    return std::to_string(lines.size()) + " products \u2022 " + std::to_string(totalItems()) + " items";
}

ReturnGoods returnGoods(const std::map<std::string, std::int64_t>& vanStock, const ProductLookup& lookup) {
    ReturnGoods g;
    // One pass fills both lists, so lines[i] and items[i] are the same product; anything added to
    // one must be added to the other. Stock of 0 or less is left out of both. A product the lookup
    // does not give, or an empty lookup, still goes back, with its id standing in for the name.
    for (const auto& [id, quantity] : vanStock) {
        if (quantity < 1) continue;
        const std::optional<ProductModel> p = lookup ? lookup(id) : std::nullopt;
        const std::string shown = !p ? id : (!p->nameNepali.empty() ? p->nameNepali : p->name);
        g.lines.push_back({id, shown, quantity});
        g.items.push_back({id, p ? p->name : id, p ? p->nameNepali : std::string(), quantity});
    }
    return g;
}

std::vector<DamageChoice> damageChoices(const ReturnGoods& goods, const std::vector<TripDamage>& listed,
                                        std::string_view search) {
    std::map<std::string, std::int64_t> taken;
    // The same product may be listed several times, so its damages are summed: 10 in the van with
    // damages of 3 and 4 leaves 3 to offer.
    for (const auto& d : listed) taken[d.productId] += d.quantity;
    const std::string wanted = read::asciiLower(messages::trimmed(std::string(search)));
    std::vector<DamageChoice> out;
    for (std::size_t i = 0; i < goods.lines.size() && i < goods.items.size(); ++i) {
        const ReturnLine& line = goods.lines[i];
        const VanTransactionItem& item = goods.items[i];
        const std::int64_t left = line.quantity - taken[line.productId];
        if (left < 1) continue;
        // An empty search keeps all products. Otherwise one match among the name, the Nepali name
        // and the shown name is enough; the shown name is the id when the product is unknown.
        if (!wanted.empty() && read::asciiLower(item.productName).find(wanted) == std::string::npos &&
            read::asciiLower(item.productNameNepali).find(wanted) == std::string::npos &&
            read::asciiLower(line.shownName).find(wanted) == std::string::npos)
            continue;
        out.push_back({line.productId, item.productName, line.shownName, left});
    }
    return out;
}

std::string damageQuantityError(std::string_view quantityText, std::int64_t left) {
    std::string error = damageQuantityError(quantityText);
    // The field rule comes first, so the limit is compared only for text that reads as a valid
    // quantity. With 10 left, "10" passes and "11" is refused.
    if (error.empty() && fmt::readNumberOr(quantityText, 0) > static_cast<double>(left))
        error = "Quantity must be at most " + std::to_string(left) + ", what the van holds";
    return error;
}

DeviceOnly deviceOnlyOf(const TripModel& trip, const std::vector<SalesModel>& unsyncedSales,
                        const std::vector<ReceiptModel>& unsyncedReceipts) {
    const auto concerns = [&trip](const std::vector<std::string>& listed, const std::string& id,
                                  const std::string& salesmanId, const std::string& businessId) {
        // A record the trip lists counts whoever's it is. An unlisted one needs the trip's
        // salesman, and an empty business on either side counts as a match, so it is counted
        // rather than missed.
        if (std::find(listed.begin(), listed.end(), id) != listed.end()) return true;
        return salesmanId == trip.salesmanId &&
               (businessId.empty() || trip.businessId.empty() || businessId == trip.businessId);
    };
    DeviceOnly out;
    for (const auto& s : unsyncedSales)
        if (concerns(trip.saleIds, s.id, s.salesmanId, s.businessId)) ++out.sales;
    for (const auto& r : unsyncedReceipts)
        if (concerns(trip.receiptIds, r.id, r.salesmanId, r.businessId)) ++out.receipts;
    return out;
}

// Reads properly only when any() holds, as two zero counts would leave the sentence without a
// subject. The verb follows the sum: one sale alone takes "is", one sale and one receipt take
// "are".
std::string DeviceOnly::refusalText() const {
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string what;
    if (sales > 0) what = count(sales, "sale", "sales");
    if (receipts > 0) what += (what.empty() ? "" : " and ") + count(receipts, "receipt", "receipts");
    return what + (sales + receipts == 1 ? " is" : " are") + " not synced yet. Sync them before closing the trip.";
}

}  // namespace tallyvo::trip_close
