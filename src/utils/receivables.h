#pragma once
// What the receivables reports compute: the outstanding ageing report, the
// payment reminders and the salesman's credit report. The ageing and the
// reminders show what is still owed per customer and per invoice (receipts
// and returns credited to the balance settled as utils/debt_settlement.h
// settles them); the credit report reads the stored balance.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "models/customer_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "utils/messages.h"

namespace tallyvo::receivables {

// Name or Nepali name ignoring case, or phone as typed; an empty query
// matches everybody.
bool matchesNameOrPhone(const std::string& name, const std::string& nameNepali, const std::string& phone,
                        std::string_view query);

// A sale with credit left on it at the sale (its status follows its settling).
bool countsAsCredit(const SalesModel& sale);

// ---- What is still owed ----

struct OwedSale {
    SalesModel sale;
    double owed = 0.0;  // still owed on it, above 0
};

// What the ageing and the reminders read: from the running figures the
// postings keep, or settled from the records.
struct OpenBook {
    std::vector<CustomerModel> customers;
    std::unordered_map<std::string, double> openingOwed;  // by customer id, above 0
    std::vector<OwedSale> sales;                          // in the order read (the database's: newest first)
    std::set<std::string> soldTo;                         // the salesman's customers, when asked for one
};

// Every customer's records settled; `salesmanId` fills `soldTo`.
OpenBook openBookFromRecords(const std::vector<SalesModel>& sales, const std::vector<CustomerModel>& customers,
                             const std::vector<ReceiptModel>& receipts, const std::vector<SalesReturnModel>& returns,
                             const std::optional<std::string>& salesmanId = std::nullopt);

// ---- Ageing ----

enum class AgeBucket { upTo30, upTo60, upTo90, over90 };
// 30 or fewer days (future dates too), 31-60, 61-90, more.
AgeBucket ageBucket(std::int64_t days);

struct AgingInvoice {
    std::string invoiceNumber;  // "Opening Balance" for the opening balance
    DateTime saleDate;          // the customer's creation for the opening balance
    double totalAmount = 0.0;
    double outstanding = 0.0;   // what is still owed on it
    std::int64_t daysOld = 0;
    std::string salesmanName;
    AgeBucket bucket = AgeBucket::upTo30;  // the opening balance is always over 90
};

struct CustomerAging {
    std::string customerId;
    std::string customerName;
    std::string phone;
    double creditLimit = 0.0;
    double days0to30 = 0.0;
    double days31to60 = 0.0;
    double days61to90 = 0.0;
    double days90plus = 0.0;
    std::vector<AgingInvoice> invoices;
    // False while the invoices are still to be read (a row summed by the
    // database: readOwedBook, then fillInvoices).
    bool invoicesRead = true;

