// What the services refuse to store however the record reached them (the
// form, an import), with nothing written; and a product's stock edited by
// hand staying one movement of its ledger.

#include <gtest/gtest.h>

#include <functional>

#include "data_test_support.h"
#include "platform/device/recording_link_opener.h"
#include "services/message_service.h"
#include "services/service_error.h"
#include "services/whatsapp_service.h"
#include "utils/product_ledger.h"

namespace tallyvo::testing {
namespace {

// Starts with a signed-in user of business B1, so stored records are stamped with it although the
// builders below leave the business unset.
class EntryRefusalsTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        setBusiness("B1");
    }
    // A product that passes every check, with 200 in the godown, the same 200 as its opening, and
    // nothing set for the van. A case then spoils a single field, so the refusal can come from
    // that field alone.
    static ProductModel product(const std::string& id) {
        ProductModel p;
        p.id = id;
        p.name = "Sugar";
        p.unit = "packet";
        p.purchasePrice = 92;
        p.salesPrice = 110;
        p.godownStock = 200;
        p.openingStock = 200;
        p.createdAt = DateTime::local(2026, 12, 16, 5);
        return p;
    }
    static CustomerModel customer(const std::string& id, const std::string& phone) {
        CustomerModel c;
        c.id = id;
        c.name = "Shop " + id;
        c.phone = phone;
        return c;
    }
    // Counts the whole collection, whatever business the documents belong to, so a stray write
    // under another business would show too.
    std::size_t count(const char* collection) { return db_->collection(collection).get().size(); }
};

