/*
 * Connects supplier payments to the running application's services and limits how long a payment
 * write is waited for. The adapter class forwards its calls to the database, session and
 * synchroniser taken from the context, while postSupplierPayment works over any backend and
 * decides which payment counts as the stored one.
 */
#include "screens/suppliers/supplier_payment_backend.h"

#include <atomic>
#include <stdexcept>

#include "core/app_context.h"
#include "services/firestore_service.h"
#include "services/session.h"
#include "services/sync_service.h"
#include "utils/time_limit.h"

namespace tallyvo {

namespace {

class ServicesSupplierPaymentBackend final : public SupplierPaymentBackend {
public:
    // Keeps plain pointers it does not own, so the services must outlive this object.
    explicit ServicesSupplierPaymentBackend(AppContext& ctx) : fs_(ctx.firestore), session_(ctx.session), sync_(ctx.sync) {}

    std::optional<UserModel> currentUser() override { return session_ ? session_->currentUser() : std::nullopt; }
    std::vector<SupplierModel> suppliers() override { return cloud().getSuppliers(); }
    std::vector<SupplierPaymentModel> payments(const SupplierPaymentQuery& query) override {
        return cloud().getSupplierPayments(query);
    }
    bool isOnline() override { return sync_ ? sync_->isOnline() : true; }
    bool createSupplierPayment(const SupplierPaymentModel& payment) override {
        return cloud().createSupplierPayment(payment);
    }
    std::optional<SupplierPaymentModel> storedPayment(const std::string& id) override {
        return cloud().getSupplierPayment(id);
    }

private:
    // A missing database becomes an exception at the call, so callers handle it like any other
    // failed read or write.
    FirestoreService& cloud() {
        if (!fs_) throw std::runtime_error("no database");
        return *fs_;
    }
    FirestoreService* fs_;
    const Session* session_;
    SyncService* sync_;
};

}  // namespace

// Example: a payment of 500 passes the limit but is stored later; a retry with the same id and 600
// gets false from the backend, and the stored 500 is returned.
SupplierPaymentModel postSupplierPayment(const std::shared_ptr<SupplierPaymentBackend>& backend,
                                         const SupplierPaymentModel& payment, std::chrono::milliseconds limit) {
    // The write may outlive the wait: it owns what it touches.
    auto posted = std::make_shared<std::atomic<bool>>(false);
    runWithin([backend, payment, posted] { posted->store(backend->createSupplierPayment(payment)); }, limit);
    if (posted->load()) return payment;
    // The id was stored by an earlier try whose wait ended first.
    return backend->storedPayment(payment.id).value_or(payment);
}

std::shared_ptr<SupplierPaymentBackend> servicesSupplierPaymentBackend(AppContext& ctx) {
    return std::make_shared<ServicesSupplierPaymentBackend>(ctx);
}

}  // namespace tallyvo
