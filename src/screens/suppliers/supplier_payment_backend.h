#pragma once
// What supplier payment entry needs of the application's services, as one
// narrow interface: the screen is tested against the real services or a
// slowed copy, and servicesSupplierPaymentBackend wires it to the running
// application. Every call is synchronous, may run off the UI thread, and
// raises on failure.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/supplier_model.h"
#include "models/supplier_payment_model.h"
#include "models/user_model.h"

namespace tallyvo {

struct AppContext;
struct SupplierPaymentQuery;

class SupplierPaymentBackend {
public:
    virtual ~SupplierPaymentBackend() = default;

    virtual std::optional<UserModel> currentUser() = 0;
    virtual std::vector<SupplierModel> suppliers() = 0;
    virtual std::vector<SupplierPaymentModel> payments(const SupplierPaymentQuery& query) = 0;
    virtual bool isOnline() = 0;
    // Stores the payment and lowers the supplier's balance, once per payment
    // id: false when that id is stored already.
    virtual bool createSupplierPayment(const SupplierPaymentModel& payment) = 0;
    virtual std::optional<SupplierPaymentModel> storedPayment(const std::string& id) = 0;
};

inline constexpr std::chrono::milliseconds kSupplierPaymentLimit{5000};

// Posts the payment waiting at most `limit` (raising on failure or when the
// wait ends first; the write itself goes on). Gives the payment as stored:
// a retry whose id an earlier, late write already stored gives that one.
SupplierPaymentModel postSupplierPayment(const std::shared_ptr<SupplierPaymentBackend>& backend,
                                         const SupplierPaymentModel& payment,
                                         std::chrono::milliseconds limit = kSupplierPaymentLimit);

// Over the context's services; online is the synchroniser's flag (online
// when there is no synchroniser).
std::shared_ptr<SupplierPaymentBackend> servicesSupplierPaymentBackend(AppContext& ctx);

}  // namespace tallyvo
