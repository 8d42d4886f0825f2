#pragma once
// A salesman's commission on one sale: lines whose margin is above the
// business's minimum earn it, and it is earned as far as the sale is paid.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/commission_model.h"
#include "models/date_time.h"
#include "models/product_model.h"
#include "models/record_json.h"
#include "models/sales_model.h"

namespace tallyvo {

class FirestoreService;

struct CommissionSettings {
    double commissionRate = 0.5;           // per cent of the commissionable value
    double minProfitMarginPercent = 6.5;   // a margin must be strictly above this

    // From getCommissionSettings' answer; none gives the defaults.
    static CommissionSettings from(const std::optional<Json>& stored);
    // The settings document as stored: the figures in force at `when` by its
    // "history" (each save dated "from"), so a sale posted late (offline)
    // earns at the rate its estimate showed. A document without a history
    // holds its figures for every date.
    static CommissionSettings inForceAt(const std::optional<Json>& stored, const DateTime& when);
    // The stored document's "history" with the figures saved now appended:
    // one kept before there was a history stands from the beginning.
    static Json historyAfterSave(const std::optional<Json>& stored, const CommissionSettings& saved,
                                 const DateTime& now);
};

// Only salesmen's sales earn commission and draw van stock; the role is
// compared lower-cased.
bool isSalesmanRole(std::string_view role);

// The commission of the sale, or none (not a salesman's sale, or nothing
// earned). Raises "Product not found: <id>" when a line's product is not in
// the list. Pure: the record takes the given id and time.
std::optional<CommissionModel> computeCommission(const SalesModel& sale,
                                                 const std::vector<ProductModel>& products,
                                                 const CommissionSettings& settings,
                                                 const std::string& id, const DateTime& now);

// What of a commission is paid once `received` has come in for its sale
// (the cash at the sale and the receipts settled on it): the money pays the
// non-commissionable value first, then the commissionable share of it.
struct CommissionPayment {
    double paid = 0.0;
    double pending = 0.0;
    CommissionStatus status = CommissionStatus::pending;
};
CommissionPayment commissionPaidShare(double total, double commissionable, double nonCommissionable,
                                      double received);

// A new random version-4 UUID in its 36-character lower-case form.
std::string newUuid();

class CommissionService {
public:
    explicit CommissionService(FirestoreService& firestore) : firestore_(firestore) {}

    // Reads the business's settings (defaults without them). Database
    // failures of that read reach the caller.
    std::optional<CommissionModel> calculateCommission(const SalesModel& sale,
                                                       const std::vector<ProductModel>& products);

private:
    FirestoreService& firestore_;
};

}  // namespace tallyvo