TEST_F(EntryRefusalsTest, TheSavingCodeRefusesWhatTheBooksCannotCarry) {
    // One good product and one good customer go in first. They are the targets for the edit cases,
    // and they make the later counts 1 instead of 0.
    fs_->createProduct(product("stored"));
    fs_->createCustomer(customer("stored", "9841000000"));
    const ProductModel loaded = *fs_->getProductById("stored");
    const CustomerModel storedCustomer = *fs_->getCustomerById("stored");
    // Raw copies taken before the cases run; comparing whole documents catches a change to any
    // field, not just the one being refused.
    const Json productBefore = stored("products", "stored");
    const Json customerBefore = stored("customers", "stored");

    struct Case {
        const char* what;
        std::function<void()> save;
        std::string message;
    };
    // Builds a valid product under an id not yet stored and lets the case change it, so a refusal
    // cannot be blamed on a duplicate id.
    const auto productWith = [](std::function<void(ProductModel&)> change) {
        ProductModel p = product("new");
        change(p);
        return p;
    };
    const auto customerWith = [](std::function<void(CustomerModel&)> change) {
        CustomerModel c = customer("new", "9841111111");
        change(c);
        return c;
    };
    // Both ways in are covered: creating a record, and editing a stored one from a loaded copy.
    // The expected text is compared in full, so rewording a message in the service means changing
    // it here as well.
    const std::vector<Case> cases = {
        {"a negative purchase price", [&] { fs_->createProduct(productWith([](auto& p) { p.purchasePrice = -10; })); },
         "Purchase Price cannot be negative"},
        {"a negative sales price (import)", [&] { fs_->createProduct(productWith([](auto& p) { p.salesPrice = -20; })); },
         "Sales Price cannot be negative"},
        {"a negative godown stock", [&] { fs_->createProduct(productWith([](auto& p) { p.godownStock = -20; })); },
         "Godown Stock cannot be negative"},
        {"a negative van stock", [&] { fs_->createProduct(productWith([](auto& p) { p.vanStock = -5; })); },
         "Van Stock cannot be negative"},
        {"a unit sold below 0",
         [&] { fs_->createProduct(productWith([](auto& p) { p.sellingUnits = {{"box", 12, -1}}; })); },
         "Selling unit \"box\" price cannot be negative"},
        {"an edit to a negative price",
         [&] {
             // The edit starts as a copy of the loaded product, so the two versions passed on
             // differ in the price alone.
             ProductModel e = loaded;
             e.purchasePrice = -10;
             fs_->updateProductChanges(loaded, e);
         },
         "Purchase Price cannot be negative"},
        {"an edit to a negative godown stock",
         [&] {
             ProductModel e = loaded;
             e.godownStock = -20;
             fs_->updateProductChanges(loaded, e);
         },
         "Godown Stock cannot be negative"},
        {"letters in a phone", [&] { fs_->createCustomer(customerWith([](auto& c) { c.phone = "98abc12xyz"; })); },
         "Phone Number may hold only digits, with an optional + in front"},
        {"letters in a phone through the form's check",
         [&] { fs_->createCustomerIfPhoneFree(customerWith([](auto& c) { c.phone = "abcdefghij"; }), std::nullopt); },
         "Phone Number may hold only digits, with an optional + in front"},
        {"a negative credit limit",
         [&] { fs_->createCustomer(customerWith([](auto& c) { c.creditLimit = -1000; })); },
         "Credit Limit cannot be negative"},
        {"an edit to a negative credit limit",
         [&] {
             CustomerModel e = storedCustomer;
             e.creditLimit = -500;
             fs_->updateCustomerFormFields(e);
         },
         "Credit Limit cannot be negative"},
    };
    for (const auto& c : cases) {
        try {
            c.save();
            // Reached when the save did not throw. The failure is recorded without stopping, so
            // the remaining cases still run; an exception other than ServiceError would leave the
            // loop and end the test.
            ADD_FAILURE() << c.what << ": saved";
        } catch (const ServiceError& e) {
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
        // Still the one product and one customer stored at the start. These checks run after each
        // case, so a partial write is reported under the case that made it.
        EXPECT_EQ(count("products"), 1u) << c.what;
        EXPECT_EQ(count("customers"), 1u) << c.what;
        // A refused stock edit must not leave its ledger movement behind either.
        EXPECT_EQ(count("stock_adjustments"), 0u) << c.what;
        EXPECT_EQ(stored("products", "stored"), productBefore) << c.what;
        EXPECT_EQ(stored("customers", "stored"), customerBefore) << c.what;
    }

    // An advance is a negative opening balance: kept.
    fs_->createCustomer(customerWith([](auto& c) { c.openingBalance = c.outstandingBalance = -1500; }));
    EXPECT_EQ(fs_->getCustomerById("new")->openingBalance, -1500.0);
    // A godown oversold below 0 before still lets the rest of the product be edited.
    fs_->incrementProductStock("stored", -250, 0);
    // The increment is not held to the "cannot be negative" rule: 200 - 250 leaves the godown at
    // -50.
    const ProductModel oversold = *fs_->getProductById("stored");
    ProductModel renamed = oversold;
    renamed.name = "Sugar 1kg";
    // Both versions carry the same -50, so this is a change of name and not a stock edit; refusing
    // it would lock every oversold product against editing.
    fs_->updateProductChanges(oversold, renamed);
    EXPECT_EQ(fs_->getProductById("stored")->name, "Sugar 1kg");
}

// An import's products go many to a write; a row the books cannot carry is
// refused alone, in its place, and the rest are stored with their business.
TEST_F(EntryRefusalsTest, AnImportsProductsAreStoredManyToAWriteAndABadRowOnlyRefusesItself) {
    std::vector<ProductModel> rows;
    for (int i = 0; i < 450; ++i) rows.push_back(product("p" + std::to_string(i)));
    // Two bad rows far apart, with good rows before, between and after them, show that a refusal
    // neither stops the import nor takes its neighbours along.
    rows[7].salesPrice = -20;
    rows[301].godownStock = -5;
    const std::vector<std::string> refusals = fs_->createProducts(rows);
    // The result runs parallel to the input: entry i belongs to row i, and an empty string means
    // the row was stored. The size is asserted first because the loop indexes both.
    ASSERT_EQ(refusals.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool bad = i == 7 || i == 301;
        EXPECT_EQ(refusals[i].empty(), !bad) << i << " " << refusals[i];
        EXPECT_EQ(stored("products", rows[i].id).is_null(), bad) << i;
    }
    EXPECT_EQ(refusals[7], "Sales Price cannot be negative");
    EXPECT_EQ(refusals[301], "Godown Stock cannot be negative");
    // 450 rows less the two refused.
    EXPECT_EQ(count("products"), 448u);
    // The last row is stored as well, so no remainder is lost at the end, and its business comes
    // from the session since product() sets none.
    EXPECT_EQ(stored("products", "p449")["businessId"], "B1");
}

TEST_F(EntryRefusalsTest, AStockEditIsAMovementAndTheLedgerEndsAtTheStock) {
    fs_->createProduct(product("p1"));
    // A sale of 12 packets taken from the godown.
    SalesModel sale;
    sale.id = "s1";
    sale.businessId = "B1";
    sale.invoiceNumber = "INV-0001";
    sale.customerName = "Ram Store";
    sale.saleDate = DateTime::local(2026, 12, 16, 9);
    // 12 packets with a conversion factor of 1 make a base quantity of 12, the amount the ledger
    // has to take off.
    sale.lineItems = {{.productId = "p1", .quantity = 12, .unitPrice = 110, .conversionFactor = 1, .baseQuantity = 12}};
    put("sales", "s1", sale.toJson());
    // put() stores the sale document without touching stock, so the godown is lowered by hand: 200
    // - 12 = 188. Without this step the product and its ledger would disagree before the edit
    // begins.
    fs_->incrementProductStock("p1", -12, 0);

    // The form was opened at 188 and the user types 190 in the godown and 4 in the van.
    const ProductModel loaded = *fs_->getProductById("p1");
    ASSERT_EQ(loaded.godownStock, 188);
    // The loaded version is kept beside the edited one, because the service gets both and the
    // movement is the difference between them: 188 to 190 is +2, and 0 to 4 is +4.
    ProductModel edited = loaded;
    edited.godownStock = 190;
    edited.vanStock = 4;
    {
        // Sets the time to 11:00 for this block, so the time stamped on the adjustments can be
        // compared exactly.
        const clock::ScopedNow at(DateTime::local(2026, 12, 16, 11));
        fs_->updateProductChanges(loaded, edited);
    }

    const ProductModel after = *fs_->getProductById("p1");
    EXPECT_EQ(after.godownStock, 190);
    EXPECT_EQ(after.openingStock, 200);  // the opening stays what it was
    const auto adjustments = fs_->getStockAdjustments();
    // One adjustment for the godown and one for the van, both approved at once, since the stock
    // itself has already changed.
    ASSERT_EQ(adjustments.size(), 2u);
    for (const auto& a : adjustments) {
        EXPECT_EQ(a.status, AdjustmentStatus::approved);
        EXPECT_EQ(a.updatedAt, DateTime::local(2026, 12, 16, 11));
        EXPECT_EQ(a.adjustedBy, "owner1");
    }

    // Built from the product as it is after the edit, together with the sale and both adjustments:
    // 200 - 12 + 2 + 4 = 194, which has to equal the stock of 190 + 4.
    const auto ledger = product_ledger::buildLedger(after, fs_->getSales(), fs_->getPurchases(), adjustments,
                                                    fs_->getSalesReturns());
    ASSERT_EQ(ledger.entries.size(), 4u);  // opening, sale, godown +2, van +4
    // Entries run newest first: the front one carries the closing balance and the back one is the
    // opening of 200.
    EXPECT_EQ(ledger.entries.front().balance, after.godownStock + after.vanStock);
    EXPECT_EQ(ledger.entries.back().inQty, 200);
    // In is 200 + 2 + 4 = 206 and out is 12, which leaves 194.
    EXPECT_EQ(ledger.totalIn - ledger.totalOut, 194);
}

TEST(UnsentMessages, WhatNoProgramOpensComesBackToShow) {
    RecordingLinkOpener nothing;
    // With no scheme openable every link is turned down, which stands for a device without a
    // messaging program.
    nothing.openableSchemes.clear();
    CustomerModel c;
    c.name = "Sita Store";
    c.phone = "9841000001";
    SalesModel sale;
    sale.invoiceNumber = "INV-0003";
    sale.totalAmount = 550;
    sale.creditAmount = 550;
    std::string unsent;
    EXPECT_FALSE(MessageService::sendSalesInvoice(nothing, sale, c, 550, &unsent));
    EXPECT_EQ(unsent, messages::salesInvoiceSms(sale, 550));
    // Cleared between the two sends, so text left by the first cannot make the second check pass.
    unsent.clear();
    EXPECT_FALSE(WhatsAppService::shareInvoice(nothing, c.phone, sale, &unsent));
    // The WhatsApp text comes back trimmed, unlike the SMS text above, which is compared as built.
    EXPECT_EQ(unsent, messages::trimmed(messages::whatsAppInvoice(sale)));

    // Handed on: nothing comes back.
    RecordingLinkOpener all;
    all.openableSchemes.insert(QStringLiteral("https"));
    unsent.clear();
    EXPECT_TRUE(MessageService::sendSalesInvoice(all, sale, c, 550, &unsent));
    EXPECT_TRUE(WhatsAppService::shareInvoice(all, c.phone, sale, &unsent));
    // Neither send may write to the string on success, as a caller takes text in it as a message
    // still to be shown.
    EXPECT_TRUE(unsent.empty());
}

}  // namespace
}  // namespace tallyvo::testing
