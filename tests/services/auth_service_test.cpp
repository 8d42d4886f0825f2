#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>

#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/credential_store.h"
#include "platform/device/preferences.h"
#include "services/audit_service.h"
#include "services/auth_service.h"
#include "support/account_test_support.h"

using namespace tallyvo;
using namespace tallyvo::testing;

namespace {

class AuthServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "auth");
        sender_ = std::make_shared<MemoryCodeSender>();
        accounts_ = std::make_unique<LocalAccountStore>(*db_, sender_, cheapAccountOptions());
        prefs_ = std::make_unique<Preferences>(dir_.path().toStdString() + "/prefs.ini");
        auth_ = start();
    }

    std::unique_ptr<AuthService> start() {
        auto auth = std::make_unique<AuthService>(*accounts_, *db_, creds_, prefs_.get());
        auth->restoreSession();
        return auth;
    }
    void restart() {
        auth_.reset();
        auth_ = start();
    }

    void putUser(const std::string& id, const Json& doc) { db_->collection("users").doc(id).set(doc); }
    std::string ownerAccount(const std::string& email, const std::string& businessId,
                             const std::string& role = "owner") {
        const std::string uid = accounts_->createEmailAccount(email, "secret1");
        putUser(uid, userDoc(businessId, role, "QUELP274", "9800000000", "Owner"));
        return uid;
    }
    std::string currentId() const {
        auto user = auth_->currentUser();
        return user ? user->id : std::string("<none>");
    }
    Json stored(const std::string& collection, const std::string& id) {
        return db_->collection(collection).doc(id).get().data();
    }

    TestClock clock_;
    QTemporaryDir dir_;
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::shared_ptr<MemoryCodeSender> sender_;
    std::unique_ptr<LocalAccountStore> accounts_;
    MemoryCredentialStore creds_;
    std::unique_ptr<Preferences> prefs_;
    std::unique_ptr<AuthService> auth_;
};

TEST_F(AuthServiceTest, CompanySignInSurvivesARestartUntilSignOut) {
    const std::string uid = ownerAccount("boss@shop.example", "B1");
    EXPECT_TRUE(auth_->isInitialized());
    EXPECT_FALSE(auth_->signInWithEmail("boss@shop.example", "secret2"));
    EXPECT_EQ(auth_->lastError(), "Invalid email or password");
    EXPECT_EQ(currentId(), "<none>");

    ASSERT_TRUE(auth_->signInWithEmail(" boss@shop.example ", "secret1"));
    EXPECT_EQ(currentId(), uid);
    EXPECT_EQ(auth_->state().accountMethod, SignInMethod::email);
    EXPECT_EQ(auth_->cachedBusinessId(), "B1");
    // Only an opaque token is kept, and not in the preferences.
    const std::string token = creds_.read(kCompanySessionName).value_or("");
    EXPECT_GE(token.size(), 40u);
    EXPECT_EQ(token.find(uid), std::string::npos);

    restart();
    EXPECT_TRUE(auth_->isInitialized());
    EXPECT_EQ(currentId(), uid);
    EXPECT_FALSE(auth_->staffUser());

    auth_->signOut();
    EXPECT_EQ(currentId(), "<none>");
    EXPECT_FALSE(creds_.read(kCompanySessionName));
    EXPECT_FALSE(accounts_->resumeSession(token)) << "sign-out ends the session itself";
    restart();
    EXPECT_EQ(currentId(), "<none>");
    EXPECT_EQ(auth_->cachedBusinessId(), "B1") << "the device keeps its business";
}

TEST_F(AuthServiceTest, ObserversHearTheStateAtOnceAndOnEveryChange) {
    ownerAccount("boss@shop.example", "B1");
    QObject context;
    std::vector<AuthState> seen;
    auth_->observe(&context, [&](const AuthState& s) { seen.push_back(s); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].isInitialized);
    EXPECT_FALSE(seen[0].currentUser);

    auth_->signInWithEmail("boss@shop.example", "secret1");
    auth_->signOut();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].currentUser->name, "Owner");
    EXPECT_FALSE(seen[2].currentUser);
    EXPECT_EQ(seen[2].accountMethod, SignInMethod::none);
}