    double total() const { return days0to30 + days31to60 + days61to90 + days90plus; }
    double bucket(AgeBucket b) const;
    // A limit above 0 and the total above it (equal is within).
    bool overLimit() const { return creditLimit > 0 && total() > creditLimit; }
};

struct AgingReport {
    std::vector<CustomerAging> rows;  // in the order made; sort with sortAging
    double buckets[4] = {0, 0, 0, 0};
    double grandTotal = 0.0;
    std::size_t customers = 0;
};

// What is still owed on each invoice of each customer. The debts are the
// opening balance above 0 (the oldest, in the over-90 bucket) and the credit
// of credit and partly paid sales. Receipts, returns settled against the
// balance and an opening balance below 0 pay them off: first the invoices
// they name (a receipt's ticked bills in order, a return's sale), then the
// oldest debt first. So a customer's total is his opening balance plus his
// sales' credit less his receipts and balance returns (never below 0): the
// closing balance of his ledger. Invoices paid off are left out.
// `salesmanId`: only his sales' invoices, and only customers he sold to.
// Customers with a stored balance above 0 get a row even when nothing is
// owed on the records. Each row lists its oldest debt first.
AgingReport buildAgingReport(const std::vector<SalesModel>& sales, const std::vector<CustomerModel>& customers,
                             const std::vector<ReceiptModel>& receipts, const std::vector<SalesReturnModel>& returns,
                             const std::optional<std::string>& salesmanId, const DateTime& now);
// The same from what is still owed (`book.soldTo` for a salesman).
AgingReport buildAgingReport(const OpenBook& book, const std::optional<std::string>& salesmanId, const DateTime& now);

// ---- From the database's sums ----

// What the database sums for one customer from the running figures: his open
// sales' owed amounts by age bucket, how many of them owe, and what is left
// of his opening balance.
struct OwedByAge {
    double sales[4] = {0, 0, 0, 0};
    std::int64_t invoices = 0;
    double opening = 0.0;
};
struct OwedSummary {
    std::vector<CustomerModel> customers;             // the business's, in the order read
    std::unordered_map<std::string, OwedByAge> owed;  // by customer id
    // Customers settled from their records (figures not kept, or sales of a
    // customer without a record): their open book, invoices and all.
    OpenBook settled;
};

// The office's ageing from the sums: every figure buildAgingReport gives
// for the same book, the rows summed by the database without their
// invoices (invoicesRead false), those settled from records with them.
AgingReport buildAgingReport(const OwedSummary& summary, const DateTime& now);
// A row's invoices from a book holding its customer (readOwedBook).
void fillInvoices(CustomerAging& row, const OpenBook& book, const DateTime& now);

enum class AgingSort { total, name, overdue };
struct AgingOrder {
    AgingSort key = AgingSort::total;
    bool ascending = false;
    // The current key again reverses the direction; another key starts descending.
    void choose(AgingSort k);
};
void sortAging(std::vector<CustomerAging>& rows, const AgingOrder& order);
std::vector<CustomerAging> searchAging(const std::vector<CustomerAging>& rows, std::string_view query);
// A bucket's share of the grand total, whole per cent, halves up; 0 while
// the grand total is not above 0.
int sharePercent(double bucket, double grandTotal);
// The pending invoices as the reminder message lists them.
std::vector<InvoiceRef> invoiceRefs(const CustomerAging& row);

// ---- Payment reminders ----

struct PendingInvoice {
    std::string invoiceNumber;
    double amount = 0.0;
    DateTime date;
};

struct ReminderCustomer {
    std::string customerId;
    std::string customerName;
    std::string nameNepali;
    std::string phone;
    double totalDue = 0.0;
    std::optional<DateTime> oldestSaleDate;
    int invoiceCount = 0;
    std::optional<DateTime> lastReminded;
    std::vector<PendingInvoice> invoices;
    // False while the invoices (and so the oldest date) are still to be
    // read; `owesOverdue` then tells whether a debt was more than 30 whole
    // days old when the sums were read.
    bool invoicesRead = true;
    bool owesOverdue = false;
};

// The preference that stamps a customer's last reminder.
std::string reminderKey(const std::string& customerId);
// A stamp that is missing or not a date means never reminded.
std::optional<DateTime> parseReminderStamp(const std::optional<std::string>& stamp);

// Rows of the customers who still owe, largest total first: each invoice
// with what is still owed on it, newest first, and the opening balance still
// owed last (dated at the customer's creation). `lastReminded` reads a
// customer's stamp.
std::vector<ReminderCustomer> buildReminderRows(
    const OpenBook& book, const std::function<std::optional<DateTime>(const std::string& customerId)>& lastReminded);

// The same rows from the database's sums: the figures of buildReminderRows
// over the same book, the invoices of rows summed by the database left to
// read (fillInvoices).
std::vector<ReminderCustomer> buildReminderRows(
    const OwedSummary& summary, const std::function<std::optional<DateTime>(const std::string& customerId)>& lastReminded,
    const DateTime& now);
void fillInvoices(ReminderCustomer& row, const OpenBook& book);

// The oldest debt more than 30 whole days ago.
bool isOverdue(const ReminderCustomer& row, const DateTime& now);
std::int64_t oldestAgeDays(const ReminderCustomer& row, const DateTime& now);
// "1 invoice", "2 invoices"; "1 day", "125 days".
std::string invoiceCountText(int count);
std::string daysText(std::int64_t days);

struct ReminderFigures {
    double totalDue = 0.0;
    std::size_t overdue = 0;
    std::size_t neverReminded = 0;
};
ReminderFigures reminderFigures(const std::vector<ReminderCustomer>& rows, const DateTime& now);

enum class ReminderFilter { all, overdue, neverReminded };
std::vector<ReminderCustomer> filterReminders(const std::vector<ReminderCustomer>& rows, ReminderFilter filter,
                                              std::string_view query, const DateTime& now);
// The filtered rows that are selected and have a phone, in list order.
std::vector<ReminderCustomer> bulkTargets(const std::vector<ReminderCustomer>& filtered,
                                          const std::set<std::string>& selected);
std::vector<InvoiceRef> invoiceRefs(const ReminderCustomer& row);
// "Never reminded", or "Reminded " and the time since ("Reminded 2h ago").
std::string remindedText(const std::optional<DateTime>& lastReminded, const DateTime& now);
// The daily notification's body: "3 customers have overdue payments totaling Rs.1,250.00".
std::string ownerReminderBody(const ReminderFigures& figures);

// ---- Credit report ----

// The customers this salesman sold to (in the device's sales) whose stored
// balance is above 1.00, largest first.
std::vector<CustomerModel> creditReportCustomers(const std::vector<CustomerModel>& customers,
                                                 const std::vector<SalesModel>& sales, const std::string& salesmanId);
std::vector<CustomerModel> searchCustomers(const std::vector<CustomerModel>& customers, std::string_view query);
double totalOutstanding(const std::vector<CustomerModel>& customers);

}  // namespace tallyvo::receivables
