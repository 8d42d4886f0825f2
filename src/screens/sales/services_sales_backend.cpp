/*
 * Serves the sales entry from the cloud while the device counts as online and, for most reads,
 * from the device store or a plain fallback otherwise. Products, van stock and commission settings
 * also fall back when the cloud read throws; other cloud failures go to the caller. loadProducts()
 * keeps its result in lastProducts_, which the van stock methods use when they have no better
 * source, so it has to run before them. A successful van stock read leaves a snapshot on the
 * device, and offlineVanStock() later brings that snapshot up to date from the sales stored there.
 */
#include "screens/sales/services_sales_backend.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "models/enums.h"
#include "services/commission_service.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/service_log.h"
#include "services/session.h"
#include "services/sync_service.h"
#include "utils/customer_rules.h"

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
    // The supplied loader's list is taken as it comes, without the sorting or device fallback
    // below, and an exception from it reaches the caller.
    if (s_.loadProducts) return lastProducts_ = s_.loadProducts();
    std::vector<ProductModel> products;
    if (!offline()) {
        try {
            products = need(s_.firestore)->getProducts();
        } catch (const std::exception& e) {
            logLine(std::string("Error fetching remote products: ") + e.what());
        }
    }
    // An empty list leads to the device whatever the cause: offline, a failed fetch, or a cloud
    // that answered with no products.
    if (products.empty()) products = need(s_.local)->getAllProducts();
    // Lower-casing both names puts "apple" before "Banana", where a plain byte comparison would
    // not. Names that compare equal keep the order their source gave.
    std::stable_sort(products.begin(), products.end(), [](const ProductModel& a, const ProductModel& b) {
        return read::asciiLower(a.name) < read::asciiLower(b.name);
    });
    return lastProducts_ = products;
}

std::vector<CustomerModel> ServicesSalesBackend::customers(const std::optional<std::string>& salesmanId) {
    // The screen then takes the device's customers.
    if (offline()) throw std::runtime_error("offline");
    return need(s_.firestore)->getCustomers(salesmanId);
}

void ServicesSalesBackend::cacheCustomers(const std::vector<CustomerModel>& customers) {
    need(s_.local)->saveCustomers(customers);
}

std::vector<CustomerModel> ServicesSalesBackend::cachedCustomers() {
    // As the server last gave them, with the sales and receipts not pushed yet.
    LocalStorageService& local = *need(s_.local);
    return customer_rules::withDeviceBalances(local.getAllCustomers(), local.getUnsyncedSales(),
                                              local.getUnsyncedReceipts());
}

std::vector<UserModel> ServicesSalesBackend::activeSalesmen() {
    // Offline a sale can still be entered, as a direct sale.
    if (offline()) return {};
    return need(s_.firestore)->getUsersByRole(UserRole::salesman);
}

std::optional<double> ServicesSalesBackend::customerBalance(const std::string& customerId) {
    // The cloud's figure reads 0 when it cannot be worked out: offline the
    // stored balance is shown instead.
    if (offline()) return std::nullopt;
    return need(s_.firestore)->calculateCustomerBalance(customerId);
}

std::map<std::string, double> ServicesSalesBackend::customerBalances(const std::vector<CustomerModel>& customers) {
    if (offline()) return {};
    return need(s_.firestore)->getCustomerBalances(customers);
}

// Worked example: the last read gave 10 of a product at 09:00. A sale from 08:50 that was pending
// then took 2.5, and one from 09:30 took 3, so 4.5 is left and 4 is returned. A sale from 08:00
// that was not pending is already inside the 10 and is skipped.
std::map<std::string, std::int64_t> offlineVanStock(const std::map<std::string, std::int64_t>& lastRead,
                                                    const DateTime& readAt,
                                                    const std::vector<std::string>& pendingAtRead,
                                                    const std::vector<SalesModel>& deviceSales,
                                                    const std::string& salesmanId) {
    std::map<std::string, double> left(lastRead.begin(), lastRead.end());
    for (const auto& sale : deviceSales) {
        // A sale another role entered for this salesman does not lower the figure, since the
        // stored role must be exactly "salesman".
        if (sale.salesmanId != salesmanId || sale.createdByRole != "salesman") continue;
        // A sale made at the very instant of the read counts as included, unless it was on the
        // pending list.
        const bool counted = !(sale.createdAt > readAt) &&
                             std::find(pendingAtRead.begin(), pendingAtRead.end(), sale.id) == pendingAtRead.end();
        if (counted) continue;
        // Products absent from the last read are passed over, because the subscript would
        // otherwise add them with a negative quantity.
        for (const auto& line : sale.lineItems)
            if (left.count(line.productId)) left[line.productId] -= line.baseQuantity;
    }
    std::map<std::string, std::int64_t> out;
    for (const auto& [id, quantity] : left) {
        // Rounds down to whole base units. The small addition absorbs floating-point loss:
        // 2.9999999999 becomes 3, not 2, while 2.5 still becomes 2.
        const auto whole = static_cast<std::int64_t>(std::floor(quantity + 1e-9));
        if (whole >= 1) out[id] = whole;
    }
    return out;
}

