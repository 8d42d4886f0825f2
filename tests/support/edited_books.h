/*
 * Builds a firm's backup as JSON records, spoils one record per case, and checks how a restore
 * deals with the result. A test takes firm(), applies the case's edit, saves the books with
 * writeFile and hands the path to restoreAndCheck. That last function sees only the file, so the
 * edit must be made and written before it is called. The ids and figures in firm() and the
 * expectations in cases() depend on each other: a changed quantity or price there changes the
 * expected stock here.
 */
#pragma once
// A small firm's backup and hand-edited copies of it, each with what a
// restore writes, refuses and works out again: one table for the embedded
// database and the shared server alike.
//
// The firm: Rice (p1), Oil (p2) and Noodles (p3, 330 opening); bill PB-1
// (paid) brought 20 Rice and 3 Oil, batches pu1_p1 and pu1_p2; INV-0001 sold
// 10 Rice on credit to Shop One from that batch, RET-2 took 2 back onto his
// balance and receipt r1 paid towards it; INV-0002 sold 30 Noodles for cash
// and RET-1 took 5 back. The godown holds 12 Rice, 3 Oil and 305 Noodles.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QString>

#include "models/customer_model.h"
#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/receipt_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "models/stock_batch.h"
#include "models/supplier_model.h"
#include "platform/database/document_db.h"
#include "services/backup_service.h"

