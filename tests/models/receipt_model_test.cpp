/*
 * Checks the reading and writing of a receipt record against one complete stored map. Tests either
 * use that map as it is or pass a small edit to receiptWith, which applies it to a fresh copy. The
 * result is compared as dumped text, or the read is expected to raise RecordReadError.
 */
#include <gtest/gtest.h>

#include <functional>

#include "models/receipt_model.h"

using namespace tallyvo;

namespace {

// Holds both a null optional (referenceNumber, notes) and filled ones, so the round trip covers
// the two forms. isSynced is true, the opposite of its default, so a reader that ignored the key
// would be noticed.
const char* const kReceipt =
    R"({"id":"r1","businessId":"B1","customerId":"c1","customerName":"Shiva Store",)"
    R"("customerNameNepali":"","salesmanId":"u7","salesmanName":"Ram","amount":1500.0,)"
    R"("paymentMode":"cheque","referenceNumber":null,"chequeNumber":"000123",)"
    R"("chequeDate":"2024-03-10T00:00:00.000","bankName":"Nabil Bank","notes":null,)"
    R"("receiptDate":"2024-03-05T10:00:00.000","createdAt":"2024-03-05T10:00:01.500",)"
    R"("isSynced":true,"tripId":"t9","linkedSaleIds":["s1","s4"]})";

// Parses the text anew on each call, so an edit made for one case cannot leak into the next.
Json receiptWith(const std::function<void(Json&)>& change) {
    Json m = Json::parse(kReceipt);
    change(m);
    return m;
}

TEST(ReceiptModelTest, StoredMapReadsAndWritesBackUnchanged) {
    EXPECT_EQ(dumpJson(ReceiptModel::fromJson(Json::parse(kReceipt)).toJson()),
              dumpJson(Json::parse(kReceipt)));
}

TEST(ReceiptModelTest, MissingKeysReadTheirDefaults) {
    const ReceiptModel r = ReceiptModel::fromJson(receiptWith([](Json& m) {
        for (const char* k : {"paymentMode", "linkedSaleIds", "chequeNumber", "bankName", "tripId",
                              "isSynced"})
            m.erase(k);
        m["chequeDate"] = nullptr;
        // A whole number in a real field is accepted and comes back as 1500.0 in the text below.
        m["amount"] = 1500;
        m["updatedAt"] = "2024-03-05T10:00:02.000";  // added by the receipt posting
    }));
    EXPECT_EQ(r.paymentMode, "cash");
    EXPECT_TRUE(r.linkedSaleIds.empty());
    EXPECT_FALSE(r.chequeDate.has_value());
    // Absent optionals are written as explicit nulls and an absent list as [], so the written map
    // has its full set of keys whatever was stored. The extra updatedAt does not reappear.
    EXPECT_EQ(dumpJson(r.toJson()),
              R"({"id":"r1","businessId":"B1","customerId":"c1","customerName":"Shiva Store",)"
              R"("customerNameNepali":"","salesmanId":"u7","salesmanName":"Ram","amount":1500.0,)"
              R"("paymentMode":"cash","referenceNumber":null,"chequeNumber":null,)"
              R"("chequeDate":null,"bankName":null,"notes":null,)"
              R"("receiptDate":"2024-03-05T10:00:00.000","createdAt":"2024-03-05T10:00:01.500",)"
              R"("isSynced":false,"tripId":null,"linkedSaleIds":[]})");
}

TEST(ReceiptModelTest, ReadFailsOnMissingRequiredKeysAndWrongKinds) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
    };
    // chequeDate may be null, but a value that is present must still be a readable date: neither
    // free text nor the number 20240310 will do. The mixed list shows that one bad element fails
    // the whole read.
    const Case cases[] = {
        {"chequeDate not a date", [](Json& m) { m["chequeDate"] = "next Friday"; }},
        {"chequeDate a number", [](Json& m) { m["chequeDate"] = 20240310; }},
        {"number among linkedSaleIds", [](Json& m) { m["linkedSaleIds"] = Json::parse(R"(["s1",2])"); }},
        {"linkedSaleIds a text", [](Json& m) { m["linkedSaleIds"] = "s1"; }},
        {"no amount", [](Json& m) { m.erase("amount"); }},
        {"amount as text", [](Json& m) { m["amount"] = "1500"; }},
        {"no salesmanName", [](Json& m) { m.erase("salesmanName"); }},
        {"no receiptDate", [](Json& m) { m.erase("receiptDate"); }},
        {"paymentMode a number", [](Json& m) { m["paymentMode"] = 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The edit runs inside the assertion too, but only a RecordReadError satisfies it; another
        // exception type counts as a failure.
        EXPECT_THROW(ReceiptModel::fromJson(receiptWith(c.change)), RecordReadError);
    }
}

}  // namespace
