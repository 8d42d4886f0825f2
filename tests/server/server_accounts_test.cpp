#include <gtest/gtest.h>

#include <thread>

#include "platform/accounts/local_account_store.h"
#include "platform/accounts/remote_account_store.h"
#include "platform/device/credential_store.h"
#include "server/server_accounts.h"
#include "server_fixture.h"
#include "services/auth_service.h"
#include "support/account_test_support.h"

namespace tallyvo::server {
namespace {

// A server whose sessions come from the account layer kept in its database.
class AccountServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        db_ = std::make_unique<PostgresDocumentDatabase>(
            testsupport::postgresConninfo(), "a" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        auto options = tallyvo::testing::cheapAccountOptions();
        options.accountSessionSeconds = 2;
        store_ = std::make_unique<LocalAccountStore>(*db_, nullptr, options);
        accounts_ = makeServerAccounts(*store_, AddressLimit{3, std::chrono::minutes(15)});
        handler_ = std::make_unique<RequestHandler>(*db_, accounts_->sessions(), accounts_->gateway());
        thread_.start();
        server_ = new DocumentServer(*handler_);
        server_->moveToThread(&thread_);
        bool started = false;
        QMetaObject::invokeMethod(server_, [&] { started = server_->start(ServerOptions{}, nullptr); },
                                  Qt::BlockingQueuedConnection);
        ASSERT_TRUE(started);
        url_ = "ws://127.0.0.1:" + std::to_string(server_->port());
    }
    void TearDown() override {
        QMetaObject::invokeMethod(server_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
        handler_.reset();
        accounts_.reset();
        store_.reset();
        db_->dropInstance();
    }

    // An e-mail account made through the server, with its user document.
    std::string makeOwner(RemoteDocumentDatabase& c, const std::string& email, const std::string& business) {
        const Json made = c.call({{"op", "createEmailAccount"}, {"email", email}, {"password", "secret-pass"}});
        const std::string uid = made.at("uid");
        Json user = tallyvo::testing::userDoc(business, "owner");
        db_->doc("users/" + uid).set(user);
        return uid;
    }

    std::unique_ptr<PostgresDocumentDatabase> db_;
    std::unique_ptr<LocalAccountStore> store_;
    std::unique_ptr<ServerAccounts> accounts_;
    std::unique_ptr<RequestHandler> handler_;
    QThread thread_;
    DocumentServer* server_ = nullptr;
    std::string url_;
};

TEST_F(AccountServerTest, SignInGivesATokenThatReachesOnlyItsBusinessUntilItEndsOrExpires) {
    RemoteDocumentDatabase c(url_);
    const std::string uid = makeOwner(c, "owner@b1.example", "B1");
    db_->doc("sales/s1").set({{"businessId", "B1"}});
    db_->doc("sales/s2").set({{"businessId", "B2"}});
    EXPECT_EQ(codeOf([&] { c.doc("sales/s1").get(); }), DatabaseError::Code::Unauthenticated);

    const Json session = c.call({{"op", "signInWithEmail"}, {"email", "owner@b1.example"}, {"password", "secret-pass"}});
    const std::string token = session.at("session").at("token");
    EXPECT_EQ(session.at("session").at("uid"), uid);
    c.setTokens(token);
    EXPECT_TRUE(c.doc("sales/s1").get().exists());
    EXPECT_FALSE(c.doc("sales/s2").get().exists());
    EXPECT_TRUE(c.doc("users/" + uid).get().exists());
    // The accounts and sessions stay out of reach of the signed-in client.
    EXPECT_EQ(codeOf([&] { c.collection(std::string(kSessionsCollection)).get(); }), DatabaseError::Code::PermissionDenied);
    EXPECT_EQ(codeOf([&] { c.collection(std::string(kAccountsCollection)).get(); }), DatabaseError::Code::PermissionDenied);

    // Ended: refused at once.
    c.call({{"op", "endSession"}, {"session", token}});
    EXPECT_EQ(codeOf([&] { c.doc("sales/s1").get(); }), DatabaseError::Code::Unauthenticated);

    // Expired: refused once its time is up.
    const Json again = c.call({{"op", "signInWithEmail"}, {"email", "owner@b1.example"}, {"password", "secret-pass"}});
    c.setTokens(again.at("session").at("token"));
    EXPECT_TRUE(c.doc("sales/s1").get().exists());
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    EXPECT_EQ(codeOf([&] { c.doc("sales/s1").get(); }), DatabaseError::Code::Unauthenticated);
}

// A session ended elsewhere (by another server process, say) is refused
// within the second for which a session's principal is remembered.
TEST_F(AccountServerTest, ASessionEndedElsewhereIsRefusedWithinASecond) {
    RemoteDocumentDatabase c(url_);
    makeOwner(c, "owner@b1.example", "B1");
    db_->doc("sales/s1").set({{"businessId", "B1"}});
    const Json session = c.call({{"op", "signInWithEmail"}, {"email", "owner@b1.example"}, {"password", "secret-pass"}});
    const std::string token = session.at("session").at("token");
    c.setTokens(token);
    EXPECT_TRUE(c.doc("sales/s1").get().exists());
    store_->endSession(token);  // not through this server
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(codeOf([&] { c.doc("sales/s1").get(); }), DatabaseError::Code::Unauthenticated);
}

TEST_F(AccountServerTest, FailedSignInsAreLimitedPerAddressAcrossAccounts) {
    RemoteDocumentDatabase c(url_);
    makeOwner(c, "real@b1.example", "B1");
    // Three accounts guessed once each: no account reaches its own limit.
    for (const char* email : {"a@x.example", "b@x.example", "c@x.example"})
        EXPECT_EQ(codeOf([&] {
                      c.call({{"op", "signInWithEmail"}, {"email", email}, {"password", "wrong-pass"}});
                  }),
                  DatabaseError::Code::Unauthenticated);
    // The address is now held back, even with the right password.
    try {
        c.call({{"op", "signInWithEmail"}, {"email", "real@b1.example"}, {"password", "secret-pass"}});
        FAIL() << "sign-in was not limited";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.code(), DatabaseError::Code::Unauthenticated);
        EXPECT_EQ(std::string(e.what()).find("secret-pass"), std::string::npos);
    }
}

// Sign-up and sign-in of the application over the server: the new account
// may write only its own user document until it signs in; the staff road
// then carries both sessions on every request.
TEST_F(AccountServerTest, SignUpAndSignInOfTheApplicationWorkOverTheServer) {
    db_->doc("sales/theirs").set({{"businessId", "B0"}});
    db_->doc("users/taken").set(tallyvo::testing::userDoc("B0", "owner"));
    RemoteDocumentDatabase c(url_);
    RemoteAccountStore accounts(c);
    MemoryCredentialStore credentials;
    AuthService auth(accounts, c, credentials, nullptr);
    auth.restoreSession();

    auth.setSigningUp(true);
    const auto uid = auth.createAccount("new@b1.example", "secret-pass");
    ASSERT_TRUE(uid) << auth.lastError();
    // The sign-up token reaches nothing but the new user's own document.
    EXPECT_FALSE(c.doc("sales/theirs").get().exists());
    EXPECT_EQ(codeOf([&] { c.doc("sales/mine").set({{"businessId", "B1"}}); }), DatabaseError::Code::PermissionDenied);
    EXPECT_EQ(codeOf([&] { c.doc("users/taken").set(tallyvo::testing::userDoc("B1", "owner")); }),
              DatabaseError::Code::PermissionDenied);
    UserModel owner = UserModel::fromJson(tallyvo::testing::userDoc("B1", "owner", "OWN1", "9800000001"));
    owner.id = *uid;
    owner.name = "New Owner";
    ASSERT_TRUE(auth.createUserProfile(owner));
    auth.setSigningUp(false);
    auth.signOut();

    ASSERT_TRUE(auth.signInWithEmail("new@b1.example", "secret-pass")) << auth.lastError();
    EXPECT_EQ(auth.currentUser()->businessId, "B1");
    c.doc("sales/mine").set({{"businessId", "B1"}});
    EXPECT_TRUE(c.doc("sales/mine").get().exists());
    EXPECT_FALSE(c.doc("sales/theirs").get().exists());

    // A salesman of the business identifies through the device session; the
    // owner's own session ends with that.
    const std::string ownSession = credentials.read(kCompanySessionName).value_or("");
    ASSERT_FALSE(ownSession.empty());
    db_->doc("users/sm1").set(tallyvo::testing::userDoc("B1", "salesman", "SM1", "9800000002"));
    const auto staff = auth.authenticateStaff("SM1", "9800000002");
    ASSERT_TRUE(staff) << auth.lastError();
    EXPECT_EQ(staff->id, "sm1");
    EXPECT_TRUE(staff->staffCode.empty()) << "no reply carries a staff code";
    EXPECT_FALSE(credentials.read(kCompanySessionName));
    EXPECT_FALSE(accounts.resumeSession(ownSession).has_value());
    c.doc("orders/by-salesman").set({{"businessId", "B1"}, {"assignedSalesmanId", "sm1"}});
    EXPECT_EQ(db_->getStored("orders", "by-salesman").business, std::optional<std::string>("B1"));
    // A sale is his only through the sale posting.
    EXPECT_EQ(codeOf([&] { c.doc("sales/by-salesman").set({{"businessId", "B1"}, {"salesmanId", "sm1"}}); }),
              DatabaseError::Code::PermissionDenied);
    EXPECT_FALSE(c.doc("sales/mine").get().exists()) << "the owner's sale is not the salesman's";

    // The device session and the staff session carry the staff member over a restart.
    AuthService restarted(accounts, c, credentials, nullptr);
    restarted.restoreSession();
    ASSERT_TRUE(restarted.staffUser());
    EXPECT_EQ(restarted.currentUser()->id, "sm1");
    EXPECT_TRUE(c.doc("orders/by-salesman").get().exists());

    // Signed out: the tokens are gone from the requests and ended on the server.
    const std::string ended = credentials.read(kDeviceSessionName).value_or("");
    ASSERT_FALSE(ended.empty());
    restarted.signOut();
    EXPECT_EQ(codeOf([&] { c.doc("sales/by-salesman").get(); }), DatabaseError::Code::Unauthenticated);
    EXPECT_FALSE(accounts.resumeDeviceSession(ended).has_value());
}

// The installation-wide owner code is retired on the server itself: a client
// that skips the program's renewal dialog still cannot sign in with it.
TEST(ServerAccountOptions, AnOwnersStaffSignInWithTheRetiredCodeIsRefusedWhateverTheClient) {
    PostgresDocumentDatabase db(testsupport::postgresConninfo(), "o" + std::to_string(::getpid()));
    LocalAccountOptions options = serverAccountOptions();
    options.passwordOps = tallyvo::testing::cheapAccountOptions().passwordOps;
    options.passwordMemory = tallyvo::testing::cheapAccountOptions().passwordMemory;
    ASSERT_FALSE(options.retiredOwnerCodes.empty());
    const std::string retired = options.retiredOwnerCodes.front();
    LocalAccountStore store(db, nullptr, options);
    const std::string uid = store.createEmailAccount("boss@b1.example", "secret-pass");
    db.doc("users/" + uid).set(tallyvo::testing::userDoc("B1", "owner", retired, "9800000001", "Owner"));
    db.doc("users/sm1").set(tallyvo::testing::userDoc("B1", "salesman", "SAL-11", "9800000011", "Ram"));
    const std::string token = store.signInWithEmail("boss@b1.example", "secret-pass").token;

    try {
        store.signInStaff(token, retired, "9800000001");
        ADD_FAILURE() << retired << " signed in";
    } catch (const AccountError& e) {
        EXPECT_NE(std::string(e.what()).find("take a new staff code"), std::string::npos) << e.what();
    }
    // Nothing changed: the company sign-in still stands, and the owner with a
    // code of his own signs in.
    EXPECT_TRUE(store.resumeSession(token).has_value());
    db.doc("users/" + uid).update({{"staffCode", "OWN-77"}});
    EXPECT_EQ(store.signInStaff(token, "OWN-77", "9800000001").user["id"], uid);
    db.dropInstance();
}

}  // namespace
}  // namespace tallyvo::server
