#pragma once
// The sales entry's backend over the application's services. The parts a
// service of its own provides (product list, van stock, the day trip, the
// connection flag) come in as functions, so the route that opens the
// screen passes what the running application has.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "screens/sales/sales_entry_backend.h"

namespace tallyvo {

class CommissionService;
class FirestoreService;
class LocalStorageService;
class Session;

// A missing database, device store or session makes the calls that need it
// fail (shown by the screen as a load or save error).
struct SalesBackendServices {
    FirestoreService* firestore = nullptr;
    LocalStorageService* local = nullptr;
    CommissionService* commissions = nullptr;
    const Session* session = nullptr;
    // Loads and gives the product list; without it, the cloud's products
    // (the device's when the cloud fails), sorted by name.
    std::function<std::vector<ProductModel>()> loadProducts{};
    // Base units in a salesman's van; without it, the products' van figures.
    std::function<std::map<std::string, std::int64_t>(const std::string& salesmanId)> vanStock{};
    std::function<std::optional<std::string>()> activeTripId{};
    std::function<void(const std::string& saleId)> addSaleToTrip{};
    // Without it the device counts as online. Offline, the lists come from
    // the device: products, customers, the stored balances and the van stock
    // last read (see offlineVanStock).
    std::function<bool()> isOnline{};
};

// A salesman's van stock while the cloud cannot be reached: the last stock
// read from it, less what his sales on the device took since (those saved
// after the read, and those then still waiting to be pushed); entries below
// 1 left out.
std::map<std::string, std::int64_t> offlineVanStock(const std::map<std::string, std::int64_t>& lastRead,
                                                    const DateTime& readAt,
                                                    const std::vector<std::string>& pendingAtRead,
                                                    const std::vector<SalesModel>& deviceSales,
                                                    const std::string& salesmanId);

class ServicesSalesBackend final : public SalesEntryBackend {
public:
    explicit ServicesSalesBackend(SalesBackendServices services);

    std::optional<UserModel> currentUser() override;
    std::vector<ProductModel> loadProducts() override;
    std::vector<CustomerModel> customers(const std::optional<std::string>& salesmanId) override;
    void cacheCustomers(const std::vector<CustomerModel>& customers) override;
    std::vector<CustomerModel> cachedCustomers() override;
    std::vector<UserModel> activeSalesmen() override;
    std::optional<double> customerBalance(const std::string& customerId) override;
    std::map<std::string, double> customerBalances(const std::vector<CustomerModel>& customers) override;
    std::map<std::string, std::int64_t> vanStock(const std::string& salesmanId) override;
    std::optional<CommissionModel> calculateCommission(const SalesModel& sale,
                                                       const std::vector<ProductModel>& products) override;
    std::string nextInvoiceNumber() override;
    void saveLocal(const SalesModel& sale) override;
    void markSynced(const std::string& saleId) override;
    std::optional<std::string> activeTripId() override;
    void addSaleToTrip(const std::string& saleId) override;
    bool isOnline() override;
    void createSale(const SalesModel& sale, const std::optional<CommissionModel>& commission) override;
    void updateSale(const SalesModel& sale) override;

private:
    bool offline() const { return s_.isOnline && !s_.isOnline(); }
    std::map<std::string, std::int64_t> vanStockFromDevice(const std::string& salesmanId);

    SalesBackendServices s_;
    std::vector<ProductModel> lastProducts_;
};

}  // namespace tallyvo
