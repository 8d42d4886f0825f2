#pragma once
// The printed statement of an account's ledger (a customer's or a
// supplier's): A4, Summary or Detailed, a header and a footer with
// "Page X of Y" on every page, the rows oldest first and three total boxes.
// One planned document is painted into PDF bytes or onto the printer the
// user chose in the system print dialog. Static operations only.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "utils/account_ledger.h"

namespace tallyvo {

class PrintFacility;
namespace pdf {
class PagedDocument;
}

struct StatementLine {
    DateTime date;
    std::string reference;
    std::string description;
    std::optional<std::string> items;  // printed under the description in the Detailed form
    std::string by;
    double debit = 0.0;
    double credit = 0.0;
    double balance = 0.0;
};

struct LedgerStatement {
    // A customer's statement has seven columns (with "By"); a supplier's has
    // six and a "Contact: " line when the contact person is known.
    enum class Party { customer, supplier };
    Party party = Party::customer;
    bool detailed = true;
    DateTime exportedAt;
    std::string name;
    std::string phone;
    std::string contact;
    double openingBalance = 0.0;
    double closingBalance = 0.0;
    double totalDebit = 0.0;
    double totalCredit = 0.0;
    std::optional<DateTime> from;  // the "Period: " line needs both
    std::optional<DateTime> to;
    std::vector<StatementLine> lines;  // oldest first
};

// The printed rows of ledger entries shown newest first: oldest first.
template <class Kind>
std::vector<StatementLine> statementLines(const std::vector<ledger::Entry<Kind>>& newestFirst) {
    std::vector<StatementLine> out;
    out.reserve(newestFirst.size());
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it)
        out.push_back({it->date, it->reference, it->description, it->items, it->by, it->debit, it->credit, it->balance});
    return out;
}

class StatementService {
public:
    // The planned document. Raises std::runtime_error when a font cannot be
    // loaded.
    static std::unique_ptr<pdf::PagedDocument> build(const LedgerStatement& statement);
    static QByteArray buildPdf(const LedgerStatement& statement, int* pageCount = nullptr);
    // "Ledger_<name>_<yyyyMMdd>", or "SupplierLedger_..." (utils' ledger::jobName).
    static QString jobName(const LedgerStatement& statement, const DateTime& today);
    // Builds the document and hands it to the print dialog under its job
    // name on A4. `done` gets "" once printed, or the error; a font that
    // cannot be loaded reports at once. A closed dialog reports nothing.
    static void print(const LedgerStatement& statement, PrintFacility& printer,
                      std::function<void(const QString& error)> done);
};

}  // namespace tallyvo
