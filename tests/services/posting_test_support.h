/*
 * Gives a test a posting service with an audit service and a notice sender attached, so that what
 * a posting leaves behind can be read back. The set-up hands both to fs_ as plain pointers and
 * selects business B1, the one the stored records belong to by default. The put builders write
 * documents straight to the database, past any posting, whereas the line, sale and receipt
 * builders only fill models that the test then posts or stores itself. Audit entries are read from
 * their collection after a flush, and notices from a list in memory.
 */
#pragma once
// A fixture for postings: audit entries, recorded notices and small builders
// of stored products, batches, customers and sales.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data_test_support.h"
#include "services/notice_sender.h"

namespace tallyvo::testing {

// Keeps notices in memory in the order they are sent. Both send methods and sent() take the same
// mutex, so notices may come from another thread than the one that reads them.
class RecordingNotices final : public NoticeSender {
public:
    struct Notice {
        std::string to;  // role name or user id
        std::string title;
        std::string body;
        std::string category;
        Json data;
    };
    void sendToRole(const std::string& title, const std::string& body, const std::string& category,
                    const Json& data, UserRole role) override {
        std::lock_guard lock(mutex_);
        // A role's enum name goes into the field that otherwise holds a user id, so a test tells
        // the two kinds apart by the value of to.
        sent_.push_back({std::string(enumName(role)), title, body, category, data});
    }
    void sendNotification(const std::string& userId, const std::string& title, const std::string& body,
                          const std::string& category, const Json& data) override {
        std::lock_guard lock(mutex_);
        sent_.push_back({userId, title, body, category, data});
    }
    // Returns a copy made under the lock, so the caller can walk it while more notices arrive.
    std::vector<Notice> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Notice> sent_;
};

class PostingTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        audit_ = std::make_unique<AuditService>(*db_, session_);
        fs_->setAuditService(audit_.get());
        fs_->setNoticeSender(&notices_);
        setBusiness("B1");
    }

    // (action, module, targetName, details) of each audit entry of a record.
    std::vector<std::vector<std::string>> auditOf(const std::string& targetId) {
        // Writes out entries still waiting, which the query below would otherwise miss.
        audit_->flush();
        std::vector<std::vector<std::string>> out;
        const QuerySnapshot snap = db_->collection("audit_logs").where("targetId", "==", targetId).get();
        for (const auto& d : snap.docs()) {
            const Json& m = d.data();
            out.push_back({m["action"], m["module"], m["targetName"], m["details"]});
        }
        return out;
    }

    // Stock is taken as Json, so an integer, a fraction or another value is stored just as the
    // test gives it.
    void putProduct(const std::string& id, Json godown, Json van = 0, double salesPrice = 100,
                    double purchasePrice = 90) {
        put("products", id,
            {{"id", id}, {"businessId", "B1"}, {"name", "Product " + id}, {"unit", "pcs"},
             {"purchasePrice", purchasePrice}, {"salesPrice", salesPrice}, {"godownStock", godown},
             {"vanStock", van}, {"createdAt", "2025-01-01T00:00:00.000"}, {"updatedAt", "2025-01-01T00:00:00.000"}});
    }
    // The batch starts untouched: originalQty and remainingQty are both set to remaining, and date
    // serves as purchase and creation date.
    void putBatch(const std::string& id, const std::string& productId, const std::string& date, double remaining,
                  double cost, const std::string& businessId = "B1") {
        put("stock_batches", id,
            {{"id", id}, {"businessId", businessId}, {"productId", productId}, {"purchaseId", "P-" + id},
             {"purchaseDate", date}, {"originalQty", remaining}, {"remainingQty", remaining},
             {"landedCostPerUnit", cost}, {"createdAt", date}});
    }
    void putCustomer(const std::string& id, Json balance) {
        put("customers", id,
            {{"id", id}, {"businessId", "B1"}, {"name", "Customer " + id}, {"phone", "98"},
             {"outstandingBalance", balance}, {"createdBySalesmanId", "s1"}, {"createdAt", "2025-01-01T00:00:00.000"},
             {"updatedAt", "2025-01-01T00:00:00.000"}});
    }
    // A loading of a salesman's van, so his sales have stock to sell.
    void putVanLoad(const std::string& salesmanId, const std::string& productId, std::int64_t quantity) {
        // The id is made of the three arguments, as in load-s1-B-100, so loading the same quantity
        // of the same product twice names one document, not two.
        const std::string id = "load-" + salesmanId + "-" + productId + "-" + std::to_string(quantity);
        put("van_transactions", id,
            {{"id", id}, {"businessId", "B1"}, {"type", "loading"}, {"salesmanId", salesmanId},
             {"salesmanName", "Ram"}, {"transactionDate", "2025-03-05T08:00:00.000"},
             {"items", Json::array({{{"productId", productId}, {"productName", "Product " + productId},
                                     {"productNameNepali", ""}, {"quantity", quantity}}})},
             {"createdBy", "sk1"}, {"createdAt", "2025-03-05T08:00:00.000"}});
    }
    double remaining(const std::string& batchId) { return stored("stock_batches", batchId)["remainingQty"]; }

    static SalesLineItem line(const std::string& productId, double quantity, double unitPrice = 100,
                              double conversionFactor = 1, double baseQuantity = -1) {
        SalesLineItem l;
        l.productId = productId;
        l.productName = "Product " + productId;
        l.quantity = quantity;
        l.unitPrice = unitPrice;
        l.conversionFactor = conversionFactor;
        // A negative baseQuantity means work it out: 2 boxes with a factor of 12 give 24 base
        // units. Zero or more is stored as given, even if it disagrees with quantity times factor.
        l.baseQuantity = baseQuantity >= 0 ? baseQuantity : quantity * conversionFactor;
        l.sellingUnit = "pcs";
        return l;
    }
    static SalesModel sale(const std::string& id, std::vector<SalesLineItem> lines, std::string role = "owner",
                           double cash = -1) {
        // businessId is left unset; a test that stores the model itself, not through a posting,
        // has to fill it in.
        SalesModel s;
        s.id = id;
        s.invoiceNumber = "LOCAL-" + id;
        s.saleDate = DateTime::local(2025, 3, 5, 10, 0);
        s.salesmanId = "s1";
        s.salesmanName = "Ram";
        s.customerId = "c1";
        s.customerName = "Shop One";
        s.lineItems = std::move(lines);
        for (const auto& l : s.lineItems) s.totalAmount += l.quantity * l.unitPrice - l.discount;
        // A negative cash means paid in full. With a total of 300, the default leaves no credit,
        // cash of 100 leaves 200 and cash of 0 puts all 300 on credit.
        s.cashReceived = cash >= 0 ? cash : s.totalAmount;
        s.creditAmount = s.totalAmount - s.cashReceived;
        s.createdByUserId = "u1";
        s.createdByRole = std::move(role);
        s.createdAt = s.saleDate;
        s.updatedAt = s.saleDate;
        return s;
    }
    // Shop One's receipt, taken by Ram.
    static ReceiptModel receipt(const std::string& id, double amount,
                                const DateTime& when = DateTime::local(2025, 3, 5, 9, 0),
                                const std::string& customerId = "c1") {
        ReceiptModel r;
        r.id = id;
        r.customerId = customerId;
        // The name stays Shop One even when another customerId is passed.
        r.customerName = "Shop One";
        r.salesmanId = "s1";
        r.salesmanName = "Ram";
        r.amount = amount;
        r.receiptDate = when;
        r.createdAt = when;
        return r;
    }

    // Pins the clock for the fixture's whole life, two hours after the default sale and three
    // after the default receipt.
    clock::ScopedNow now_{DateTime::local(2025, 3, 5, 12, 0)};
    RecordingNotices notices_;
    std::unique_ptr<AuditService> audit_;
};

}  // namespace tallyvo::testing
