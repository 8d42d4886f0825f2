/*
 * Checks how SupplierPaymentModel reads and writes payments to suppliers. Two full samples cover a
 * cheque with its details filled in and a cash payment where they are null. The payment helper
 * builds a small valid map and then adds or removes keys, so each failing case has a single cause.
 * Unlike a missing optional key, a missing required key or a wrong kind raises RecordReadError.
 */
#include <gtest/gtest.h>

#include "models/supplier_payment_model.h"

using namespace tallyvo;

namespace {

// The chequeNumber is text, which is what keeps the leading zeros of "000123" through the round
// trip.
const char* const kCheque =
    R"({"id":"sp1","businessId":"B1","supplierId":"sup1","supplierName":"Himal Traders",)"
    R"("amount":5000.0,"paymentMode":"cheque","referenceNumber":"TRX-9","chequeNumber":"000123",)"
    R"("chequeDate":"2024-03-10T00:00:00.000","bankName":"Nabil","notes":"March bills",)"
    R"("paymentDate":"2024-03-05T11:00:00.000","createdAt":"2024-03-05T11:00:02.123",)"
    R"("createdByUserId":"u1","createdByRole":"accountant","isSynced":true,)"
    R"("linkedPurchaseIds":["pu1","pu2"]})";

const char* const kCash =
    R"({"id":"sp2","businessId":"","supplierId":"sup1","supplierName":"Himal Traders",)"
    R"("amount":250.0,"paymentMode":"cash","referenceNumber":null,"chequeNumber":null,)"
    R"("chequeDate":null,"bankName":null,"notes":null,"paymentDate":"2024-03-05T00:00:00.000",)"
    R"("createdAt":"2024-03-05T09:00:00.000Z","createdByUserId":"","createdByRole":"",)"
    R"("isSynced":false,"linkedPurchaseIds":[]})";

// A minimal stored payment with the given extra keys.
Json payment(std::initializer_list<std::pair<const char*, Json>> extra,
             std::initializer_list<const char*> removed = {}) {
    // These six keys are enough for a successful read. The amount is a whole number on purpose, to
    // show later that it is written as 10.0.
    Json m = {{"id", "sp3"},         {"supplierId", "sup1"},
              {"supplierName", "H"}, {"amount", 10},
              {"paymentDate", "2024-03-05"}, {"createdAt", "2024-03-05"}};
    // Extra keys are set before removals, so a key named in both lists ends up absent. An extra
    // key with a name already in the map replaces its value.
    for (const auto& [key, value] : extra) m[key] = value;
    for (const char* key : removed) m.erase(key);
    return m;
}

TEST(SupplierPaymentModelTest, StoredMapReadsAndWritesBackUnchanged) {
    for (const char* text : {kCheque, kCash}) {
        SCOPED_TRACE(text);
        const Json stored = Json::parse(text);
        EXPECT_EQ(dumpJson(SupplierPaymentModel::fromJson(stored).toJson()), dumpJson(stored));
    }
}

TEST(SupplierPaymentModelTest, LenientKeysReadTheirDefaults) {
    const SupplierPaymentModel p = SupplierPaymentModel::fromJson(payment({}));
    // Without a stored mode the payment counts as cash.
    EXPECT_EQ(p.paymentMode, "cash");
    EXPECT_EQ(p.createdByUserId, "");
    EXPECT_FALSE(p.isSynced);
    EXPECT_TRUE(p.linkedPurchaseIds.empty());
    EXPECT_FALSE(p.chequeDate.has_value());
    const Json written = p.toJson();
    EXPECT_EQ(dumpJson(written["amount"]), "10.0");
    // An absent chequeDate is written as an explicit null and absent purchase links as an empty
    // list, so the output has these keys even when the input did not.
    EXPECT_EQ(dumpJson(written["chequeDate"]), "null");
    EXPECT_EQ(dumpJson(written["linkedPurchaseIds"]), "[]");
}

TEST(SupplierPaymentModelTest, StrictFieldsFailTheRead) {
    // The chequeDate may be missing, but once present it must be readable date text: "next Friday"
    // and 20240310 both fail. In linkedPurchaseIds a single number among the ids fails the whole
    // read, as does a bare text in place of the list.
    const Json cases[] = {
        payment({}, {"supplierName"}),
        payment({}, {"id"}),
        payment({}, {"amount"}),
        payment({{"amount", "10"}}),
        payment({}, {"paymentDate"}),
        payment({}, {"createdAt"}),
        payment({{"chequeDate", "next Friday"}}),
        payment({{"chequeDate", 20240310}}),
        payment({{"chequeNumber", 123}}),
        payment({{"linkedPurchaseIds", {"pu1", 2}}}),
        payment({{"linkedPurchaseIds", "pu1"}}),
        payment({{"isSynced", "yes"}}),
    };
    for (const auto& stored : cases) {
        // Puts the stored map in the failure message, since the cases carry no names.
        SCOPED_TRACE(dumpJson(stored));
        EXPECT_THROW(SupplierPaymentModel::fromJson(stored), RecordReadError);
    }
}

}  // namespace