namespace tallyvo::edited_books {

// collection -> entries (each with its "__docId__"), in the file's order.
using Books = std::map<std::string, std::vector<Json>>;

inline Json entryOf(Json record, const std::string& id) {
    record["__docId__"] = id;
    return record;
}

// The reference points into the books, so an edit made through it changes the file written later.
// It holds until that collection's list is changed.
inline Json& find(Books& books, const std::string& key, const std::string& id) {
    for (auto& e : books.at(key))
        if (e["__docId__"] == id) return e;
    // An edit that finds no record must stop the test, or the case would run on an unedited file.
    // An unknown collection throws as well, from at().
    throw std::runtime_error("no " + key + " " + id);
}

inline Books firm(const std::string& business, const std::string& owner) {
    const DateTime day = DateTime::local(2026, 11, 2, 10, 0);
    Books b;
    const auto product = [&](const char* id, const char* name, std::int64_t godown, std::int64_t opening) {
        ProductModel p;
        p.id = id;
        p.businessId = business;
        p.name = name;
        p.unit = "pcs";
        p.purchasePrice = 10;
        p.salesPrice = 15;
        p.godownStock = godown;
        p.openingStock = opening;
        p.createdAt = p.updatedAt = day;
        return entryOf(p.toJson(), id);
    };
    // The stock figures agree with the postings below: Rice 0 + 20 - 10 + 2 = 12, Oil 0 + 3 = 3,
    // Noodles 330 - 30 + 5 = 305. The unedited case expects the restore to work out these same
    // figures.
    b["products"] = {product("p1", "Rice", 12, 0), product("p2", "Oil", 3, 0), product("p3", "Noodles", 305, 330)};
    CustomerModel shop;
    shop.id = "c1";
    shop.businessId = business;
    shop.name = "Shop One";
    shop.phone = "9841000001";
    shop.createdAt = shop.updatedAt = day;
    b["customers"] = {entryOf(shop.toJson(), "c1")};
    SupplierModel wholesaler;
    wholesaler.id = "sup1";
    wholesaler.businessId = business;
    wholesaler.name = "Wholesaler";
    b["suppliers"] = {entryOf(wholesaler.toJson(), "sup1")};

    const auto sale = [&](const char* id, const char* number, const char* productId, const char* name, double qty,
                          double price, double cash, const char* batch) {
        SalesLineItem l;
        l.productId = productId;
        l.productName = name;
        l.quantity = qty;
        l.unitPrice = price;
        l.conversionFactor = 1;
        l.baseQuantity = qty;
        l.sellingUnit = "pcs";
        l.costPrice = 10;
        // The whole quantity is costed from a single batch. This is what ties a sale to the bill
        // that brought the goods, beyond the product id they share.
        l.costBreakdown = {BatchCostSlice{batch, qty, 10}};
        SalesModel s;
        s.id = id;
        s.businessId = business;
        s.invoiceNumber = number;
        s.saleDate = s.createdAt = s.updatedAt = day;
        s.salesmanId = owner;
        s.salesmanName = "Hari";
        s.customerId = "c1";
        s.customerName = "Shop One";
        s.lineItems = {l};
        s.totalAmount = qty * price;
        s.cashReceived = cash;
        // INV-0001 comes to 10 x 15 = 150 with no cash, so all of it is credit. INV-0002 comes to
        // 30 x 20 = 600 with 600 in cash, which leaves 0 and makes it paid.
        s.creditAmount = s.totalAmount - cash;
        s.paymentStatus = cash >= s.totalAmount ? PaymentStatus::paid : PaymentStatus::credit;
        s.createdByUserId = owner;
        s.createdByRole = "owner";
        return entryOf(s.toJson(), id);
    };
    b["sales"] = {sale("s1", "INV-0001", "p1", "Rice", 10, 15, 0, "pu1_p1"),
                  sale("s2", "INV-0002", "p3", "Noodles", 30, 20, 600, "opening_p3")};

    PurchaseModel bill;
    bill.id = "pu1";
    bill.businessId = business;
    bill.supplierId = "sup1";
    bill.supplierName = "Wholesaler";
    bill.referenceNumber = "PB-1";
    bill.date = bill.createdAt = DateTime::local(2026, 11, 1, 9, 0);
    bill.items = {PurchaseItemModel{.productId = "p1", .productName = "Rice", .quantity = 20, .purchasePrice = 10,
                                    .total = 200},
                  PurchaseItemModel{.productId = "p2", .productName = "Oil", .quantity = 3, .purchasePrice = 10,
                                    .total = 30}};
    // 200 + 30 = 230, paid in full. The last supplier check in restoreAndCheck counts on that:
    // with nothing owed, refusing the bill or keeping it gives the same balance of 0.
    bill.totalAmount = bill.paidAmount = 230;
    b["purchases"] = {entryOf(bill.toJson(), "pu1")};

    const auto giveBack = [&](const char* id, const char* number, const char* saleId, const char* invoice,
                              const char* productId, const char* name, std::int64_t qty, double price,
                              const char* method) {
        SalesReturnModel r;
        r.id = id;
        r.businessId = business;
        r.returnNumber = number;
        r.originalSaleId = saleId;
        r.originalInvoiceNumber = invoice;
        r.returnDate = r.createdAt = DateTime::local(2026, 11, 3, 10, 0);
        r.customerId = "c1";
        r.customerName = "Shop One";
        r.salesmanId = owner;
        r.returnReason = "damaged";
        r.refundMethod = method;
        r.createdByUserId = owner;
        r.createdByRole = "owner";
        r.lineItems = {ReturnLineItem{.productId = productId, .productName = name, .quantity = qty,
                                      .unitPrice = price, .returnAmount = static_cast<double>(qty) * price,
                                      .conversionFactor = 1, .sellingUnit = "pcs"}};
        // Must equal the line's returnAmount: 5 x 20 = 100 for RET-1 and 2 x 15 = 30 for RET-2.
        // One case breaks just this sum by writing 45.
        r.totalReturnAmount = static_cast<double>(qty) * price;
        return entryOf(r.toJson(), id);
    };
    b["sales_returns"] = {giveBack("ret1", "RET-1", "s2", "INV-0002", "p3", "Noodles", 5, 20, "cash"),
                          giveBack("ret2", "RET-2", "s1", "INV-0001", "p1", "Rice", 2, 15, "adjust_balance")};

    ReceiptModel paid;
    paid.id = "r1";
    paid.businessId = business;
    paid.customerId = "c1";
    paid.customerName = "Shop One";
    paid.amount = 100;
    // This link is why the receipt is refused together with sale s1. Its amount of 100 fits in
    // what the sale leaves open, 150 - 30 returned = 120.
    paid.linkedSaleIds = {"s1"};
    paid.receiptDate = paid.createdAt = DateTime::local(2026, 11, 4, 10, 0);
    b["receipts"] = {entryOf(paid.toJson(), "r1")};

    const auto batch = [&](const char* productId, double original, double left) {
        StockBatch s;
        // The id is made of the bill and the product, and must match the batch name that the Rice
        // sale gives in its cost breakdown.
        s.id = std::string("pu1_") + productId;
        s.businessId = business;
        s.productId = productId;
        s.purchaseId = "pu1";
        s.purchaseDate = s.createdAt = DateTime::local(2026, 11, 1, 9, 0);
        s.originalQty = original;
        s.remainingQty = left;
        s.landedCostPerUnit = 10;
        return entryOf(s.toJson(), s.id);
    };
    // Rice has 20 - 10 sold = 10 left in its batch, while the godown holds 12: the 2 returned
    // units count in the godown but not in the batch.
    b["stock_batches"] = {batch("p1", 20, 10), batch("p2", 3, 3)};
    return b;
}

// The file's text, its collections in the file's order.
inline void writeFile(const QString& path, const Books& books) {
    Json file = Json::object();
    file["metadata"] = Json{{"appName", "Tallyvo"}, {"backupDate", "2026-12-15T10:30:00.000"}};
    for (const auto& c : backup::allCollections()) {
        // Walks the backup's own list of collections and not the map, so a key in the books that
        // the list lacks would not reach the file. A collection the books lack is left out and not
        // written as an empty one.
        const auto it = books.find(c.key);
        if (it == books.end()) continue;
        file[c.key] = Json{{"count", it->second.size()}, {"documents", it->second}};
    }
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << file.dump(2);
}

// One edit and all that should follow from it. The maps for stock and batches name only records
// that are restored; a refused product or batch is checked by its absence instead.
struct Case {
    const char* name;
    std::function<void(Books&)> edit;
    // "key id" -> why it is refused; "" for a fault of its own record (any words).
    std::map<std::string, std::string> refused;
    // The books hold 13 records: 3 products, 1 customer, 1 supplier, 2 sales, 1 purchase, 2
    // returns, 1 receipt and 2 batches. Written and refused must add up to that, as in 7 + 6 for
    // the spoiled bill.
    std::int64_t written;
    // Worked out again from the kept postings.
    std::map<std::string, std::int64_t> godown;        // product -> godown stock
    std::map<std::string, double> batchLeft;           // batch -> remaining
};

// Each edit spoils one record, and the refusal spreads to those that rest on it. With the total of
// INV-0001 changed, the sale, its return RET-2 and receipt r1 all go, leaving 10 to write. Rice is
// then worked out without them: 20 in the godown and 20 in the batch.
inline std::vector<Case> cases() {
    const std::string onSale1 = "it rests on the refused sale INV-0001";
    const std::string settles1 = "it settles the refused sale INV-0001";
    // A bill is refused as a whole. When only the product Rice is at fault, the 3 Oil on the same
    // bill go too, which is why that case expects 0 Oil although nothing in the Oil record was
    // touched.
    const std::string onBill = "it rests on the refused purchase PB-1";
    return {
        {"as the firm wrote it", [](Books&) {}, {}, 13, {{"p1", 12}, {"p2", 3}, {"p3", 305}},
         {{"pu1_p1", 10}, {"pu1_p2", 3}}},
        {"a purchase line of 2.5 Oil",
         [](Books& b) {
             Json& bill = find(b, "purchases", "pu1");
             // The sums are changed to match, 2.5 x 10 = 25 and 200 + 25 = 225, so the broken
             // quantity is the only fault left for the restore to find.
             bill["items"][1]["quantity"] = 2.5;
             bill["items"][1]["total"] = 25.0;
             bill["totalAmount"] = 225.0;
             bill["paidAmount"] = 225.0;
         },
         {{"purchases pu1", ""},
          {"stock_batches pu1_p1", onBill},
          {"stock_batches pu1_p2", onBill},
          {"sales s1", "it sells goods of the refused purchase PB-1"},
          {"sales_returns ret2", onSale1},
          {"receipts r1", settles1}},
         7,
         {{"p1", 0}, {"p2", 0}, {"p3", 305}},
         {}},
        {"a sale's total",
         [](Books& b) { find(b, "sales", "s2")["totalAmount"] = 700.0; },
         {{"sales s2", ""}, {"sales_returns ret1", "it rests on the refused sale INV-0002"}},
         11,
         {{"p1", 12}, {"p2", 3}, {"p3", 330}},
         {{"pu1_p1", 10}, {"pu1_p2", 3}}},
        {"a stock figure below nothing",
         [](Books& b) { find(b, "products", "p1")["godownStock"] = -5; },
         {{"products p1", ""},
          {"purchases pu1", "it buys the refused product Rice"},
          {"sales s1", "it sells the refused product Rice"},
          {"sales_returns ret2", onSale1},
          {"receipts r1", settles1},
          {"stock_batches pu1_p1", onBill},
          {"stock_batches pu1_p2", onBill}},
         6,
         {{"p2", 0}, {"p3", 305}},
         {}},
        {"a receipt resting on an edited sale",
         [](Books& b) { find(b, "sales", "s1")["totalAmount"] = 160.0; },
         {{"sales s1", ""}, {"sales_returns ret2", onSale1}, {"receipts r1", settles1}},
         10,
         {{"p1", 20}, {"p2", 3}, {"p3", 305}},
         {{"pu1_p1", 20}, {"pu1_p2", 3}}},
        {"a return against it",
         [](Books& b) { find(b, "sales_returns", "ret2")["totalReturnAmount"] = 45.0; },
         {{"sales_returns ret2", ""}},
         12,
         {{"p1", 10}, {"p2", 3}, {"p3", 305}},
         {{"pu1_p1", 10}, {"pu1_p2", 3}}},
    };
}

// Restores the case's file into `db`, whose business holds nothing of its
// own yet, as the screen does (checked, confirmed, restored), and checks what
// is written, refused and worked out again; then that checking the file again
// finds nothing to write.
inline void restoreAndCheck(DocumentDatabase& db, const backup::RestoreTarget& target, const QString& path,
                            const Case& c) {
    const auto plan = backup::checkBackup(db, target, path);
    std::map<std::string, std::string> why, expected = c.refused;
    for (const auto& r : plan.refusals) why[r.key + " " + r.id] = r.reason;
    // Where the case gives no wording, the actual reason is copied in so that the maps can match.
    // A record that was not refused, or was refused without a reason, keeps its "" and fails the
    // comparison. The count() test comes first because why[record] would add a missing record to
    // the map.
    for (auto& [record, reason] : expected)
        if (reason.empty() && why.count(record) > 0 && !why[record].empty()) reason = why[record];
    // Compares the whole maps, so a refusal that the case does not name fails as well as one that
    // is missing.
    EXPECT_EQ(why, expected);
    EXPECT_EQ(plan.written(), c.written);
    const auto result = backup::restoreBackup(db, target, path, DateTime::local(2026, 12, 20, 9, 0), {}, &plan);
    // The restored count includes records that were already there unchanged, so these come off
    // before it is compared with the plan.
    EXPECT_EQ(result.restored - result.unchanged, plan.written()) << result.firstError;
    EXPECT_EQ(result.errors, plan.refused()) << result.firstError;
    for (const auto& [record, reason] : c.refused) {
        // The record name is split at its first space: "sales_returns ret2" gives the collection
        // sales_returns and the id ret2.
        const auto space = record.find(' ');
        EXPECT_FALSE(db.collection(record.substr(0, space)).doc(record.substr(space + 1)).get().exists()) << record;
    }
    // Answers null for a missing document or field, so the check fails with the record's id in its
    // message and does not throw.
    const auto field = [&](const char* key, const std::string& id, const char* name) {
        const DocumentSnapshot d = db.collection(key).doc(id).get();
        return d.exists() ? d.data().value(name, Json()) : Json();
    };
    for (const auto& [id, stock] : c.godown) EXPECT_EQ(field("products", id, "godownStock"), stock) << id;
    for (const auto& [id, left] : c.batchLeft) EXPECT_EQ(field("stock_batches", id, "remainingQty"), left) << id;
    // The bill was paid: what the supplier is owed stays nothing whatever is refused.
    EXPECT_EQ(field("suppliers", "sup1", "outstandingBalance"), 0.0);
    // A second check of the same file has nothing to write, since the kept records now stand in
    // the database. The spoiled records are still refused in the same number, so everyRecordHere
    // may be true only for the case that refuses nothing.
    const auto again = backup::checkBackup(db, target, path);
    EXPECT_EQ(again.written(), 0);
    EXPECT_EQ(again.refused(), plan.refused());
    EXPECT_EQ(backup::everyRecordHere(again), c.refused.empty());
}

}  // namespace tallyvo::edited_books
