#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/database/document_db.h"
#include "platform/database/stored_form.h"

namespace tallyvo {
namespace {

Json libraryRead(const std::vector<std::uint8_t>& bytes) {
    return Json::from_cbor(bytes.begin(), bytes.end(), true, true, Json::cbor_tag_handler_t::store);
}

TEST(StoredFormTest, ReadsBackWhatTheLibraryReads) {
    Json nested = Json::array({1, "end"});
    for (int level = 0; level < 50; ++level) nested = Json::array({level, "text", nested, Json::object({{"k", level}})});
    std::vector<Json> docs = {
        Json::object(),
        Json::array(),
        Json::object({{"z", 1}, {"a", 2.5}, {"m", "text"}}),  // key order kept
        Json::object({{"whole", 3}, {"real", 3.0}, {"negative", -7}, {"big", std::numeric_limits<std::uint64_t>::max()}}),
        Json::object({{"null", nullptr}, {"yes", true}, {"no", false}, {"empty", ""}}),
        Json::object({{"bytes", Json::binary({1, 2, 3}, 42)}, {"plain", Json::binary({9})}}),
        Json::object({{"nested", nested}}),
        Json::object({{"unicode", "नेपाल"}, {"list", Json::array({Json::array(), Json::object(), 1})}}),
    };
    Json wide = Json::object();  // a map past the size whose keys are looked up one by one
    for (int i = 0; i < 300; ++i) wide["k" + std::to_string((i * 7919) % 300)] = Json::object({{"v", i}});
    docs.push_back(Json::object({{"wide", wide}, {"after", 1}}));
    for (const Json& doc : docs) {
        SCOPED_TRACE(doc.dump());
        const auto bytes = docdb::encodeDocument(doc);
        const Json read = docdb::fromCbor(bytes.data(), bytes.data() + bytes.size());
        EXPECT_EQ(read, doc);
        EXPECT_EQ(read, libraryRead(bytes));
        EXPECT_EQ(read.dump(), doc.dump());  // same key order
    }
    // Indefinite lengths and a repeated key (the last one holds), as hand-built bytes.
    const std::vector<std::uint8_t> indefinite = {0xBF, 0x61, 'a', 0x9F, 0x01, 0x02, 0xFF, 0x61, 'a', 0x03, 0xFF};
    EXPECT_EQ(docdb::fromCbor(indefinite.data(), indefinite.data() + indefinite.size()), libraryRead(indefinite));
    // The same in a wide map, small and wide, sized and of indefinite length:
    // a repeated key keeps its first place and its last value.
    for (const bool sized : {true, false}) {
        for (const int width : {5, 40, 100}) {
            SCOPED_TRACE(std::to_string(width) + (sized ? " sized" : " indefinite"));
            std::vector<std::uint8_t> bytes;
            if (sized) bytes = {0xB8, static_cast<std::uint8_t>(width)};
            else bytes = {0xBF};
            for (int i = 0; i < width; ++i) {
                // k3 comes again while the map is small, keys from the 60th on
                // repeat earlier ones; the values count up.
                const int n = i == 20 ? 3 : i < 60 ? i : (i * 7) % 60;
                const std::string key = "k" + std::to_string(n);
                bytes.push_back(static_cast<std::uint8_t>(0x60 + key.size()));
                bytes.insert(bytes.end(), key.begin(), key.end());
                bytes.push_back(0x18);
                bytes.push_back(static_cast<std::uint8_t>(i));
            }
            if (!sized) bytes.push_back(0xFF);
            const Json read = docdb::fromCbor(bytes.data(), bytes.data() + bytes.size());
            EXPECT_EQ(read, libraryRead(bytes));
            EXPECT_EQ(read.dump(), libraryRead(bytes).dump());
        }
    }
}

TEST(StoredFormTest, RefusesBytesThatAreNotOneItem) {
    const std::vector<std::vector<std::uint8_t>> broken = {
        {},                                    // nothing
        {0x82, 0x01},                          // a list of two with one item
        {0x9B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // a list longer than any memory
        {0x01, 0x02},                          // two items
        {0x63, 'a', 'b'},                      // text cut short
        {0xFF},                                // a break outside a list
    };
    for (const auto& bytes : broken) {
        SCOPED_TRACE(bytes.size());
        EXPECT_THROW(docdb::fromCbor(bytes.data(), bytes.data() + bytes.size()), Json::exception);
        try {
            docdb::decodeDocument(bytes.data(), bytes.size());
            ADD_FAILURE() << "read";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.code(), DatabaseError::Code::DataLoss);
        }
    }
}

}  // namespace
}  // namespace tallyvo