TEST_F(AuthServiceTest, PhoneWaySignsInOncePerCode) {
    const std::string phoneUid = [&] {
        // The phone account exists after its first verification; give it a profile.
        std::string id;
        auth_->signInWithPhone("+9779801234567", [&](const std::string& v) { id = v; }, {});
        EXPECT_FALSE(auth_->verifyOTP(id, sender_->lastCode()));
        return db_->collection(kAccountsCollection).get().docs().at(0).id();
    }();
    putUser(phoneUid, userDoc("B1", "accountant"));
    clock_.advanceSeconds(60);

    std::string verificationId, error;
    auth_->signInWithPhone("+977 9801234567", [&](const std::string& v) { verificationId = v; },
                           [&](const std::string& m) { error = m; });
    ASSERT_FALSE(verificationId.empty());
    EXPECT_TRUE(error.empty());
    const std::string code = sender_->lastCode();
    EXPECT_TRUE(auth_->verifyOTP(verificationId, code));
    EXPECT_EQ(currentId(), phoneUid);
    EXPECT_EQ(auth_->state().accountMethod, SignInMethod::phone);

    auth_->signOut();
    EXPECT_FALSE(auth_->verifyOTP(verificationId, code));
    EXPECT_EQ(currentId(), "<none>");

    // Without a gateway the phone way answers with a clear message.
    LocalAccountStore noGateway(*db_, nullptr, cheapAccountOptions());
    AuthService offline(noGateway, *db_, creds_, prefs_.get());
    bool sent = false;
    offline.signInWithPhone("+9779801234567", [&](const std::string&) { sent = true; },
                            [&](const std::string& m) { error = m; });
    EXPECT_FALSE(sent);
    EXPECT_EQ(error, "Phone sign-in is not set up on this installation");
}

TEST_F(AuthServiceTest, StaffSessionRestoresUnderTheCompanyAccount) {
    const std::string owner = ownerAccount("boss@shop.example", "B1");
    putUser("sales1", userDoc("B1", "salesman", "S-01", "9801111111", "Ram"));
    putUser("other", userDoc("B2", "salesman", "S-02", "9802222222", "Hari"));

    EXPECT_FALSE(auth_->authenticateStaff("S-01", "9801111111")) << "no company account yet";
    ASSERT_TRUE(auth_->signInWithEmail("boss@shop.example", "secret1"));
    EXPECT_FALSE(auth_->authenticateStaff("S-02", "9802222222")) << "another business";
    const std::string ownSession = creds_.read(kCompanySessionName).value();
    auto staff = auth_->authenticateStaff(" S-01 ", "+977 980 1111111");
    ASSERT_TRUE(staff);
    EXPECT_EQ(staff->businessId, "B1");
    EXPECT_EQ(currentId(), "sales1");
    EXPECT_EQ(auth_->staffUser()->id, "sales1");
    // The device now holds the staff session and its device session, not the owner's.
    EXPECT_FALSE(creds_.read(kCompanySessionName));
    EXPECT_FALSE(accounts_->resumeSession(ownSession));
    ASSERT_TRUE(creds_.read(kDeviceSessionName));
    EXPECT_TRUE(accounts_->resumeDeviceSession(*creds_.read(kDeviceSessionName)));

    restart();
    EXPECT_EQ(currentId(), "sales1") << "the staff member outranks the company account";
    EXPECT_EQ(auth_->state().accountUid, owner);

    // Revoking the company account's sessions ends the staff session too.
    auth_->revokeSessionsOf(owner);
    restart();
    EXPECT_EQ(currentId(), "<none>");
    EXPECT_FALSE(creds_.read(kStaffSessionName));
    EXPECT_FALSE(creds_.read(kCompanySessionName));
}

