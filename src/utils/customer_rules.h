#pragma once
// What the customer screens compute: the list's search, summary and flags,
// balances in bulk, the record built from the form, the CSV import's rows
// and template, and the profile's timeline with its running balance.
// Pure functions; the screens only show and wire them.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/formats.h"
#include "models/customer_model.h"
#include "models/date_time.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "utils/csv.h"

namespace tallyvo::customer_rules {

// Spaces, tabs and line ends removed around a typed text.
std::string trim(std::string_view text);

// ---- Balances ----

// What a customer owes, the one figure every screen shows and the postings
// keep as `outstandingBalance`: openingBalance + the credit of his sales -
// his receipts - his returns settled against the balance (whoever took
// them). FirestoreService::calculateCustomerBalance gives it from totals the
// database summed.
double balanceOf(double openingBalance, double salesCredit, double received, double returned);
// The same figure from the running figures the postings keep
// (services/sale_settlement.h): what his open sales still owe, plus what is
// still owed of his opening balance, less the credit he paid in beyond
// every debt. Settling moves money between debts, never loses it, so both
// forms agree (to the paisa) on every account.
double balanceFromFigures(double owedOnSales, double openingOwed, double creditLeft);
// A return lowers the balance only when credited to it; a cash refund or a
// replacement leaves it.
bool settlesBalance(const SalesReturnModel& salesReturn);
// The same figure for many customers from totals per customer id (sales'
// credit, receipts, settling returns); totals of customers not in the list
// are ignored, a customer without totals keeps his opening balance.
std::map<std::string, double> balancesOf(const std::vector<CustomerModel>& customers,
                                         const std::map<std::string, double>& creditByCustomer,
                                         const std::map<std::string, double>& receivedByCustomer,
                                         const std::map<std::string, double>& returnedByCustomer);
// The same figure from the records themselves (records of other customers
// are ignored).
double balanceFromRecords(const CustomerModel& customer, const std::vector<SalesModel>& sales,
                          const std::vector<ReceiptModel>& receipts, const std::vector<SalesReturnModel>& returns);
// The customers with outstandingBalance set to the figure of balances
// (customers missing from it keep theirs).
std::vector<CustomerModel> withBalances(std::vector<CustomerModel> customers,
                                        const std::map<std::string, double>& balances);
// The device's figure while records wait to be pushed: the balance the
// server last gave (the cached `outstandingBalance`), raised by the credit
// of the device's unpushed sales and lowered by its unpushed receipts.
// Records of other customers, and pushed ones, are ignored.
double deviceBalance(const CustomerModel& cached, const std::vector<SalesModel>& deviceSales,
                     const std::vector<ReceiptModel>& deviceReceipts);
// Every cached customer's outstandingBalance replaced by deviceBalance.
std::vector<CustomerModel> withDeviceBalances(std::vector<CustomerModel> cached,
                                              const std::vector<SalesModel>& deviceSales,
                                              const std::vector<ReceiptModel>& deviceReceipts);

// ---- List ----

// Name, Nepali name and address ignoring case, phone as typed; the query is
// not trimmed and an empty one keeps everyone. Load order kept.
bool matchesSearch(const CustomerModel& customer, std::string_view query);
std::vector<CustomerModel> search(const std::vector<CustomerModel>& customers, std::string_view query);

struct Summary {
    std::size_t total = 0;
    std::size_t withDues = 0;
    double totalDue = 0.0;  // what the customers with dues owe; advances not netted
    std::string totalDueText() const;  // "Rs.1235"
};
// A customer missing from the balances counts as 0.
Summary summary(const std::vector<CustomerModel>& shown, const std::map<std::string, double>& balances);

bool isDue(double balance);
// creditLimit above 0 and the balance above it (equal is not over).
bool isOverLimit(const CustomerModel& customer, double balance);
// The first character of the name in capitals, "?" for an empty name.
std::string avatarLetter(std::string_view name);
// A salesman's list keeps only the customers he created.
std::vector<CustomerModel> narrowToCreator(const std::vector<CustomerModel>& customers, const std::string& salesmanId);

// ---- Form ----

struct FormInput {
    std::string name, nameNepali, phone, email, address;
    std::string creditLimit, openingBalance;
    std::optional<double> latitude, longitude;
};
struct FormErrors {
    std::string name;         // "Please enter customer name"
    std::string phone;        // "Please enter phone number", or its form
    std::string creditLimit;     // "Credit Limit cannot be negative", "... must be a number"
    std::string openingBalance;  // "Opening Balance must be a number"
    bool ok() const { return name.empty() && phone.empty() && creditLimit.empty() && openingBalance.empty(); }
};
// A phone is digits with an optional leading "+" (blanks around it are
// trimmed); "" when it is one, else the message naming the field.
std::string phoneError(std::string_view phone);
// The first figure of a customer the books cannot carry, named as the form
// names it, or "" when none: a phone of digits (when there is one), a
// credit limit not below 0, finite amounts. The opening balance may be negative
// (an advance). The services check every customer they create or edit, and
// the shared server every direct write. For an edit, give the customer as
// loaded: a phone or credit limit left as it was stored passes.
std::string customerRefusal(const CustomerModel& customer, const CustomerModel* loaded = nullptr);
FormErrors validate(const FormInput& in);
// The form's two amounts as it reads them: empty is 0; Nepali digits and
// grouping read; anything else is refused by `validate`.
const fmt::NumberField& creditLimitField();
const fmt::NumberField& openingBalanceField();
// A new customer: texts trimmed, amounts read (empty is 0), outstanding = opening.
CustomerModel newCustomer(const FormInput& in, const std::string& id, const std::string& userId, const DateTime& now);
// An edit: the form's fields and updatedAt over the stored record; opening
// and outstanding balances, owner, activity and creation stay.
CustomerModel editedCustomer(const CustomerModel& stored, const FormInput& in, const DateTime& now);
// An amount as the form shows it: at least one decimal ("5000.0").
std::string amountFieldText(double value);

// ---- CSV import ----

inline constexpr std::size_t kMaxImportBytes = 10u * 1024u * 1024u;

using ImportRow = csv::Record;
struct ImportPreview {
    // A refusal shown on red; rows and warnings are then empty.
    std::optional<std::string> error{};
    std::vector<ImportRow> rows{};
    std::vector<std::string> warnings{};
};
// Reads file bytes: the size limit, strict UTF-8, the headers and each row's
// checks (name, phone and its form, a phone used in an earlier row, a
// negative credit limit), each refusal naming its row.
ImportPreview readImport(std::string_view bytes);
// The customer of one row; a number cell that is not a finite number keeps
// the default and adds a warning naming the row.
CustomerModel customerFromRow(const ImportRow& row, const std::string& id, const std::string& userId,
                              const DateTime& now, std::vector<std::string>& warnings);
// A row's lines under its name in the preview: "📞 9841234567 • Credit:
// Rs.50,000", then "📍 Kathmandu-4, Baneshwor" on one line whatever line
// breaks the address holds (the rows are one height: a further line would
// be cut off), so the figure is never pushed past a narrow window's edge.
std::string previewLine(const ImportRow& row);
// The orange box: the count, the first five, "... and N more".
std::vector<std::string> warningLines(const std::vector<std::string>& warnings);
// The template: nine headers and two sample rows, CR LF between rows.
std::string templateText();

// ---- Profile timeline ----

enum class TransactionType { all, sale, receipt, salesReturn, openingBalance };

struct TimelineEntry {
    TransactionType type = TransactionType::sale;
    DateTime date{};
    double amount = 0.0;
    std::string title{};
    std::optional<SalesModel> sale{};
    std::optional<ReceiptModel> receipt{};
    std::optional<SalesReturnModel> salesReturn{};
    double runningBalance = 0.0;
};
struct Timeline {
    std::vector<TimelineEntry> entries{};  // newest first
    double totalSales = 0.0;
    double totalReceipts = 0.0;
    double currentBalance = 0.0;
};
// Opening balance (when above 0), sales, receipts and returns, sorted oldest
// first (stable for equal times), walked for the running balance, then
// newest first. A sale moves the balance by its credit, a receipt and a
// return credited to the balance lower it (a refunded return is listed and
// moves nothing); a negative opening balance starts the walk. The current
// balance is balanceFromRecords.
Timeline buildTimeline(const CustomerModel& customer, const std::vector<SalesModel>& sales,
                       const std::vector<ReceiptModel>& receipts, const std::vector<SalesReturnModel>& returns);
std::vector<TimelineEntry> filtered(const Timeline& timeline, TransactionType type);
std::size_t countOf(const Timeline& timeline, TransactionType type);

}  // namespace tallyvo::customer_rules
