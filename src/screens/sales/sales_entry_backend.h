#pragma once
// What the sales entry screen and its save need of the application's
// services, as one narrow interface: the screen is tested against a fake,
// and services_sales_backend wires it to the real services.
//
// Every call is synchronous and may be made off the UI thread; a call
// that fails raises.

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/commission_model.h"
#include "models/customer_model.h"
#include "models/product_model.h"
#include "models/sales_model.h"
#include "models/user_model.h"

namespace tallyvo {

class SalesEntryBackend {
public:
    virtual ~SalesEntryBackend() = default;

    virtual std::optional<UserModel> currentUser() = 0;
    // The product list after loading it (never raises).
    virtual std::vector<ProductModel> loadProducts() = 0;
    // The active customers of the business, or those the salesman created.
    virtual std::vector<CustomerModel> customers(const std::optional<std::string>& salesmanId) = 0;
    virtual void cacheCustomers(const std::vector<CustomerModel>& customers) = 0;
    virtual std::vector<CustomerModel> cachedCustomers() = 0;
    virtual std::vector<UserModel> activeSalesmen() = 0;
    // Opening balance + credit - receipts; none when it could not be worked out.
    virtual std::optional<double> customerBalance(const std::string& customerId) = 0;
    // The same for every customer of the picker, in one read where the
    // back end can (grouped sums); a customer left out shows his stored
    // balance. This default asks customer by customer.
    virtual std::map<std::string, double> customerBalances(const std::vector<CustomerModel>& customers) {
        std::map<std::string, double> out;
        for (const auto& c : customers) {
            try {
                if (const auto b = customerBalance(c.id)) out.emplace(c.id, *b);
            } catch (const std::exception&) {
                // left out: his stored balance shows
            }
        }
        return out;
    }
    virtual std::map<std::string, std::int64_t> vanStock(const std::string& salesmanId) = 0;
    virtual std::optional<CommissionModel> calculateCommission(const SalesModel& sale,
                                                               const std::vector<ProductModel>& products) = 0;

    virtual std::string nextInvoiceNumber() = 0;
    virtual void saveLocal(const SalesModel& sale) = 0;
    virtual void markSynced(const std::string& saleId) = 0;
    virtual std::optional<std::string> activeTripId() = 0;
    virtual void addSaleToTrip(const std::string& saleId) = 0;
    virtual bool isOnline() = 0;
    // Posts a new sale once per id: stock, the customer's balance by the
    // credit and the commission move inside the posting.
    virtual void createSale(const SalesModel& sale, const std::optional<CommissionModel>& commission) = 0;
    // Rewrites a stored sale; moves nothing.
    virtual void updateSale(const SalesModel& sale) = 0;
};

}  // namespace tallyvo