TEST_F(AuthServiceTest, DisabledOrDeletedUsersAreRefusedOnEveryWay) {
    const std::string owner = ownerAccount("boss@shop.example", "B1");
    putUser("sales1", userDoc("B1", "salesman", "S-01", "9801111111", "Ram"));
    ASSERT_TRUE(auth_->signInWithEmail("boss@shop.example", "secret1"));
    ASSERT_TRUE(auth_->authenticateStaff("S-01", "9801111111"));

    // Deleted staff member: the restore drops the staff session.
    db_->collection("users").doc("sales1").remove();
    restart();
    EXPECT_EQ(currentId(), owner);
    EXPECT_FALSE(creds_.read(kStaffSessionName));

    Json disabled = userDoc("B1", "owner");
    disabled["enabled"] = false;
    putUser(owner, disabled);
    restart();
    EXPECT_EQ(currentId(), "<none>");
    EXPECT_FALSE(auth_->signInWithEmail("boss@shop.example", "secret1"));
    EXPECT_EQ(auth_->lastFailure(), AccountError::Code::UserDisabled);
}

TEST_F(AuthServiceTest, RefusalsAreAuditedWithoutCodesOrNumbers) {
    ownerAccount("boss@shop.example", "B1");
    putUser("sales1", userDoc("B1", "salesman", "S-01", "9801111111", "Ram"));
    AuditService audit(*db_, *auth_);
    auth_->setAuditService(&audit);
    ASSERT_TRUE(auth_->signInWithEmail("boss@shop.example", "secret1"));
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(auth_->authenticateStaff("GUESS-7", "9801111111"));
    EXPECT_EQ(auth_->lastFailure(), AccountError::Code::TooManyAttempts);
    EXPECT_FALSE(auth_->authenticateStaff("S-01", "9801111111")) << "locked out";
    audit.flush();

    const QuerySnapshot logs = db_->collection("audit_logs").get();
    EXPECT_EQ(logs.size(), 7u);
    for (const DocumentSnapshot& doc : logs.docs()) {
        const std::string text = doc.data().dump();
        EXPECT_EQ(doc.data()["action"], "sign_in_refused");
        EXPECT_EQ(doc.data()["businessId"], "B1");
        for (const char* secret : {"GUESS-7", "S-01", "9801111111"})
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
}

TEST_F(AuthServiceTest, CreateAccountLeavesTheCurrentSignInAlone) {
    const std::string owner = ownerAccount("boss@shop.example", "B1");
    ASSERT_TRUE(auth_->signInWithEmail("boss@shop.example", "secret1"));
    const std::string token = creds_.read(kCompanySessionName).value();

    auth_->setSigningUp(true);
    auto created = auth_->createAccount("second@shop.example", "secret9");
    ASSERT_TRUE(created);
    EXPECT_NE(*created, owner);
    EXPECT_EQ(currentId(), owner);
    EXPECT_EQ(auth_->state().accountUid, owner);
    EXPECT_EQ(creds_.read(kCompanySessionName).value(), token);
    EXPECT_FALSE(auth_->createAccount("SECOND@shop.example", "secret9"));
    EXPECT_EQ(auth_->lastFailure(), AccountError::Code::EmailInUse);

    UserModel profile = UserModel::fromJson(userDoc("B7", "owner", "QUELP274", "9800000007", "New Owner"));
    profile.id = "someone-else";
    EXPECT_FALSE(auth_->createUserProfile(profile)) << "only the account just created";
    profile.id = *created;
    ASSERT_TRUE(auth_->createUserProfile(profile));
    EXPECT_EQ(currentId(), *created);
    EXPECT_EQ(stored("users", *created)["businessId"], "B7");
    auth_->setSigningUp(false);
    auth_->signOut();
    EXPECT_EQ(currentId(), "<none>");
    EXPECT_TRUE(auth_->signInWithEmail("second@shop.example", "secret9"));
}

TEST_F(AuthServiceTest, AProfileWriteThatDoesNotFinishInTimeCountsAsFailed) {
    using namespace std::chrono_literals;
    auto created = auth_->createAccount("new@shop.example", "secret1");
    ASSERT_TRUE(created);
    // Another writer holds the database for longer than the limit.
    std::atomic<bool> holding{false};
    std::thread blocker([&] {
        db_->runTransaction([&](Transaction& t) {
            t.get(db_->collection("users").doc("x"));
            holding = true;
            std::this_thread::sleep_for(600ms);
        });
    });
    while (!holding) std::this_thread::yield();
    auth_->setProfileWriteLimit(100ms);
    UserModel profile = UserModel::fromJson(userDoc("B7", "owner", "QUELP274", "9800000007", "New Owner"));
    profile.id = *created;
    EXPECT_FALSE(auth_->createUserProfile(profile));
    EXPECT_EQ(currentId(), "<none>");
    blocker.join();
    // The write still lands afterwards.
    for (int i = 0; i < 500 && !db_->collection("users").doc(*created).get().exists(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(db_->collection("users").doc(*created).get().exists());
}

TEST_F(AuthServiceTest, TheRememberedStaffSignInLastsOnlyAsLongAsTheCompanySession) {
    const std::string owner = ownerAccount("boss@shop.example", "B1");
    ASSERT_TRUE(auth_->signInWithEmail("boss@shop.example", "secret1"));
    EXPECT_FALSE(auth_->rememberedStaffSignIn());
    auth_->rememberStaffSignIn({"s-01", "+977 9801111111"});
    EXPECT_EQ(creds_.read(kRememberedStaffCodeName), "s-01");
    EXPECT_EQ(creds_.read(kRememberedStaffPhoneName), "+977 9801111111");

    restart();  // no logout: kept
    ASSERT_TRUE(auth_->rememberedStaffSignIn());
    EXPECT_EQ(auth_->rememberedStaffSignIn()->phone, "+977 9801111111");
    creds_.remove(kRememberedStaffPhoneName);
    EXPECT_FALSE(auth_->rememberedStaffSignIn()) << "both entries or none";

    auth_->rememberStaffSignIn({"s-01", "9801111111"});
    auth_->signOut();
    EXPECT_FALSE(creds_.read(kRememberedStaffCodeName));
    EXPECT_FALSE(creds_.read(kRememberedStaffPhoneName));

    // A company session that ended elsewhere takes them along at the next start.
    ASSERT_TRUE(auth_->signInWithEmail("boss@shop.example", "secret1"));
    auth_->rememberStaffSignIn({"s-01", "9801111111"});
    auth_->revokeSessionsOf(owner);
    restart();
    EXPECT_FALSE(auth_->currentUser());
    EXPECT_FALSE(creds_.read(kRememberedStaffCodeName));

    creds_.setFailing(true);
    EXPECT_THROW(auth_->rememberedStaffSignIn(), CredentialStoreError);
    EXPECT_NO_THROW(auth_->forgetStaffSignIn());
    creds_.setFailing(false);
}

TEST_F(AuthServiceTest, OnlyAnAccountStillWithoutProfileIsDiscarded) {
    auto created = auth_->createAccount("new@shop.example", "secret1");
    ASSERT_TRUE(created);
    EXPECT_TRUE(auth_->discardCreatedAccount());
    EXPECT_FALSE(auth_->discardCreatedAccount()) << "nothing left to discard";
    EXPECT_FALSE(auth_->signInWithEmail("new@shop.example", "secret1"));
    EXPECT_EQ(auth_->lastFailure(), AccountError::Code::InvalidCredentials);
    EXPECT_TRUE(auth_->createAccount("new@shop.example", "secret1")) << "the address is free again";

    // A profile that landed meanwhile keeps its account.
    putUser(auth_->createAccount("late@shop.example", "secret1").value(), userDoc("B7", "owner"));
    EXPECT_FALSE(auth_->discardCreatedAccount());
    EXPECT_TRUE(auth_->signInWithEmail("late@shop.example", "secret1"));

    // After a written profile there is nothing to discard.
    auto third = auth_->createAccount("third@shop.example", "secret1");
    UserModel profile = UserModel::fromJson(userDoc("B8", "owner"));
    profile.id = *third;
    ASSERT_TRUE(auth_->createUserProfile(profile));
    EXPECT_FALSE(auth_->discardCreatedAccount());
    EXPECT_NE(auth_->newBusinessId(), auth_->newBusinessId());
    EXPECT_TRUE(db_->collection("businesses").get().empty());
}

TEST_F(AuthServiceTest, AnOwnerWithoutABusinessStampsOnlyUnstampedDocuments) {
    const std::string owner = ownerAccount("boss@shop.example", "");
    db_->collection("products").doc("p1").set(Json{{"name", "Rice"}});
    db_->collection("products").doc("p2").set(Json{{"name", "Oil"}, {"businessId", ""}});
    db_->collection("products").doc("p3").set(Json{{"name", "Salt"}, {"businessId", "B9"}});
    db_->collection("customers").doc("c1").set(Json{{"name", "Shop"}, {"businessId", nullptr}, {"updatedAt", "x"}});
    db_->collection("trips").doc("t1").set(Json{{"name", "Trip"}});

    ASSERT_TRUE(auth_->signInWithEmail("boss@shop.example", "secret1"));
    const std::string bid = auth_->currentUser()->businessId;
    EXPECT_TRUE(std::regex_match(bid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << bid;
    EXPECT_EQ(stored("users", owner)["businessId"], bid);
    EXPECT_EQ(auth_->cachedBusinessId(), bid);
    EXPECT_EQ(prefs_->getString(kCurrentBusinessIdKey), bid);
    EXPECT_EQ(stored("products", "p1")["businessId"], bid);
    EXPECT_EQ(stored("products", "p2")["businessId"], bid);
    EXPECT_EQ(stored("products", "p3")["businessId"], "B9");
    EXPECT_EQ(stored("customers", "c1")["businessId"], bid);
    EXPECT_EQ(stored("customers", "c1")["updatedAt"], "x");
    EXPECT_FALSE(stored("trips", "t1").contains("businessId"));
}

TEST_F(AuthServiceTest, OnlyAnOwnersSignInFoundsABusiness) {
    const std::string accountant = ownerAccount("books@shop.example", "", "accountant");
    db_->collection("products").doc("p1").set(Json{{"name", "Rice"}});
    ASSERT_TRUE(auth_->signInWithEmail("books@shop.example", "secret1"));
    EXPECT_EQ(auth_->currentUser()->businessId, "");
    EXPECT_EQ(stored("users", accountant)["businessId"], "");
    EXPECT_FALSE(stored("products", "p1").contains("businessId"));
}

TEST_F(AuthServiceTest, TwoConcurrentOwnerSignInsSettleOneBusiness) {
    const std::string owner = ownerAccount("boss@shop.example", "");
    for (int i = 0; i < 40; ++i)
        db_->collection("products").doc("p" + std::to_string(i)).set(Json{{"name", "Item"}});

    MemoryCredentialStore otherCreds;
    Preferences otherPrefs(dir_.path().toStdString() + "/other.ini");
    AuthService other(*accounts_, *db_, otherCreds, &otherPrefs);
    other.restoreSession();
    bool a = false, b = false;
    std::thread first([&] { a = auth_->signInWithEmail("boss@shop.example", "secret1"); });
    std::thread second([&] { b = other.signInWithEmail("boss@shop.example", "secret1"); });
    first.join();
    second.join();
    ASSERT_TRUE(a && b);

    const std::string bid = stored("users", owner)["businessId"];
    EXPECT_FALSE(bid.empty());
    EXPECT_EQ(auth_->currentUser()->businessId, bid);
    EXPECT_EQ(other.currentUser()->businessId, bid);
    EXPECT_EQ(otherPrefs.getString(kCurrentBusinessIdKey), bid);
    const QuerySnapshot products = db_->collection("products").get();
    for (const DocumentSnapshot& doc : products.docs())
        EXPECT_EQ(doc.data()["businessId"], bid) << doc.id();
}

#ifdef TALLYVO_DEBUG_SIGN_IN
TEST_F(AuthServiceTest, DevelopmentSignInMakesAnInMemoryUser) {
    auth_->debugLogin(UserRole::storekeeper);
    EXPECT_EQ(currentId(), "debug_user_storekeeper");
    EXPECT_EQ(auth_->currentUser()->name, "Debug STOREKEEPER");
    EXPECT_EQ(auth_->currentUser()->role, UserRole::storekeeper);
    EXPECT_FALSE(db_->collection("users").doc("debug_user_storekeeper").get().exists());
}
#endif

}  // namespace
