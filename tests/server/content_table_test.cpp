// Every number a client can send, generated from the content-rule table over
// the real server: for every collection a role writes directly and every
// posting a role may ask for, each numeric field of its record is sent as
// NaN, ±Infinity, 1e308, -1, 0.5, 2^53 + 1, 2^63 - 1 and, inside a list, as
// two entries that sum past 2^63. Each value its figure cannot hold is
// refused naming the field, and nothing is stored. A collection or posting
// added to the rights table joins by itself, and one without a row in the
// content table fails here first.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/rights/content_table.h"
#include "platform/rights/rights_table.h"
#include "server_fixture.h"

namespace tallyvo::server {
namespace content_table {

using rights::Figure;

// A numeric leaf of a sample: the keys down to it, and whether it sits in a list.
struct Leaf {
    Json::json_pointer pointer;
    std::vector<std::string> keys;
    Json::json_pointer list;  // the list holding it; empty when none
};

void leavesOf(const Json& v, Json::json_pointer at, std::vector<std::string>& keys, Json::json_pointer list,
              std::vector<Leaf>& out) {
    if (v.is_number()) {
        out.push_back({at, keys, list});
    } else if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            keys.push_back(it.key());
            leavesOf(it.value(), at / it.key(), keys, list, out);
            keys.pop_back();
        }
    } else if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i) leavesOf(v[i], at / i, keys, at, out);
    }
}

std::vector<Leaf> leavesOf(const Json& sample) {
    std::vector<Leaf> out;
    std::vector<std::string> keys;
    leavesOf(sample, Json::json_pointer(), keys, Json::json_pointer(), out);
    return out;
}

Figure figureOfLeaf(const rights::ContentRule& rule, const Leaf& leaf) {
    std::vector<std::string_view> keys(leaf.keys.begin(), leaf.keys.end());
    return rights::figureOf(rule, keys);
}

bool signedFigure(Figure f) {
    return f == Figure::SignedAmount || f == Figure::SignedQuantity || f == Figure::Coordinate;
}
bool wholeFigure(Figure f) {
    return f == Figure::Quantity || f == Figure::SignedQuantity || f == Figure::Whole || f == Figure::Stamp;
}

// The forged documents of one sample: every leaf at every value its figure refuses.
struct Forgery {
    std::string field;
    std::string what;
    Json doc;
    // Refused naming the field; otherwise in the posting's own words (a sign
    // its checks word for the user).
    bool named = true;
};

bool signWorded(const rights::ContentRule& rule, const std::string& field) {
    for (auto f : rule.signWorded)
        if (f == field) return true;
    return false;
}

std::vector<Forgery> forgeriesOf(const rights::ContentRule& rule) {
    const Json sample = rule.sample();
    std::vector<Forgery> out;
    const double inf = std::numeric_limits<double>::infinity();
    for (const Leaf& leaf : leavesOf(sample)) {
        const Figure figure = figureOfLeaf(rule, leaf);
        const std::string field = leaf.keys.empty() ? "value" : leaf.keys.back();
        std::vector<std::pair<std::string, Json>> values = {
            {"NaN", Json(std::nan(""))},
            {"+Infinity", Json(inf)},
            {"-Infinity", Json(-inf)},
            {"1e308", Json(1e308)},
            {"2^53 + 1", Json(std::int64_t{(1LL << 53) + 1})},
            {"2^63 - 1", Json(std::numeric_limits<std::int64_t>::max())},
        };
        if (!signedFigure(figure)) values.push_back({"-1", Json(-1)});
        if (wholeFigure(figure)) values.push_back({"0.5", Json(0.5)});
        for (const auto& [what, value] : values) {
            Json doc = sample;
            doc[leaf.pointer] = value;
            out.push_back({field, what, doc, !(what == "-1" && signWorded(rule, field))});
        }
        if (!leaf.list.empty()) {
            // Two entries, each below 2^63, summing past it.
            Json doc = sample;
            Json& list = doc[leaf.list];
            Json entry = list.front();
            list = Json::array({entry, entry});
            const std::string rest = leaf.pointer.to_string().substr(leaf.list.to_string().size() + 2);
            for (std::size_t i = 0; i < 2; ++i)
                doc[Json::json_pointer(leaf.list.to_string() + "/" + std::to_string(i) + rest)] =
                    std::int64_t{(1LL << 62) + 1};
            out.push_back({field, "a pair past 2^63", doc});
        }
    }
    return out;
}

TEST(ContentTable, EveryCollectionAndPostingOfTheRightsTableHasARowWithASample) {
    for (const auto& c : rights::collectionRights()) {
        const rights::ContentRule* rule = rights::findCollectionContentRule(c.collection);
        ASSERT_NE(rule, nullptr) << c.collection;
        ASSERT_NE(rule->sample, nullptr) << c.collection;
        EXPECT_EQ(rights::numbersRefusal(*rule, rule->sample()), "") << c.collection;
    }
    for (const auto& p : rights::postingRights()) {
        const rights::ContentRule* rule = rights::findPostingContentRule(p.name);
        ASSERT_NE(rule, nullptr) << p.name;
        ASSERT_NE(rule->sample, nullptr) << p.name;
        EXPECT_EQ(rights::postingInputRefusal(p.name, rule->sample()), "") << p.name;
    }
    EXPECT_NE(rights::postingInputRefusal("payEveryone", Json::object()), "");
}

