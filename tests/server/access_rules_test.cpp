/*
 * Exercises the server's access rules through real client calls, with two businesses, B1 and B2,
 * seeded side by side in one database. The fixture writes documents straight into db_, stamping
 * each with the business that owns it, and issues session tokens that the tests turn into clients.
 * The tests then read, list, write, aggregate and run transactions as those clients, and look at
 * the stored result through db_, which shows what a client may not see. The stamp and the
 * businessId inside the data are separate things, and several checks turn on that difference. The
 * documents of B2 are also kept in foreign_, so that one loop can try every path against each of
 * them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "server/access_rules.h"
#include "server_fixture.h"

namespace tallyvo::server {
namespace {

using Code = DatabaseError::Code;

// The address of a seeded document, without its contents. Whoever needs the current state reads it
// again from db_, so a stale copy cannot hide a change.
struct Seeded {
    std::string collection;
    std::string id;
};

// Holds the documents of B2 that outsiders must not touch, and one token per kind of user. A new
// document belongs in foreign_ only if it is stamped B2, because the fuzz test expects every entry
// there to look missing to B1.
class RulesTest : public ServerTest {
protected:
    // The base fixture is set up first, since the seeding and the sessions below go through its
    // db_ and sessions_.
    void SetUp() override {
        ServerTest::SetUp();
        seed("users", "u2o", {{"businessId", "B2"}, {"role", "owner"}, {"staffCode", "QUELP274"}, {"phone", "9800000000"}}, "B2");
        seed("users", "u2s", {{"businessId", "B2"}, {"role", "salesman"}, {"staffCode", "ABCDE123"}}, "B2");
        seed("users", "u1o", {{"businessId", "B1"}, {"role", "owner"}, {"name", "Owner"}}, "B1");
        seed("users", "u1s", {{"businessId", "B1"}, {"role", "salesman"}, {"name", "Ram"}}, "B1");
        // This user has no business in either place: the field in the data is empty and the
        // document carries no stamp.
        seed("users", "u0", {{"businessId", ""}, {"role", "owner"}}, std::nullopt);
        // Several of these rows, such as the truck and the audit log, have no businessId in their
        // data. Only the stamp given by seed, or an id such as invoice_B2, ties them to B2, so a
        // rule that looked at the data alone would miss them.
        for (const auto& [collection, id, data] : std::vector<std::tuple<std::string, std::string, Json>>{
                 {"sales", "s2", {{"businessId", "B2"}, {"total", 100.0}}},
                 {"products", "p2", {{"businessId", "B2"}, {"godownStock", 50}}},
                 {"trucks", "t2", {{"name", "Truck"}}},
                 {"audit_logs", "a2", {{"action", "x"}}},
                 {"notifications", "u2o", {{"createdAt", 1}}},
                 {"notifications/u2o/items", "n2", {{"isRead", false}, {"title", "New Sale"}}},
                 {"counters", "invoice_B2", {{"current", 7}}},
                 {"daily_stats", "B2_2024-03-05", {{"totalSales", 100.0}}},
                 {"businesses/B2/settings", "commission", {{"commissionRate", 1.0}}},
                 {"users/u2o/settings", "notifications", {{"sales", true}}},
             }) {
            seed(collection, id, data, "B2");
            foreign_.push_back({collection, id});
        }
        // The users of B2 were seeded before the loop, so they are added by hand, which brings
        // foreign_ to twelve entries.
        foreign_.push_back({"users", "u2o"});
        foreign_.push_back({"users", "u2s"});
        // The account and the version document belong to no business and stay out of foreign_,
        // because the tests expect different answers for them.
        seed("_auth_accounts", "acc1", {{"email", "a@b.c"}, {"passwordHash", "h"}}, std::nullopt);
        seed("app_config", "version", {{"latestVersion", "1.2.0"}}, std::nullopt);
        seed("sales", "s1", {{"businessId", "B1"}, {"total", 5.0}}, "B1");

        // A session carries a user id, a role and a business. The third one has the role of an
        // owner but an empty business, which shows that the role alone opens nothing.
        owner1_ = sessions_.issue({"u1o", "owner", "B1"});
        salesman1_ = sessions_.issue({"u1s", "salesman", "B1"});
        nobody_ = sessions_.issue({"u0", "owner", ""});
        owner2_ = sessions_.issue({"u2o", "owner", "B2"});
    }

    // Writes past the access rules. The callback is what commitChecked asks for the owning
    // business, and it returns the given one without looking at the data, so a test can store a
    // row whose stamp and businessId disagree. A null business leaves the document without a
    // stamp.
    void seed(const std::string& collection, const std::string& id, const Json& data,
              const std::optional<std::string>& business) {
        db_->commitChecked({}, {}, {Write{WriteKind::Set, collection, id, data}},
                           [business](const Write&, const StoredDocument&, const std::optional<Json>&) {
                               return business;
                           });
    }

    // Maps each foreign document to its version and its dumped data, with "-" where there is no
    // data. The version is kept beside the data so that a rewrite with equal contents can show up
    // too.
    std::map<std::string, std::pair<std::int64_t, std::string>> snapshotOfForeign() {
        std::map<std::string, std::pair<std::int64_t, std::string>> out;
        for (const auto& f : foreign_) {
            const auto d = db_->getStored(f.collection, f.id);
            out[f.collection + "/" + f.id] = {d.version, d.data ? d.data->dump() : "-"};
        }
        // Adds the sales stamped B2 under a prefix of their own. A sale newly planted in B2 is not
        // in foreign_, but it would add a key here and make the two snapshots unequal.
        for (const auto& s : db_->queryStored(db_->collection("sales"), std::string("B2")))
            out["sales-of-B2/" + s.id] = {s.version, ""};
        return out;
    }

    std::vector<Seeded> foreign_;
    std::string owner1_, salesman1_, nobody_, owner2_;
};

// True for a DatabaseError of whatever code. Another kind of exception passes through and fails
// the test. Where the code matters, the tests use codeOf instead.
bool refused(const std::function<void()>& f) {
    try {
        f();
    } catch (const DatabaseError&) {
        return true;
    }
    return false;
}

// Runs each outsider against each foreign document, three tokens times twelve documents, and
// compares snapshots taken before and after. The single checks look at what the client is told;
// the final comparison proves that nothing moved, including after calls that were answered
// quietly.
TEST_F(RulesTest, AnotherBusinessesDocumentsStayInvisibleAndUnchangedOnEveryPath) {
    const auto before = snapshotOfForeign();
    // The owner of B2 sees them: the fuzz below is not vacuous.
    auto own = client(owner2_);
    EXPECT_TRUE(own->doc("sales/s2").get().exists());
    EXPECT_TRUE(own->doc("notifications/u2o/items/n2").get().exists());

    for (const std::string& token : {owner1_, salesman1_, nobody_}) {
        auto c = client(token);
        for (const auto& f : foreign_) {
            SCOPED_TRACE(f.collection + "/" + f.id + " as " + token.substr(0, 4));
            auto ref = c->collection(f.collection).doc(f.id);
            // A collection the role does not read at all is refused outright.
            try {
                // Two answers pass, a missing document or PermissionDenied, because the roles
                // differ in which collections they may read. A document that exists fails.
                EXPECT_FALSE(ref.get().exists());
            } catch (const DatabaseError& e) {
                EXPECT_EQ(e.code(), Code::PermissionDenied);
            }
            // Lists never hold it, whatever the filter.
            for (const auto& q : {c->collection(f.collection).limit(500),
                                  c->collection(f.collection).where("businessId", "==", "B2"),
                                  c->collection(f.collection).orderBy("businessId")}) {
                try {
                    const auto found = q.get();
                    // Comparing ids is enough, since no document of B1 in these collections shares
                    // an id with a foreign one.
                    for (const auto& d : found.docs()) EXPECT_NE(d.id(), f.id);
                } catch (const DatabaseError& e) {
                    EXPECT_EQ(e.code(), Code::PermissionDenied);
                }
            }
            EXPECT_TRUE(refused([&] { ref.set({{"x", 1}}); }));
            EXPECT_TRUE(refused([&] { ref.set({{"x", 1}}, SetOptions::merge()); }));
            EXPECT_TRUE(refused([&] { ref.update({{"x", 1}}); }));
            // A removal answers as one of a missing document would, and changes nothing.
            const bool removalRefused = refused([&] { ref.remove(); });
            // Either outcome is allowed as long as both ids get the same one. A refusal for the
            // real document but not for the invented one would tell the caller that it exists.
            EXPECT_EQ(removalRefused, refused([&] { c->collection(f.collection).doc("none_" + f.id).remove(); }));
            // A batch that also writes one's own document applies nothing.
            auto batch = c->batch();
            // For the owner of B1 this half is addressed to his own business, so the foreign
            // update must sink the whole batch. The id is derived from the foreign one, for
            // example mine_s2, which is looked up after the loop.
            batch.set(c->doc("sales/mine_" + f.id), {{"businessId", "B1"}});
            batch.update(ref, {{"x", 2}});
            EXPECT_TRUE(refused([&] { batch.commit(); }));
            EXPECT_TRUE(refused([&] {
                c->runTransaction([&](Transaction& t) {
                    // The read reports the document as missing, so the set that follows looks like
                    // a plain creation to the client. The commit must still refuse it, or an
                    // outsider could overwrite what he cannot see.
                    const auto snap = t.get(ref);
                    EXPECT_FALSE(snap.exists());
                    t.set(ref, {{"taken", true}});
                });
            }));
            EXPECT_TRUE(refused([&] {
                // The same without a read first, so the refusal cannot depend on a read check.
                c->runTransaction([&](Transaction& t) { t.update(ref, {{"x", FieldValue::increment(1)}}); });
            }));
            // A read check answers about it exactly as about a missing
            // document, whatever version it claims, in every request that
            // carries checks: a commit of checks only, one with writes (a
            // batch), and a transaction's with its after-commit write.
            const std::int64_t real = db_->getStored(f.collection, f.id).version;
            // The claims are the true version, zero, which is what an absent document has, and one
            // too high. With a real version of 3 they would be 3, 0 and 4. A true guess must not
            // be answered differently from a false one.
            for (const std::int64_t claimed : {real, std::int64_t{0}, real + 1}) {
                for (int kind = 0; kind < 3; ++kind) {
                    // Sends a raw commit request, because the claimed version has to be chosen
                    // freely here. The two calls differ in nothing but the id being checked.
                    auto answerFor = [&](const std::string& id) {
                        Json request{{"op", "commit"}, {"reads", Json::array({Json::array({f.collection, id, claimed})})}};
                        const Json own = Json::array({"set", "sales", "oracle_" + f.id, Json{{"businessId", "B1"}}});
                        if (kind >= 1) request["writes"] = Json::array({own});
                        if (kind == 2) request["after"] = Json::array({own});
                        Json answer = c->exchange(std::move(request));
                        // The id is dropped and the value of the version is masked, as these may
                        // differ between two answers that otherwise say the same. Whether a
                        // version is present still counts.
                        answer.erase("id");
                        if (answer.contains("version")) answer["version"] = "some";
                        return answer;
                    };
                    EXPECT_EQ(answerFor(f.id), answerFor(f.id + "_missing")) << "claimed " << claimed << ", kind " << kind;
                }
            }
            // Read ahead with one's own documents, it is still missing and in no list.
            c->runTransaction([&](Transaction& t) {
                const Query mine = c->collection(f.collection).where("businessId", "==", "B1");
                const Query theirs = c->collection(f.collection).where("businessId", "==", "B2");
                try {
                    t.prefetch({c->doc("sales/s1"), ref}, {mine, theirs});
                } catch (const DatabaseError& e) {
                    EXPECT_EQ(e.code(), Code::PermissionDenied);
                    // Leaves only the transaction's body, with nothing written. A refused prefetch
                    // is a valid answer, and the reads below would have nothing to work on.
                    return;
                }
                EXPECT_FALSE(t.get(ref).exists());
                for (const auto& q : {mine, theirs}) {
                    const auto found = t.get(q);
                    for (const auto& d : found.docs()) EXPECT_NE(d.id(), f.id);
                }
            });
        }
        // Version 0 means that the document was never written, so the batch did not leave its
        // first half behind.
        EXPECT_FALSE(db_->getStored("sales", "mine_s2").version != 0);
        // The accounts are out of reach.
        EXPECT_FALSE(c->doc("_auth_accounts/acc1").get().exists());
        // Fetching one account by id looks like a missing document, while listing the collection
        // is refused outright.
        EXPECT_EQ(codeOf([&] { c->collection("_auth_accounts").get(); }), Code::PermissionDenied);
        EXPECT_EQ(codeOf([&] {
                      c->runTransaction([&](Transaction& t) { t.prefetch({}, {c->collection("_auth_accounts")}); });
                  }),
                  Code::PermissionDenied);
        // A prefetch that names only the document goes through, unlike the one with a query above,
        // and the account still reads as missing.
        c->runTransaction([&](Transaction& t) {
            t.prefetch({c->doc("_auth_accounts/acc1")});
            EXPECT_FALSE(t.get(c->doc("_auth_accounts/acc1")).exists());
        });
        EXPECT_TRUE(refused([&] { c->doc("_auth_accounts/acc1").set({{"email", "x"}}); }));
        EXPECT_TRUE(refused([&] { c->doc("_auth_accounts/new").set({{"email", "x"}}); }));
        // Ids that name B2 cannot be taken by anybody else.
        EXPECT_TRUE(refused([&] { c->doc("counters/invoice_B2").set({{"current", 0}}); }));
        // No figures are seeded for this day, so the refusal cannot come from an existing
        // document; the B2 in the id has to be enough.
        EXPECT_TRUE(refused([&] { c->doc("daily_stats/B2_2024-03-06").set({{"totalSales", 1}}); }));
        EXPECT_TRUE(refused([&] { c->doc("businesses/B2/settings/commission").set({{"commissionRate", 9}}); }));
        EXPECT_TRUE(refused([&] { c->doc("sales/forged").set({{"businessId", "B2"}, {"total", 1}}); }));
        EXPECT_TRUE(refused([&] { c->doc("notifications/u2o/items/spam").set({{"title", "x"}}); }));
        // Claims a user of B2 by writing B1 into the new data. The rule must go by whom the stored
        // document belongs to, not by what the write says.
        EXPECT_TRUE(refused([&] { c->doc("users/u2s").set({{"businessId", "B1"}, {"role", "owner"}}); }));
    }
    EXPECT_EQ(snapshotOfForeign(), before);
}

// The positive side of the rules: what an owner and a salesman of B1 may do, with each permitted
// action set beside a close neighbour that is refused.
TEST_F(RulesTest, UsersReachTheirOwnBusinessWithinTheirRole) {
    auto owner = client(owner1_);
    auto salesman = client(salesman1_);
    // One's own business: read and written, stamped with it.
    owner->doc("sales/s1b").set({{"businessId", "B1"}, {"salesmanId", "u1s"}, {"total", 2.0}});
    owner->doc("trucks/t1").set({{"name", "Van"}});
    salesman->doc("orders/o1b").set({{"businessId", "B1"}, {"assignedSalesmanId", "u1s"}, {"total", 2.0}});
    // The stamp is read from the store, as the client sent only the data.
    EXPECT_EQ(db_->getStored("orders", "o1b").business, std::optional<std::string>("B1"));
    // Sales and vehicles are not his to write directly.
    EXPECT_TRUE(refused([&] {
        salesman->doc("sales/s2b").set({{"businessId", "B1"}, {"salesmanId", "u1s"}, {"total", 2.0}});
    }));
    EXPECT_TRUE(refused([&] { salesman->doc("trucks/t2").set({{"name", "Van"}}); }));
    EXPECT_EQ(db_->getStored("trucks", "t1").business, std::optional<std::string>("B1"));
    // Two sales: the seeded s1 and the owner's s1b. The salesman's refused s2b would have made it
    // three.
    EXPECT_EQ(owner->collection("sales").where("businessId", "==", "B1").get().size(), 2u);
    // The query names no business, and B2 has a salesman too, u2s. A count of one shows that the
    // result was narrowed to B1.
    EXPECT_EQ(owner->collection("users").where("role", "==", "salesman").get().size(), 1u);
    EXPECT_TRUE(owner->doc("app_config/version").get().exists());
    EXPECT_TRUE(refused([&] { owner->doc("app_config/version").set({{"latestVersion", "9"}}); }));

    // No query finds users by their sign-in secrets.
    EXPECT_EQ(codeOf([&] { owner->collection("users").where("staffCode", "==", "QUELP274").get(); }),
              Code::PermissionDenied);
    EXPECT_EQ(codeOf([&] { owner->collection("users").where("phone", "==", "9800000000").get(); }),
              Code::PermissionDenied);

    // A salesman changes his own name, not his role; the owner may.
    salesman->doc("users/u1s").update({{"name", "Ram B"}});
    EXPECT_TRUE(refused([&] { salesman->doc("users/u1s").update({{"role", "owner"}}); }));
    EXPECT_TRUE(refused([&] { salesman->doc("users/u1o").update({{"name", "x"}}); }));
    owner->doc("users/u1s").update({{"role", "storekeeper"}});
    EXPECT_EQ(db_->getStored("users", "u1s").data->at("role"), "storekeeper");

    // Staff codes are sign-in secrets, checked only by the server: nobody
    // reads one, not even his own or, as an owner, anyone's.
    db_->doc("users/u1o").update({{"staffCode", "OWNER123"}});
    db_->doc("users/u1s").update({{"staffCode", "SALES456"}});
    EXPECT_EQ(salesman->doc("users/u1o").get().get("staffCode"), nullptr);
    const auto colleagues = salesman->collection("users").get();
    for (const auto& d : colleagues.docs()) EXPECT_EQ(d.get("staffCode"), nullptr) << d.id();
    EXPECT_EQ(salesman->doc("users/u1s").get().get("staffCode"), nullptr);
    EXPECT_EQ(owner->doc("users/u1s").get().get("staffCode"), nullptr);
    // Confirms that the code is stored, so the nulls above come from filtering on the way to the
    // client.
    EXPECT_EQ(db_->doc("users/u1s").get().data()["staffCode"], "SALES456");

    // A notice a page sends by hand goes with its record into the inbox of
    // the user the record names, which only he reads; one a posting raises
    // never comes from a client's hand.
    db_->doc("stock_counting_tasks/k1").set({{"businessId", "B1"}, {"assignedToId", "u1s"}});
    owner->doc("notifications/u1s/items/n1").set({{"isRead", false},
                                                  {"title", "Stock Counting Task Assigned"},
                                                  {"category", "stockCounting"},
                                                  {"data", {{"taskId", "k1"}}}});
    // The last of these repeats the title, category and task of the accepted notice but goes to
    // u1o, whom k1 does not name. Having a real record is therefore not enough; the inbox must
    // match it.
    for (const Json& forged : {Json{{"title", "New Order Received"}, {"category", "order"}},
                               Json{{"title", "Stock Adjustment Approved"}, {"category", "stockAdjustment"}},
                               Json{{"title", "Van Loaded"}, {"category", "sales"}},
                               Json{{"title", "Van Loaded"}, {"category", "vanLoad"}},
                               Json{{"title", "Stock Counting Task Assigned"}, {"category", "stockCounting"},
                                    {"data", {{"taskId", "k1"}}}}})
        EXPECT_TRUE(refused([&] { salesman->doc("notifications/u1o/items/forged").set(forged); })) << forged.dump();
    // Having sent the notice gives the owner no further hold on it: he can neither change it nor
    // read it back.
    EXPECT_TRUE(refused([&] { owner->doc("notifications/u1s/items/n1").update({{"title", "New Sale"}}); }));
    EXPECT_FALSE(owner->doc("notifications/u1s/items/n1").get().exists());
    EXPECT_TRUE(owner->collection("notifications/u1s/items").get().empty());
    // The owner's own inbox, which he may read, is empty, so none of the forged notices arrived.
    EXPECT_TRUE(owner->collection("notifications/u1o/items").get().empty());
    EXPECT_EQ(salesman->collection("notifications/u1s/items").where("isRead", "==", false).get().size(), 1u);
}

// Checks that sums and counts are narrowed in the same way as reads, since a total could give away
// rows that a query hides.
TEST_F(RulesTest, FiguresCountOnlyTheirOwnBusiness) {
    seed("sales", "s1b", {{"businessId", "B1"}, {"total", 2.5}, {"customerId", "c1"}, {"salesmanId", "u1s"}}, "B1");
    // A row of B2 that claims B1 in its data still belongs to B2.
    seed("sales", "s2b", {{"businessId", "B1"}, {"total", 1000.0}, {"customerId", "c1"}}, "B2");
    // One sum over total and no grouping field, which yields a single group.
    const Aggregation totals{{"total"}, std::nullopt};
    struct Case {
        std::string who;
        std::string token;
        // A function rather than a finished query, because the query has to be built on the client
        // of the case's own token.
        std::function<Query(DocumentDatabase&)> query;
        std::int64_t count;
        double total;
    };
    // The owner of B1 gets s1 and s1b, 5.0 + 2.5 = 7.5. The salesman gets s1b alone, the one
    // carrying his id. The owner of B2 gets s2 and the mislabelled s2b, 100 + 1000 = 1100, so the
    // stamp decides and not the businessId in the data.
    const std::vector<Case> cases = {
        {"owner of B1", owner1_, [](DocumentDatabase& d) { return Query(d.collection("sales")); }, 2, 7.5},
        // A salesman's figures count only his own sales.
        {"salesman of B1", salesman1_, [](DocumentDatabase& d) { return d.collection("sales").where("businessId", "==", "B1"); }, 1, 2.5},
        // Asking for another business's documents answers like asking for none.
        {"owner of B1 asking for B2", owner1_, [](DocumentDatabase& d) { return d.collection("sales").where("businessId", "==", "B2"); }, 0, 0.0},
        {"owner of B2", owner2_, [](DocumentDatabase& d) { return Query(d.collection("sales")); }, 2, 1100.0},
    };
    for (const auto& c : cases) {
        auto remote = client(c.token);
        const auto groups = c.query(*remote).aggregate(totals);
        // One group is expected even when no row matches: the case asking for B2 returns a group
        // with count 0 and sum 0.0, not an empty list.
        ASSERT_EQ(groups.size(), 1u) << c.who;
        EXPECT_EQ(groups[0].count, c.count) << c.who;
        EXPECT_DOUBLE_EQ(groups[0].sums[0], c.total) << c.who;
    }
    const auto byCustomer = client(owner1_)->collection("sales").aggregate(Aggregation{{"total"}, "customerId"});
    // Only s1b counts towards c1. The sale s1 has no customer and forms no group, and s2b names c1
    // too but belongs to B2.
    ASSERT_EQ(byCustomer.size(), 1u);
    EXPECT_EQ(byCustomer[0].value, "c1");
    EXPECT_EQ(byCustomer[0].count, 1);

    // Figures never reveal sign-in secrets, nor reach outside a business.
    auto owner = client(owner1_);
    // The secret fields are tried in both positions, as the field to group by and as the field to
    // sum.
    EXPECT_EQ(codeOf([&] { owner->collection("users").aggregate(Aggregation{{}, "staffCode"}); }), Code::PermissionDenied);
    EXPECT_EQ(codeOf([&] { owner->collection("users").aggregate(Aggregation{{"phone"}, std::nullopt}); }),
              Code::PermissionDenied);
    EXPECT_EQ(codeOf([&] { client(nobody_)->collection("sales").aggregate(totals); }), Code::PermissionDenied);
    EXPECT_EQ(codeOf([&] { owner->collection("_auth_accounts").aggregate(totals); }), Code::PermissionDenied);
}

// Follows a user with an owner's role and no business up to the moment he founds one. The rejected
// updates come first, because the last one gives him a business and ends that state.
TEST_F(RulesTest, AUserWithoutABusinessReachesOnlyTheirOwnDocumentAndCanClaimOnlyAFreshBusiness) {
    auto c = client(nobody_);
    EXPECT_TRUE(c->doc("users/u0").get().exists());
    EXPECT_FALSE(c->doc("sales/s1").get().exists());
    EXPECT_EQ(codeOf([&] { c->collection("sales").get(); }), Code::PermissionDenied);
    // The empty businessId equals the empty business of his session, and that match must not count
    // as ownership.
    EXPECT_TRUE(refused([&] { c->doc("sales/x").set({{"businessId", ""}}); }));
    // B2 already has users, so he cannot join it by naming it. B9 in the next line is fresh, but
    // claiming it as a salesman is refused as well.
    EXPECT_TRUE(refused([&] { c->doc("users/u0").update({{"businessId", "B2"}}); }));
    EXPECT_TRUE(refused([&] { c->doc("users/u0").update({{"businessId", "B9"}, {"role", "salesman"}}); }));
    c->doc("users/u0").update({{"businessId", "B9"}, {"role", "owner"}});
    // The claim moves the document's stamp along with its data.
    EXPECT_EQ(db_->getStored("users", "u0").business, std::optional<std::string>("B9"));
}

// Covers a token that was never issued, an empty one and one that is withdrawn while its client is
// in use.
TEST_F(RulesTest, MissingForgedAndRevokedTokensAreRefused) {
    auto forged = client("not-a-session-token-at-all-000000");
    EXPECT_EQ(codeOf([&] { forged->doc("sales/s1").get(); }), Code::Unauthenticated);
    auto none = client("");
    EXPECT_EQ(codeOf([&] { none->collection("sales").get(); }), Code::Unauthenticated);

    const std::string token = sessions_.issue({"u1s", "accountant", "B1"});
    auto c = client(token);
    // This read has to succeed first; otherwise the refusals below would say nothing about the
    // revocation.
    EXPECT_TRUE(c->doc("sales/s1").get().exists());
    sessions_.revoke(token);
    // The same client is used again, so the token must be looked up per request and not just when
    // the client is made.
    EXPECT_EQ(codeOf([&] { c->doc("sales/s1").get(); }), Code::Unauthenticated);
    EXPECT_EQ(codeOf([&] { c->doc("sales/s9").set({{"businessId", "B1"}}); }), Code::Unauthenticated);
    EXPECT_EQ(db_->getStored("sales", "s9").version, 0);
}

}  // namespace
}  // namespace tallyvo::server
