#include "screens/sales/services_sales_backend.h"

#include <algorithm>
#include <stdexcept>

#include "models/enums.h"
#include "services/commission_service.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/service_log.h"
#include "services/session.h"

namespace tallyvo {

namespace {

// A service the running program has not made: every call needing it fails,
// and the screen shows that as a load or save error.
template <class T>
T* need(T* service) {
    if (service == nullptr) throw std::runtime_error("the database is not available");
    return service;
}

}  // namespace

ServicesSalesBackend::ServicesSalesBackend(SalesBackendServices services) : s_(std::move(services)) {}

std::optional<UserModel> ServicesSalesBackend::currentUser() { return need(s_.session)->currentUser(); }

std::vector<ProductModel> ServicesSalesBackend::loadProducts() {
    if (s_.loadProducts) return lastProducts_ = s_.loadProducts();
    std::vector<ProductModel> products;
    try {
        products = need(s_.firestore)->getProducts();
    } catch (const std::exception& e) {
        logLine(std::string("Error fetching remote products: ") + e.what());
    }
    if (products.empty()) products = need(s_.local)->getAllProducts();
    std::stable_sort(products.begin(), products.end(), [](const ProductModel& a, const ProductModel& b) {
        return read::asciiLower(a.name) < read::asciiLower(b.name);
    });
    return lastProducts_ = products;
}

std::vector<CustomerModel> ServicesSalesBackend::customers(const std::optional<std::string>& salesmanId) {
    return need(s_.firestore)->getCustomers(salesmanId);
}

void ServicesSalesBackend::cacheCustomers(const std::vector<CustomerModel>& customers) {
    need(s_.local)->saveCustomers(customers);
}

std::vector<CustomerModel> ServicesSalesBackend::cachedCustomers() { return need(s_.local)->getAllCustomers(); }

std::vector<UserModel> ServicesSalesBackend::activeSalesmen() {
    return need(s_.firestore)->getUsersByRole(UserRole::salesman);
}

std::optional<double> ServicesSalesBackend::customerBalance(const std::string& customerId) {
    return need(s_.firestore)->calculateCustomerBalance(customerId);
}

std::map<std::string, std::int64_t> ServicesSalesBackend::vanStock(const std::string& salesmanId) {
    if (s_.vanStock) return s_.vanStock(salesmanId);
    std::map<std::string, std::int64_t> out;
    for (const auto& p : lastProducts_)
        if (p.vanStock >= 1) out[p.id] = p.vanStock;
    return out;
}

std::optional<CommissionModel> ServicesSalesBackend::calculateCommission(const SalesModel& sale,
                                                                         const std::vector<ProductModel>& products) {
    if (s_.commissions == nullptr) return std::nullopt;
    return s_.commissions->calculateCommission(sale, products);
}

std::string ServicesSalesBackend::nextInvoiceNumber() { return need(s_.firestore)->getNextInvoiceNumber(); }

void ServicesSalesBackend::saveLocal(const SalesModel& sale) { need(s_.local)->saveSale(sale); }

void ServicesSalesBackend::markSynced(const std::string& saleId) { need(s_.local)->markSaleAsSynced(saleId); }

std::optional<std::string> ServicesSalesBackend::activeTripId() {
    return s_.activeTripId ? s_.activeTripId() : std::nullopt;
}

void ServicesSalesBackend::addSaleToTrip(const std::string& saleId) {
    if (s_.addSaleToTrip) s_.addSaleToTrip(saleId);
}

bool ServicesSalesBackend::isOnline() { return s_.isOnline ? s_.isOnline() : true; }

void ServicesSalesBackend::createSale(const SalesModel& sale, const std::optional<CommissionModel>& commission) {
    need(s_.firestore)->createSale(sale, commission);
}

void ServicesSalesBackend::updateSale(const SalesModel& sale) { need(s_.firestore)->updateSale(sale); }

}  // namespace tallyvo
