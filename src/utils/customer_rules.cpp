/*
 * Turns a customer's records into what he owes, and typed or imported text into customer records.
 * Balances built from totals or from records go through balanceOf, while deviceBalance adjusts a
 * cached figure instead. Form text must pass validate before newCustomer or editedCustomer reads
 * it, since those two drop any reading error. An import goes first through readImport, and
 * customerFromRow then converts each row that was kept. buildTimeline merges the records into one
 * dated walk, whose result filtered and countOf narrow by type. No call changes state that a later
 * call reads.
 */
#include "utils/customer_rules.h"

#include <algorithm>
#include <cmath>

#include "utils/csv.h"
#include "utils/formats.h"
#include "utils/messages.h"
#include "utils/sale_draft.h"

namespace tallyvo::customer_rules {

namespace {

// What `validate` let through; text it refuses never reaches a record.
double amountOr0(std::string_view text, const fmt::NumberField& field) { return fmt::readField(text, field).value; }

// The order is also that of the cells in templateText's sample rows, so a column added or moved
// here must be added or moved there. The same names are spelled out again in readImport and
// customerFromRow, which look cells up by them.
const std::vector<std::string> kHeaders = {"name",      "name_nepali", "phone",        "email",          "address",
                                           "latitude",  "longitude",   "credit_limit", "opening_balance"};

}  // namespace

std::string trim(std::string_view s) {
    // Only these four characters count as blank; any other kind of space stays in the text.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    // The view is narrowed first and copied once here; a text of blanks alone ends as an empty
    // string.
    return std::string(s);
}

// ---- Balances ----

double balanceOf(double openingBalance, double salesCredit, double received, double returned) {
    // A result below 0 is an advance. Opening 1000, credit 500, received 1800 and returned 0 give
    // -300.
    return openingBalance + salesCredit - received - returned;
}

double balanceFromFigures(double owedOnSales, double openingOwed, double creditLeft) {
    // For an opening balance of 1000, a credit sale of 500 and receipts of 1800, both debts are 0
    // and 300 of credit is left: 0 + 0 - 300 = -300, as balanceOf gives.
    return openingOwed + owedOnSales - creditLeft;
}

// An exact, case-sensitive match: any other text, the empty one included, leaves the balance
// alone. balanceFromRecords and buildTimeline both ask here, which keeps their figures in step.
bool settlesBalance(const SalesReturnModel& salesReturn) { return salesReturn.refundMethod == "adjust_balance"; }

std::map<std::string, double> balancesOf(const std::vector<CustomerModel>& customers,
                                         const std::map<std::string, double>& creditByCustomer,
                                         const std::map<std::string, double>& receivedByCustomer,
                                         const std::map<std::string, double>& returnedByCustomer) {
    // An id without a total counts as 0, so a customer with no records still gets an entry equal
    // to his opening balance.
    const auto totalOf = [](const std::map<std::string, double>& totals, const std::string& id) {
        const auto it = totals.find(id);
        return it == totals.end() ? 0.0 : it->second;
    };
    std::map<std::string, double> out;
    // The same operations in the same order as balanceOf, so both give the same double.
    for (const auto& c : customers)
        out.emplace(c.id, balanceOf(c.openingBalance, totalOf(creditByCustomer, c.id), totalOf(receivedByCustomer, c.id),
                                    totalOf(returnedByCustomer, c.id)));
    return out;
}

double balanceFromRecords(const CustomerModel& customer, const std::vector<SalesModel>& sales,
                          const std::vector<ReceiptModel>& receipts, const std::vector<SalesReturnModel>& returns) {
    // Three separate sums are handed to balanceOf, rather than one running figure, so the
    // arithmetic ends in the same steps as in balancesOf. A sale adds creditAmount, not
    // totalAmount.
    double credit = 0.0, received = 0.0, returned = 0.0;
    for (const auto& s : sales)
        if (s.customerId == customer.id) credit += s.creditAmount;
    for (const auto& r : receipts)
        if (r.customerId == customer.id) received += r.amount;
    for (const auto& r : returns)
        if (r.customerId == customer.id && settlesBalance(r)) returned += r.totalReturnAmount;
    return balanceOf(customer.openingBalance, credit, received, returned);
}

std::vector<CustomerModel> withBalances(std::vector<CustomerModel> customers,
                                        const std::map<std::string, double>& balances) {
    // The list was taken by value, so these writes change this function's copy and not the
    // caller's customers, unless the caller moved them in.
    for (auto& c : customers)
        if (const auto it = balances.find(c.id); it != balances.end()) c.outstandingBalance = it->second;
    return customers;
}

double deviceBalance(const CustomerModel& cached, const std::vector<SalesModel>& deviceSales,
                     const std::vector<ReceiptModel>& deviceReceipts) {
    // Synced records are skipped because the cached balance is taken to hold them already; adding
    // them would count them twice. A cached 1000, an unsynced sale with 400 on credit and an
    // unsynced receipt of 1600 give 1000 + 400 - 1600 = -200.
    double balance = cached.outstandingBalance;
    for (const auto& s : deviceSales)
        if (!s.isSynced && s.customerId == cached.id) balance += s.creditAmount;
    // Paid beyond what he owes stays an advance (below 0), as the posting keeps it.
    for (const auto& r : deviceReceipts)
        if (!r.isSynced && r.customerId == cached.id) balance -= r.amount;
    return balance;
}

std::vector<CustomerModel> withDeviceBalances(std::vector<CustomerModel> cached,
                                              const std::vector<SalesModel>& deviceSales,
                                              const std::vector<ReceiptModel>& deviceReceipts) {
    // Give this the customers as cached, not its own result: a second pass would add the same
    // unsynced records again. Each customer scans both record lists in full.
    for (auto& c : cached) c.outstandingBalance = deviceBalance(c, deviceSales, deviceReceipts);
    return cached;
}

// ---- List ----

bool matchesSearch(const CustomerModel& c, std::string_view query) {
    if (query.empty()) return true;
    // A hit in one field is enough. The phone is compared byte for byte, so a "+" or a space in
    // the query must be in the stored phone too.
    return sale_draft::containsIgnoringCase(c.name, query) || sale_draft::containsIgnoringCase(c.nameNepali, query) ||
           c.phone.find(query) != std::string::npos || sale_draft::containsIgnoringCase(c.address, query);
}

std::vector<CustomerModel> search(const std::vector<CustomerModel>& customers, std::string_view query) {
    std::vector<CustomerModel> out;
    for (const auto& c : customers)
        if (matchesSearch(c, query)) out.push_back(c);
    return out;
}

std::string Summary::totalDueText() const { return fmt::moneyWhole(totalDue); }

Summary summary(const std::vector<CustomerModel>& shown, const std::map<std::string, double>& balances) {
    Summary s;
    s.total = shown.size();
    for (const auto& c : shown) {
        const auto it = balances.find(c.id);
        // A missing balance becomes 0, which is not due: the customer counts in total but not in
        // withDues.
        const double b = it == balances.end() ? 0.0 : it->second;
        // What customers owe: an advance is the firm's debt to that
        // customer, never netted against what others owe.
        if (!isDue(b)) continue;
        ++s.withDues;
        s.totalDue += b;
    }
    return s;
}

// Strictly above 0, so a settled account and an advance are both not due.
bool isDue(double balance) { return balance > 0; }

// A credit limit of 0 means no limit, so such a customer is not flagged whatever he owes. With a
// limit of 5000, a balance of 5000 passes and 5001 is over.
bool isOverLimit(const CustomerModel& c, double balance) { return c.creditLimit > 0 && balance > c.creditLimit; }

std::string avatarLetter(std::string_view name) {
    if (name.empty()) return "?";
    // In UTF-8 the first byte tells how many bytes the character takes, and cutting between them
    // would leave invalid text. "श" starts with 0xE0, so three bytes are kept. The tests run from
    // the highest range down because each one checks only a lower bound.
    const auto lead = static_cast<unsigned char>(name.front());
    std::size_t len = 1;
    if (lead >= 0xF0) len = 4;
    else if (lead >= 0xE0) len = 3;
    else if (lead >= 0xC0) len = 2;
    // The min keeps the length within the name when its last character is cut short.
    std::string out(name.substr(0, std::min(len, name.size())));
    // Only a to z are raised; a character of several bytes is returned as it is.
    if (len == 1 && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

std::vector<CustomerModel> narrowToCreator(const std::vector<CustomerModel>& customers, const std::string& salesmanId) {
    std::vector<CustomerModel> out;
    for (const auto& c : customers)
        if (c.createdBySalesmanId == salesmanId) out.push_back(c);
    return out;
}

// ---- Form ----

namespace {
// The fields both a new and an edited customer take from the form.
void applyForm(CustomerModel& c, const FormInput& in) {
    c.name = trim(in.name);
    c.nameNepali = trim(in.nameNepali);
    // Trimmed and converted just as phoneError does, so the stored phone is the text that was
    // checked.
    c.phone = fmt::latinDigits(trim(in.phone));
    c.email = trim(in.email);
    c.address = trim(in.address);
    c.latitude = in.latitude;
    c.longitude = in.longitude;
    // The opening balance is left out on purpose of this shared step: newCustomer reads it itself,
    // and an edit must not touch it.
    c.creditLimit = amountOr0(in.creditLimit, creditLimitField());
}
}  // namespace

const fmt::NumberField& creditLimitField() {
    // Built once, on the first call, and alive until the program ends, so callers may hold on to
    // the reference.
    static const fmt::NumberField f{"Credit Limit", false, false, true, 0.0};
    return f;
}

const fmt::NumberField& openingBalanceField() {
    // An advance paid before the first sale is a negative opening balance.
    static const fmt::NumberField f{"Opening Balance", false, true, true, 0.0};
    return f;
}

std::string phoneError(std::string_view phone) {
    const std::string p = fmt::latinDigits(trim(phone));
    if (p.empty()) return "Please enter phone number";
    const std::size_t start = p.front() == '+' ? 1 : 0;
    // The size test is needed because all_of is true for an empty range: a lone "+" has size 1 and
    // start 1, so it is refused. "+9841" passes, while "98+41" and "98-41" fail on the character
    // that is no digit.
    const bool digits = p.size() > start && std::all_of(p.begin() + static_cast<std::ptrdiff_t>(start), p.end(),
                                                        [](char c) { return c >= '0' && c <= '9'; });
    return digits ? std::string() : std::string("Phone Number may hold only digits, with an optional + in front");
}

namespace {
constexpr const char* kNegativeCreditLimit = "Credit Limit cannot be negative";
}  // namespace

FormErrors validate(const FormInput& in) {
    // Each field is checked whatever the others gave, so the form can show its errors together.
    // Email, address and position are not checked.
    FormErrors e;
    if (trim(in.name).empty()) e.name = "Please enter customer name";
    e.phone = phoneError(in.phone);
    e.creditLimit = fmt::readField(in.creditLimit, creditLimitField()).error;
    e.openingBalance = fmt::readField(in.openingBalance, openingBalanceField()).error;
    return e;
}

std::string customerRefusal(const CustomerModel& c, const CustomerModel* loaded) {
    // Tells whether a field still equals the loaded record's. Without a loaded record nothing
    // counts as kept, so a new customer gets each check. NaN never equals itself, so a stored NaN
    // limit is refused even when left unchanged.
    const auto kept = [&](const auto member) { return loaded != nullptr && c.*member == loaded->*member; };
    // A missing name or phone is the form's and the import's to ask for;
    // what is stored must not be a phone that no message can reach.
    if (!trim(c.phone).empty() && !kept(&CustomerModel::phone))
        if (auto e = phoneError(c.phone); !e.empty()) return e;
    if (!kept(&CustomerModel::creditLimit)) {
        // Must be tested apart from the sign: NaN < 0 is false, so the next check alone would let
        // NaN through.
        if (!std::isfinite(c.creditLimit)) return "Credit Limit must be a number";
        if (c.creditLimit < 0) return kNegativeCreditLimit;
    }
    // Checked on edits too, even when unchanged, and the one message covers both balances.
    if (!std::isfinite(c.openingBalance) || !std::isfinite(c.outstandingBalance))
        return "Opening Balance must be a number";
    return {};
}

CustomerModel newCustomer(const FormInput& in, const std::string& id, const std::string& userId, const DateTime& now) {
    CustomerModel c;
    c.id = id;
    applyForm(c, in);
    // With no sales, receipts or returns yet, balanceOf would give just the opening balance, so
    // outstandingBalance starts equal to it.
    c.openingBalance = amountOr0(in.openingBalance, openingBalanceField());
    c.outstandingBalance = c.openingBalance;
    c.createdBySalesmanId = userId;
    c.isActive = true;
    c.createdAt = now;
    c.updatedAt = now;
    return c;
}

CustomerModel editedCustomer(const CustomerModel& stored, const FormInput& in, const DateTime& now) {
    // Starting from the stored record keeps whatever applyForm does not set. in.openingBalance is
    // ignored: changing it here without outstandingBalance would put the two out of step.
    CustomerModel c = stored;
    applyForm(c, in);
    c.updatedAt = now;
    return c;
}

std::string amountFieldText(double value) { return fmt::quantity(value); }

// ---- CSV import ----

ImportPreview readImport(std::string_view bytes) {
    ImportPreview p;
    std::map<std::string, int> phoneRows;  // phone -> the row that took it first
    // Each check returns the message that refuses the row, and nullopt keeps it. The first failing
    // check decides, so a row gets one message at most from here.
    csv::Table t = csv::readTable(bytes, kMaxImportBytes, [&](const ImportRow& row) -> std::optional<std::string> {
        const std::string n = "Row " + std::to_string(row.rowNumber);
        const std::string name = row.get("name");
        if (name.empty()) return n + ": missing customer name, skipped";
        const std::string phone = fmt::latinDigits(row.get("phone"));
        if (phone.empty()) return n + ": missing phone for \"" + name + "\", skipped";
        if (!phoneError(phone).empty())
            return n + ": phone \"" + phone + "\" for \"" + name +
                   "\" may hold only digits, with an optional + in front, skipped";
        // Empty cells pass, as customerFromRow reads them as 0. Latitude and longitude are not
        // tested here: an unreadable one costs only the position, with a warning from
        // customerFromRow.
        for (const char* header : {"credit_limit", "opening_balance"}) {
            const std::string text = row.get(header);
            if (!text.empty() && !fmt::readNumber(text))
                return n + ": " + header + " '" + text + "' for \"" + name + "\" is not a number, skipped";
        }
        // Only the limit is tested for its sign; a negative opening_balance is a valid advance.
        if (const auto limit = fmt::readNumber(row.get("credit_limit")); limit && *limit < 0)
            return n + ": credit_limit '" + messages::trimmed(row.get("credit_limit")) + "' for \"" + name +
                   "\" cannot be negative, skipped";
        // Comes last so that a row refused above does not claim its phone. emplace leaves an
        // existing entry alone: if rows 2, 5 and 9 share a phone, 5 and 9 are both refused and
        // both name row 2.
        const auto [it, first] = phoneRows.emplace(phone, row.rowNumber);
        if (!first)
            return n + ": phone " + phone + " for \"" + name + "\" is already in row " + std::to_string(it->second) +
                   ", skipped";
        return std::nullopt;
    });
    if (t.error) {
        p.error = std::move(t.error);
        return p;
    }
    // Tested before any row or warning is copied to p, so a file without these columns gives this
    // single message instead of one per row.
    if (!t.hasHeader("name") || !t.hasHeader("phone")) {
        p.error = "CSV must have headers: name, phone.\n"
                  "Optional: name_nepali, email, address, latitude, longitude, credit_limit, opening_balance";
        return p;
    }
    p.rows = std::move(t.records);
    p.warnings = std::move(t.warnings);
    return p;
}

CustomerModel customerFromRow(const ImportRow& row, const std::string& id, const std::string& userId,
                              const DateTime& now, std::vector<std::string>& warnings) {
    // An empty cell gives nullopt silently, an unreadable one gives nullopt and a warning.
    // fallbackText is only wording: the default itself is set by the caller below, so the two must
    // be changed together.
    const auto number = [&](const char* header, const char* fallbackText) -> std::optional<double> {
        const std::string text = row.get(header);
        if (text.empty()) return std::nullopt;
        const auto v = fmt::readNumber(text);
        if (!v)
            warnings.push_back("Row " + std::to_string(row.rowNumber) + ": " + header + " '" + text +
                               "' is not a number, " + fallbackText + " used");
        return v;
    };
    CustomerModel c;
    c.id = id;
    c.name = row.get("name");
    c.nameNepali = row.get("name_nepali");
    // The same conversion as in readImport, so the phone stored is the one checked there for its
    // form and for duplicates.
    c.phone = fmt::latinDigits(row.get("phone"));
    c.email = row.get("email");
    c.address = row.get("address");
    c.latitude = number("latitude", "no position");
    c.longitude = number("longitude", "no position");
    c.creditLimit = number("credit_limit", "0").value_or(0.0);
    c.openingBalance = number("opening_balance", "0").value_or(0.0);
    c.outstandingBalance = c.openingBalance;
    c.createdBySalesmanId = userId;
    c.isActive = true;
    c.createdAt = now;
    c.updatedAt = now;
    return c;
}

std::string previewLine(const ImportRow& row) {
    std::string address;
    if (!row.has("address")) {
        address = "No address";
    } else {
        // Each run of line breaks reads as one ", ".
        bool broken = false;
        for (const char c : messages::trimmed(row.get("address"))) {
            if (c == '\n' || c == '\r') {
                // A break is only remembered, and the separator is written when the next visible
                // character arrives. "Kathmandu-4\r\n  Baneshwor" thus becomes "Kathmandu-4,
                // Baneshwor", with the indent dropped.
                broken = true;
                continue;
            }
            if (broken) {
                if (c == ' ' || c == '\t') continue;
                while (!address.empty() && address.back() == ' ') address.pop_back();
                // An address line that already ends in a comma gets no second one.
                if (!address.empty() && address.back() != ',') address += ',';
                address += ' ';
                broken = false;
            }
            address += c;
        }
    }
    return "📞 " + row.get("phone") + " • Credit: " + fmt::moneyWhole(fmt::readNumberOr(row.get("credit_limit"), 0.0)) +
           "\n📍 " + address;
}

std::vector<std::string> warningLines(const std::vector<std::string>& warnings) {
    std::vector<std::string> out;
    if (warnings.empty()) return out;
    out.push_back("⚠️ " + std::to_string(warnings.size()) + " warnings");
    // Seven warnings give the count, the first five and "... and 2 more"; exactly five give no
    // closing line.
    for (std::size_t i = 0; i < warnings.size() && i < 5; ++i) out.push_back(warnings[i]);
    if (warnings.size() > 5) out.push_back("... and " + std::to_string(warnings.size() - 5) + " more");
    return out;
}

std::string templateText() {
    return csv::write({
        kHeaders,
        {"Shrestha Traders", "श्रेष्ठ ट्रेडर्स", "9841234567", "shrestha.traders@example.com", "Kathmandu-4, Baneshwor",
         "27.6915", "85.3420", "50000", "0"},
        {"Sharma Kirana Pasal", "शर्मा किराना पसल", "9851234567", "", "Lalitpur-2, Pulchowk", "", "", "30000", "5000"},
    });
}

// ---- Profile timeline ----

namespace {
std::string upper(std::string s) {
    // Changes only a to z, so the bytes of Nepali text pass through whole.
    for (auto& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}
}  // namespace

Timeline buildTimeline(const CustomerModel& customer, const std::vector<SalesModel>& sales,
                       const std::vector<ReceiptModel>& receipts, const std::vector<SalesReturnModel>& returns) {
    // Unlike balanceFromRecords, this does not compare customerId, so the caller must pass only
    // this customer's records.
    Timeline t;
    std::vector<TimelineEntry> e;
    if (customer.openingBalance > 0)
        e.push_back({TransactionType::openingBalance, customer.createdAt, customer.openingBalance, "Opening Balance"});
    for (const auto& s : sales) {
        TimelineEntry x{TransactionType::sale, s.saleDate, s.totalAmount, "Invoice #" + s.invoiceNumber};
        // The walk below reads creditAmount through this copy, so a sale entry must carry it; a
        // return entry needs its record for settlesBalance in the same way. The entry's own amount
        // is the full total.
        x.sale = s;
        e.push_back(std::move(x));
        t.totalSales += s.totalAmount;
    }
    for (const auto& r : receipts) {
        TimelineEntry x{TransactionType::receipt, r.receiptDate, r.amount, "Payment - " + upper(r.paymentMode)};
        x.receipt = r;
        e.push_back(std::move(x));
        t.totalReceipts += r.amount;
    }
    for (const auto& r : returns) {
        TimelineEntry x{TransactionType::salesReturn, r.returnDate, r.totalReturnAmount, "Return #" + r.returnNumber};
        x.salesReturn = r;
        e.push_back(std::move(x));
    }
    // Entries of equal date keep the order they were added in: opening balance, sales, receipts,
    // returns. A payment made at the same moment as a sale is therefore subtracted after the sale
    // is added.
    std::stable_sort(e.begin(), e.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    // A negative opening balance has no entry of its own, so it must enter here or be lost; a
    // positive one is added by its entry. Opening 1000, then a sale of 800 with 500 on credit,
    // then a receipt of 300 run 1000, 1500, 1200.
    double balance = customer.openingBalance < 0 ? customer.openingBalance : 0.0;
    for (auto& x : e) {
        switch (x.type) {
            case TransactionType::openingBalance: balance += x.amount; break;
            case TransactionType::sale: balance += x.sale->creditAmount; break;
            case TransactionType::receipt: balance -= x.amount; break;
            case TransactionType::salesReturn:
                if (settlesBalance(*x.salesReturn)) balance -= x.amount;
                break;
            // A choice for filtering, not set on an entry above; it is listed to complete the
            // switch.
            case TransactionType::all: break;
        }
        x.runningBalance = balance;
    }
    std::reverse(e.begin(), e.end());
    // After the reversal the front is the latest entry. Without entries the balance is the
    // negative opening balance, or 0.
    t.currentBalance = e.empty() ? balance : e.front().runningBalance;
    t.entries = std::move(e);
    return t;
}

std::vector<TimelineEntry> filtered(const Timeline& t, TransactionType type) {
    if (type == TransactionType::all) return t.entries;
    // The copies keep the order and the runningBalance of the full walk, so neighbouring balances
    // can differ by more than the amounts shown.
    std::vector<TimelineEntry> out;
    for (const auto& x : t.entries)
        if (x.type == type) out.push_back(x);
    return out;
}

std::size_t countOf(const Timeline& t, TransactionType type) {
    // Follows the same rule as filtered, so the count equals the size of the list filtered
    // returns, without copying entries.
    if (type == TransactionType::all) return t.entries.size();
    return static_cast<std::size_t>(
        std::count_if(t.entries.begin(), t.entries.end(), [&](const auto& x) { return x.type == type; }));
}

}  // namespace tallyvo::customer_rules
