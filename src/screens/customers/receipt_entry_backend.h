#pragma once
// What receipt entry needs of the application's services, as one narrow
// interface: the screen is tested against the real services or a slowed
// copy, and servicesReceiptBackend wires it to the running application.
// Every call is synchronous, may run off the UI thread, and raises on failure.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/customer_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "models/user_model.h"
#include "utils/receipt_rules.h"

namespace tallyvo {

struct AppContext;
struct ReceiptQuery;

struct CustomerAccount {
    std::vector<SalesModel> sales;
    std::vector<ReceiptModel> receipts;
    std::vector<SalesReturnModel> returns;
};

class ReceiptEntryBackend {
public:
    virtual ~ReceiptEntryBackend() = default;

    virtual std::optional<UserModel> currentUser() = 0;
    virtual std::vector<CustomerModel> cachedCustomers() = 0;
    virtual std::vector<CustomerModel> cloudCustomers(const std::optional<std::string>& salesmanId) = 0;
    virtual void cacheCustomers(const std::vector<CustomerModel>& customers) = 0;
    virtual std::vector<ReceiptModel> cachedReceipts() = 0;
    virtual std::vector<ReceiptModel> cloudReceipts(const ReceiptQuery& query) = 0;
    // Keeps downloaded receipts on the device, marked as synchronised.
    virtual void cacheSyncedReceipts(const std::vector<ReceiptModel>& receipts) = 0;
    // The customer's sales, with the receipts and returns that pay them off
    // (receipts still only on the device too). Raises when the sales cannot
    // be read; goes on without receipts or returns that cannot.
    virtual CustomerAccount customerAccount(const std::string& customerId) = 0;
    // The customer's bills with something still owed, oldest first. This
    // default settles his whole account (customerAccount); the services'
    // backend reads the running figures instead where they are kept.
    virtual std::vector<receipt_rules::UnpaidBill> unpaidBills(const CustomerModel& customer) {
        const CustomerAccount a = customerAccount(customer.id);
        return receipt_rules::unpaidBills(customer, a.sales, a.receipts, a.returns);
    }
    virtual void saveLocal(const ReceiptModel& receipt) = 0;
    virtual void markSynced(const std::string& receiptId) = 0;
    virtual std::optional<std::string> activeTripId() = 0;
    virtual void addReceiptToTrip(const std::string& receiptId) = 0;
    virtual bool isOnline() = 0;
    // Posts the receipt and lowers the customer's balance, once per receipt id.
    virtual void createReceipt(const ReceiptModel& receipt) = 0;
};

inline constexpr std::chrono::milliseconds kReceiptCloudLimit{3000};

// Keeps the receipt on the device, adds it to the day trip and, online,
// posts it waiting at most `cloudLimit`; a failed or late post leaves it
// unsynchronised for the synchroniser. Raises only when the device copy
// cannot be written. Gives the receipt as kept (isSynced when posted).
ReceiptModel saveReceipt(const std::shared_ptr<ReceiptEntryBackend>& backend, ReceiptModel receipt,
                         std::chrono::milliseconds cloudLimit = kReceiptCloudLimit);

// Over the context's services: the device store, the cloud, the day trip
// and the synchroniser's online flag (online when there is no synchroniser).
std::shared_ptr<ReceiptEntryBackend> servicesReceiptBackend(AppContext& ctx);

}  // namespace tallyvo