TEST(ContentTable, FiguresHoldTheirBoundsAndWholeness) {
    struct Case {
        Figure figure;
        Json value;
        bool refused;
    };
    const Case cases[] = {
        {Figure::Amount, Json(0.5), false},           {Figure::Amount, Json(1e12), false},
        {Figure::Amount, Json(1e12 + 1), true},       {Figure::Amount, Json(-0.01), true},
        {Figure::SignedAmount, Json(-1e12), false},   {Figure::SignedAmount, Json(-1e12 - 1), true},
        {Figure::Quantity, Json(1000000000), false},  {Figure::Quantity, Json(1000000001), true},
        {Figure::Quantity, Json(2.0), false},         {Figure::Quantity, Json(2.5), true},
        {Figure::SignedQuantity, Json(-310), false},  {Figure::Measure, Json(0.5), false},
        {Figure::Coordinate, Json(-85.3), false},     {Figure::Coordinate, Json(181), true},
        {Figure::Whole, Json(2025), false},           {Figure::Whole, Json(std::uint64_t{1} << 63), true},
        {Figure::Amount, Json(std::nan("")), true},   {Figure::SignedAmount, Json(-std::numeric_limits<double>::infinity()), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!rights::figureRefusal(c.figure, c.value, "x").empty(), c.refused) << c.value.dump();
}

class GeneratedContentTest : public ServerTest {
protected:
    // Every document of every collection the table names, with its version.
    std::map<std::string, std::int64_t> everything() {
        std::map<std::string, std::int64_t> out;
        for (const auto& rule : rights::collectionContentRules()) {
            std::string path(rule.name);
            if (path == "businesses/settings") path = "businesses/B1/settings";
            for (const auto& d : db_->queryStored(db_->collection(path), std::nullopt))
                out[path + "/" + d.id] = d.version;
        }
        return out;
    }
};

// The owner writes every collection directly, so his client reaches every row.
TEST_F(GeneratedContentTest, EveryNumericFieldOfEveryDirectWriteIsHeldToItsFigure) {
    const auto owner = client(sessions_.issue({"own1", "owner", "B1"}));
    const auto before = everything();
    int sent = 0;
    for (const auto& right : rights::collectionRights()) {
        // Written only by postings (a salesman's van figure): refused to
        // every hand before its rule is reached, and so still tried.
        const bool postedOnly = right.write == rights::Roles{};
        const rights::ContentRule& rule = *rights::findCollectionContentRule(right.collection);
        std::string path(right.collection);
        std::string id = "forged";
        if (path == "businesses/settings") path = "businesses/B1/settings", id = "commission";
        if (path == "counters") id = "invoice_B1";
        if (path == "daily_stats" || path == "monthly_closings") id = "B1_2025-03";
        if (path == "van_stock") id = "B1_sm1";
        for (const Forgery& f : forgeriesOf(rule)) {
            Json doc = f.doc;
            doc["businessId"] = "B1";
            ++sent;
            try {
                owner->doc(path + "/" + id).set(doc);
                ADD_FAILURE() << path << "." << f.field << " = " << f.what << " was stored";
            } catch (const DatabaseError& e) {
                // Named by the field, or in the collection's own words where both refuse.
                EXPECT_EQ(e.code(), postedOnly ? DatabaseError::Code::PermissionDenied : DatabaseError::Code::InvalidArgument)
                    << path << "." << f.field << " " << f.what << ": " << e.what();
            }
        }
    }
    EXPECT_GT(sent, 500);
    EXPECT_EQ(everything(), before);
}

TEST_F(GeneratedContentTest, EveryNumericFieldOfEveryPostingIsRefusedBeforeAnythingMoves) {
    const auto owner = client(sessions_.issue({"own1", "owner", "B1"}));
    const auto before = everything();
    int sent = 0;
    for (const auto& right : rights::postingRights()) {
        const rights::ContentRule& rule = *rights::findPostingContentRule(right.name);
        for (const Forgery& f : forgeriesOf(rule)) {
            ++sent;
            Json answer;
            try {
                answer = owner->runPosting(std::string(right.name), f.doc, nullptr);
            } catch (const DatabaseError& e) {
                // A malformed record the posting reads (an empty id): refused all the same.
                answer = Json{{"refusal", e.what()}};
            }
            const auto refusal = answer.find("refusal");
            ASSERT_TRUE(refusal != answer.end() && refusal->is_string())
                << right.name << "." << f.field << " = " << f.what << " answered " << answer.dump();
            if (f.named) {
                EXPECT_NE(refusal->get<std::string>().find(f.field), std::string::npos)
                    << right.name << "." << f.field << " " << f.what << ": " << refusal->get<std::string>();
            }
        }
    }
    EXPECT_GT(sent, 300);
    EXPECT_EQ(everything(), before);
}

}  // namespace content_table
}  // namespace tallyvo::server
