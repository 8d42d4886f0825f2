#pragma once
// What the trip closing page works out without widgets (the trip's figures
// are utils/trip_totals.h, which closing the trip stores too): the expected
// cash and the shortage with its two thresholds, the deposit field's check and hint,
// the expense and damage dialogs' checks, and the goods to hand back.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/date_time.h"
#include "models/product_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/trip_model.h"
#include "models/van_transaction_model.h"
#include "utils/trip_totals.h"

namespace tallyvo::trip_close {

// The deposit field's text as a number; 0 when empty or unreadable.
double depositedAmount(std::string_view text);
// The deposit field's refusal, naming it: "Cash Deposited is required",
// "... must be a number", "... cannot be negative" (the close refuses it).
std::optional<std::string> depositError(std::string_view text);
// The field's hint: what is to be handed over, the expected cash less the
// expenses paid from it, in whole rupees ("235" for 234.56; never below 0).
std::string depositHint(double expectedCash, double expenses = 0.0);

// Expected cash less the deposit and the expenses: positive when money is
// missing.
double cashShortage(double expectedCash, double deposited, double expenses);

// The page's box: "Shortage" (red) above half a rupee, else "Balanced"
// (green), with the unsigned amount.
struct ShortageBox {
    bool shortage = false;
    std::string word;
    std::string amount;
};
ShortageBox shortageBox(double shortage);
// The dialog's line keeps the sign and turns red above zero.
struct ShortageLine {
    bool red = false;
    std::string text;  // "Shortage: -Rs.12.00"
};
ShortageLine dialogShortageLine(double shortage);

// "Rs.1,234.50": the page's cards.
std::string pageMoney(double value);
// "Rs.1,234.50": the dialog's lines.
std::string dialogMoney(double value);
// "05 Mar 2025, 08:05 AM (2081 Falgun 21)".
std::string tripStartText(const DateTime& start);

// The expense dialog's categories and the damage dialog's reasons, in their
// order: stored value and shown text.
struct Choice {
    const char* value;
    const char* label;
};
inline constexpr Choice kExpenseCategories[] = {
    {"fuel", "Fuel"}, {"food", "Food"}, {"transport", "Transport"}, {"other", "Other"}};
inline constexpr Choice kDamageReasons[] = {
    {"broke", "Broke"}, {"expired", "Expired"}, {"lost", "Lost"}, {"spoiled", "Spoiled"}};

// The expense dialog's amount refusal ("Amount must be a number", ...), or "".
std::string expenseAmountError(std::string_view amountText);
// The damage dialog's quantity refusal ("Quantity must be a whole number", ...), or "".
std::string damageQuantityError(std::string_view quantityText);
// The expense to add, or nullopt when the amount is refused (the dialog
// then stays open and shows why). An empty note is none.
std::optional<TripExpense> expenseFromDialog(const std::string& category, std::string_view amountText,
                                             const std::string& note, const DateTime& now, std::string id);
// The damage to add, valued at the product's sales price now; nullopt
// without a product or when the quantity is refused.
std::optional<TripDamage> damageFromDialog(const std::optional<ProductModel>& product, std::string_view quantityText,
                                           const std::string& reason);

// The goods still in the van, in product-id order, with the names shown and
// the lines of the return.
using ProductLookup = std::function<std::optional<ProductModel>(const std::string& productId)>;
struct ReturnLine {
    std::string productId;
    std::string shownName;  // the Nepali name when set, else the name, else the id
    std::int64_t quantity = 0;
};
struct ReturnGoods {
    std::vector<ReturnLine> lines;
    std::vector<VanTransactionItem> items;

    bool empty() const { return lines.empty(); }
    std::int64_t totalItems() const;
    // "3 products • 42 items"
    std::string totalText() const;
};
ReturnGoods returnGoods(const std::map<std::string, std::int64_t>& vanStock, const ProductLookup& lookup);

// What the damage dialog offers: each product the van holds, less what the
// damages already listed take of it, those whose name or Nepali name holds
// `search` (any case); a product nothing is left of is not offered.
struct DamageChoice {
    std::string productId;
    std::string name;
    std::string shownName;
    std::int64_t left = 0;
};
std::vector<DamageChoice> damageChoices(const ReturnGoods& goods, const std::vector<TripDamage>& listed,
                                        std::string_view search);
// The quantity's refusal for a product the van holds `left` of, or "":
// "Quantity must be at most 10, what the van holds", as the close checks.
std::string damageQuantityError(std::string_view quantityText, std::int64_t left);

// The sales and receipts still only on the device that the close would
// miss: those the trip lists, and any other of his of the trip's business
// (or saved with none, by an older build).
struct DeviceOnly {
    std::size_t sales = 0;
    std::size_t receipts = 0;
    bool any() const { return sales + receipts > 0; }
    // "1 sale and 1 receipt are not synced yet. Sync them before closing the trip."
    std::string refusalText() const;
};
DeviceOnly deviceOnlyOf(const TripModel& trip, const std::vector<SalesModel>& unsyncedSales,
                        const std::vector<ReceiptModel>& unsyncedReceipts);

}  // namespace tallyvo::trip_close