std::map<std::string, std::int64_t> ServicesSalesBackend::vanStockFromDevice(const std::string& salesmanId) {
    LocalStorageService& local = *need(s_.local);
    // The snapshot carries its own time and pending ids, so the sales can be matched against the
    // moment of that read.
    if (const auto snapshot = local.getVanStockSnapshot(salesmanId))
        return offlineVanStock(snapshot->stock, snapshot->takenAt, snapshot->pendingSaleIds, local.getAllSales(),
                               salesmanId);
    std::map<std::string, std::int64_t> out;
    // With no snapshot the products' own van figures are used, with no device sales taken off. The
    // result is empty if no products have been loaded.
    for (const auto& p : lastProducts_)
        if (p.vanStock >= 1) out[p.id] = p.vanStock;
    return out;
}

std::map<std::string, std::int64_t> ServicesSalesBackend::vanStock(const std::string& salesmanId) {
    if (!s_.vanStock) {
        std::map<std::string, std::int64_t> out;
        for (const auto& p : lastProducts_)
            if (p.vanStock >= 1) out[p.id] = p.vanStock;
        return out;
    }
    if (!offline()) {
        try {
            // The sales waiting on the device are not in the cloud's figure yet.
            std::vector<std::string> pending;
            // Time and pending ids are taken before the cloud is asked. A sale stamped while the
            // call is running is then later than readAt, so offlineVanStock() subtracts it instead
            // of taking it as included.
            const DateTime readAt = clock::now();
            if (s_.local != nullptr)
                for (const auto& sale : s_.local->getUnsyncedSales())
                    if (sale.salesmanId == salesmanId) pending.push_back(sale.id);
            auto stock = s_.vanStock(salesmanId);
            if (s_.local != nullptr) {
                // A failed snapshot write must not reach the outer catch, which would discard the
                // stock just read and answer from older device data.
                try {
                    s_.local->saveVanStockSnapshot(salesmanId, {stock, readAt, pending});
                } catch (const std::exception& e) {
                    logLine(std::string("Error keeping the van stock on the device: ") + e.what());
                }
            }
            return stock;
        } catch (const std::exception& e) {
            // Without a device store there is nothing to fall back on, and the cloud's own error
            // tells more than the one need() would raise.
            if (s_.local == nullptr) throw;
            logLine(std::string("Error loading salesman van stock: ") + e.what());
        }
    }
    return vanStockFromDevice(salesmanId);
}

std::optional<CommissionModel> ServicesSalesBackend::calculateCommission(const SalesModel& sale,
                                                                         const std::vector<ProductModel>& products) {
    // The commission service is only tested for presence; computeCommission() works out the
    // figure. No commission is a normal answer here, not an error.
    if (s_.commissions == nullptr || !isSalesmanRole(sale.createdByRole)) return std::nullopt;
    // The rule and settings the posting uses: the settings read now, or
    // offline the ones last read (the defaults when none ever were).
    std::optional<std::optional<Json>> settings;
    // An empty outer optional means nothing has been read yet, while an empty inner one means the
    // store answered that it holds no settings. Only the first case leads to the device copy
    // below.
    if (!offline() && s_.firestore) {
        try {
            // Assigned before the device copy is written, so if that write throws, the settings
            // just read still serve this estimate.
            settings = s_.firestore->getCommissionSettings();
            // Written only when changed: the estimate runs at every keystroke of the cash.
            if (s_.local && s_.local->getCommissionSettings() != settings) s_.local->saveCommissionSettings(*settings);
        } catch (const std::exception& e) {
            logLine(std::string("Error reading commission settings: ") + e.what());
        }
    }
    if (!settings && s_.local) settings = s_.local->getCommissionSettings();
    // Every call makes a new id and time, so two estimates of the same sale are separate records.
    return computeCommission(sale, products, CommissionSettings::from(settings ? *settings : std::nullopt), newUuid(),
                             clock::now());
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
    // Reached only after the cloud call has returned. If createSale() throws, the device's
    // customer record is not touched here.
    if (s_.local) keepServerCustomer(*s_.firestore, *s_.local, sale.customerId);
}

void ServicesSalesBackend::updateSale(const SalesModel& sale) { need(s_.firestore)->updateSale(sale); }

}  // namespace tallyvo
