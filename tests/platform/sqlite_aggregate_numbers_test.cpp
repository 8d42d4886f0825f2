// Sums read a stored number straight from its bytes: every way a number can
// be stored adds exactly what the decoded document holds, and a value that is
// no number (or not finite) adds nothing.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/database/sqlite_document_db.h"

namespace tallyvo {
namespace {

// Rows written past the database layer, as another writer of CBOR might
// store them (a half float, a negative number wider than 64 bits can hold).
void insertRaw(const std::filesystem::path& file, const std::string& id, const std::vector<std::uint8_t>& value) {
    std::vector<std::uint8_t> doc = {0xA1, 0x61, 'n'};
    doc.insert(doc.end(), value.begin(), value.end());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO d_nums(parent, id, data) VALUES('nums', ?1, ?2)", -1, &s, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(s, 2, doc.data(), static_cast<int>(doc.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST(SqliteAggregateNumbersTest, EveryStoredFormOfANumberAddsWhatItsDocumentHolds) {
    QTemporaryDir dir;
    SqliteDocumentDatabase db(dir.path().toStdString(), "nums");
    const std::vector<Json> written = {
        0, 23, 24, 255, 256, 65535, 65536, 4294967295LL, 4294967296LL,
        std::numeric_limits<std::uint64_t>::max(), -1, -24, -25, -256, -257, -65537,
        std::numeric_limits<std::int64_t>::min(), 1.5, -0.0, 0.1, 1e300, -2.5e-310,
        static_cast<double>(std::numeric_limits<float>::max()), std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::infinity(), "7", true, nullptr, Json::array({1}), Json::object({{"n", 1}})};
    auto batch = db.batch();
    for (std::size_t i = 0; i < written.size(); ++i)
        batch.set(db.collection("nums").doc("w" + std::to_string(i)), {{"n", written[i]}});
    batch.commit();
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> raw = {
        {"half_one", {0xF9, 0x3C, 0x00}},        {"half_minus_two", {0xF9, 0xC0, 0x00}},
        {"half_subnormal", {0xF9, 0x00, 0x01}},  {"half_max", {0xF9, 0x7B, 0xFF}},
        {"half_inf", {0xF9, 0x7C, 0x00}},        {"half_nan", {0xF9, 0x7E, 0x00}},
        {"single", {0xFA, 0x3F, 0xC0, 0x00, 0x00}},
        {"neg_wide", {0x3B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"neg_edge", {0x3B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"long_int", {0x1B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07}},
    };
    for (const auto& [id, value] : raw) insertRaw(db.filePath(), id, value);

    const Query all = db.collection("nums");
    const Aggregation byId{{"n"}, std::string(kDocumentIdGroup)};
    const auto got = all.aggregate(byId);
    const auto want = docdb::aggregateDocuments(all.get().docs(), byId);
    ASSERT_EQ(got.size(), written.size() + raw.size());
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].value, want[i].value);
        EXPECT_EQ(got[i].sums, want[i].sums) << want[i].value;
    }
    // A few by hand, so the reference cannot be wrong alike.
    auto sumOf = [&](const std::string& id) {
        for (const auto& g : got)
            if (g.value == id) return g.sums.front();
        ADD_FAILURE() << id;
        return -1.0;
    };
    EXPECT_EQ(sumOf("half_one"), 1.0);
    EXPECT_EQ(sumOf("half_minus_two"), -2.0);
    EXPECT_EQ(sumOf("half_max"), 65504.0);
    EXPECT_EQ(sumOf("half_inf"), 0.0);
    EXPECT_EQ(sumOf("single"), 1.5);
    EXPECT_EQ(sumOf("neg_edge"), -9223372036854775808.0);
    EXPECT_EQ(sumOf("long_int"), 7.0);
    EXPECT_EQ(sumOf("w16"), -9223372036854775808.0);
    EXPECT_EQ(sumOf("w23"), 0.0);  // NaN adds nothing
    EXPECT_EQ(sumOf("w25"), 0.0);  // nor does text
}

}  // namespace
}  // namespace tallyvo
