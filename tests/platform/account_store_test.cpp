/*
 * Exercises the account store on an SQLite document database in a temporary directory: e-mail and
 * phone accounts, sessions, staff sign-in, lock-outs and one-time codes. A sign-in needs an
 * account made by the store and a user document under the same id, which the tests write straight
 * into the users collection. A staff sign-in also needs the token of a company session. Tests move
 * time by advancing clock_, so that limits can be checked to the second, and read codes back from
 * the memory sender.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/accounts/account_store.h"
#include "support/account_test_support.h"

using namespace tallyvo;
using namespace tallyvo::testing;
using Code = AccountError::Code;

namespace {

class AccountStoreTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so accounts, sessions and failure counts
    // don't carry over from one to the next.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_ = std::make_unique<SqliteDocumentDatabase>(dir_.path().toStdString(), "accounts");
        // Shared with the store, so a test can read the codes it sent or make sending fail.
        sender_ = std::make_shared<MemoryCodeSender>();
        store_ = std::make_unique<LocalAccountStore>(*db_, sender_, cheapAccountOptions());
    }

    // An e-mail account with its user document.
    std::string owner(const std::string& email, const std::string& businessId) {
        const std::string uid = store_->createEmailAccount(email, "secret1");
        // The document id must be the uid the store gave out; without a document there, sign-in
        // ends in NoProfile.
        putUser(uid, userDoc(businessId));
        return uid;
    }
    // Tests count on set replacing the whole document: one that is put again without isActive must
    // not keep the old flag.
    void putUser(const std::string& id, const Json& doc) { db_->collection("users").doc(id).set(doc); }

    template <class F>
    Code failureOf(F&& f) {
        // Only AccountError is caught, so another exception type leaves the helper and fails the
        // test by itself.
        try {
            f();
        } catch (const AccountError& e) {
            return e.code();
        }
        ADD_FAILURE() << "no AccountError";
        // A placeholder for the missing error; no test here expects Unavailable, so the caller's
        // comparison fails as well.
        return Code::Unavailable;
    }

    // Members are destroyed in reverse order: the store goes before the database it works on, and
    // the database before the directory that holds its file. Keep this order when adding members.
    TestClock clock_;
    QTemporaryDir dir_;
    std::unique_ptr<SqliteDocumentDatabase> db_;
    std::shared_ptr<MemoryCodeSender> sender_;
    std::unique_ptr<LocalAccountStore> store_;
};

TEST_F(AccountStoreTest, EmailAccountSignsInResumesAndEnds) {
    // The capitals and the trailing space are there to be normalised: the same address in lower
    // case is then already in use, and signing in with a leading space finds this account.
    const std::string uid = owner("Boss@Shop.example ", "B1");
    EXPECT_EQ(failureOf([&] { store_->createEmailAccount("boss@shop.example", "another1"); }), Code::EmailInUse);
    EXPECT_EQ(failureOf([&] { store_->createEmailAccount("x@shop.example", "12345"); }), Code::WeakPassword);
    EXPECT_EQ(failureOf([&] { store_->createEmailAccount("not-an-address", "secret1"); }), Code::InvalidEmail);

    AccountSession s = store_->signInWithEmail(" boss@shop.example", "secret1");
    EXPECT_EQ(s.uid, uid);
    EXPECT_EQ(s.user["id"], uid);
    EXPECT_EQ(s.user["businessId"], "B1");
    EXPECT_GE(s.token.size(), 40u);

    // Neither the password nor the token is stored as given.
    const Json account = db_->collection(kAccountsCollection).doc(uid).get().data();
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the hash
    // has this prefix.
    EXPECT_EQ(account["passwordHash"].get<std::string>().rfind("$argon2id$", 0), 0u);
    // No session document has the token itself as its id.
    EXPECT_TRUE(db_->collection(kSessionsCollection).doc(s.token).get().exists() == false);

    auto resumed = store_->resumeSession(s.token);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->uid, uid);
    store_->endSession(s.token);
    EXPECT_FALSE(store_->resumeSession(s.token));
    // An unknown or empty token gives an empty result, not an exception.
    EXPECT_FALSE(store_->resumeSession("made-up"));
    EXPECT_FALSE(store_->resumeSession(""));
}

TEST_F(AccountStoreTest, OnlyAnEmailAccountWithoutProfileIsRemoved) {
    // No user document is written for this one, which is what makes it removable.
    const std::string bare = store_->createEmailAccount("new@shop.example", "secret1");
    const std::string kept = owner("boss@shop.example", "B1");
    EXPECT_FALSE(store_->removeAccountWithoutProfile(kept));
    EXPECT_FALSE(store_->removeAccountWithoutProfile("unknown"));
    EXPECT_FALSE(store_->removeAccountWithoutProfile(""));
    EXPECT_TRUE(store_->removeAccountWithoutProfile(bare));
    // Once removed, the address is answered like one that never had an account, and the next line
    // shows that it is free again.
    EXPECT_EQ(failureOf([&] { store_->signInWithEmail("new@shop.example", "secret1"); }), Code::InvalidCredentials);
    EXPECT_NO_THROW(store_->createEmailAccount("new@shop.example", "secret1"));
    EXPECT_NO_THROW(store_->signInWithEmail("boss@shop.example", "secret1"));

    // A phone account is made by its first code and never removed this way.
    const std::string id = store_->sendPhoneCode("+9779801234567");
    // The right code creates the phone account before the missing user document is noticed, so the
    // account remains although the call throws.
    EXPECT_EQ(failureOf([&] { store_->verifyPhoneCode(id, sender_->lastCode()); }), Code::NoProfile);
    // The throw kept the new account's id from the test, so it is looked up by its provider.
    // Holding the snapshot in a variable keeps it alive for the whole loop.
    const QuerySnapshot all = db_->collection(kAccountsCollection).get();
    for (const DocumentSnapshot& doc : all.docs()) {
        if (doc.data().value("provider", "") == "phone") {
            EXPECT_FALSE(store_->removeAccountWithoutProfile(doc.id()));
        }
    }
}

TEST_F(AccountStoreTest, WrongPasswordAndUnknownAddressGetOneMessage) {
    owner("boss@shop.example", "B1");
    // If a call did not throw, its string would stay empty and the comparison with the message
    // would fail.
    std::string wrong, unknown;
    try { store_->signInWithEmail("boss@shop.example", "secret2"); } catch (const AccountError& e) { wrong = e.what(); }
    try { store_->signInWithEmail("nobody@shop.example", "secret1"); } catch (const AccountError& e) { unknown = e.what(); }
    EXPECT_EQ(wrong, "Invalid email or password");
    // One message for both cases keeps a caller from learning which addresses have an account.
    EXPECT_EQ(unknown, wrong);
}

TEST_F(AccountStoreTest, MissingOrDisabledUsersAreRefusedAndTheirSessionsEnd) {
    const std::string noProfile = store_->createEmailAccount("new@shop.example", "secret1");
    EXPECT_EQ(failureOf([&] { store_->signInWithEmail("new@shop.example", "secret1"); }), Code::NoProfile);

    const std::string uid = owner("boss@shop.example", "B1");
    AccountSession s = store_->signInWithEmail("boss@shop.example", "secret1");
    // A false in either flag is enough to refuse the user, even when the other one is true.
    for (const Json& flags : {Json{{"enabled", false}, {"isActive", true}}, Json{{"isActive", false}}}) {
        Json doc = userDoc("B1");
        // Removed first so that only the flags of this round are in the document.
        doc.erase("isActive");
        for (auto& [k, v] : flags.items()) doc[k] = v;
        putUser(uid, doc);
        EXPECT_EQ(failureOf([&] { store_->signInWithEmail("boss@shop.example", "secret1"); }), Code::UserDisabled);
    }
    // The session was opened while the user was still enabled, so the user document must be looked
    // at again on resuming.
    EXPECT_FALSE(store_->resumeSession(s.token));
    // Neither flag present counts as enabled; the refused session stays ended.
    Json plain = userDoc("B1");
    plain.erase("isActive");
    putUser(uid, plain);
    EXPECT_FALSE(store_->resumeSession(s.token));
    EXPECT_NO_THROW(store_->signInWithEmail("boss@shop.example", "secret1"));
    (void)noProfile;
}

TEST_F(AccountStoreTest, SessionsExpireAndRevocationEndsThemAll) {
    const std::string uid = owner("boss@shop.example", "B1");
    putUser("s1", userDoc("B1", "salesman", "S1", "9800000001"));
    AccountSession a = store_->signInWithEmail("boss@shop.example", "secret1");
    AccountSession b = store_->signInWithEmail("boss@shop.example", "secret1");
    // Opened under session a, this gives the revocation a session of another user to deal with.
    StaffSession staff = store_->signInStaff(a.token, "S1", "9800000001");

    store_->revokeSessionsOf(uid);
    EXPECT_FALSE(store_->resumeSession(a.token));
    EXPECT_FALSE(store_->resumeSession(b.token));
    // The empty collection shows that the staff session went too, although it belongs to s1 and
    // not to uid.
    EXPECT_TRUE(db_->collection(kSessionsCollection).get().empty());

    AccountSession c = store_->signInWithEmail("boss@shop.example", "secret1");
    // The lifetime is 30 days, or 2,592,000 seconds. One second before that the session resumes,
    // and at the exact second it no longer does. Resuming it in between does not prolong it.
    clock_.advanceSeconds(30LL * 24 * 3600 - 1);
    EXPECT_TRUE(store_->resumeSession(c.token));
    clock_.advanceSeconds(1);
    EXPECT_FALSE(store_->resumeSession(c.token));
    (void)staff;
}

TEST_F(AccountStoreTest, RepeatedWrongPasswordsLockWithAGrowingWait) {
    owner("boss@shop.example", "B1");
    // The fifth failure still reports wrong credentials; it is the next attempt that meets the
    // lock.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(failureOf([&] { store_->signInWithEmail("boss@shop.example", "wrong!"); }),
                  Code::InvalidCredentials);
    // Locked: even the right password is refused until the wait is over.
    EXPECT_EQ(failureOf([&] { store_->signInWithEmail("BOSS@shop.example", "secret1"); }), Code::TooManyAttempts);
    // After 30 seconds the first lock is over, so the wrong password is checked again and reported
    // as such. This sixth failure starts a longer wait.
    clock_.advanceSeconds(30);
    EXPECT_EQ(failureOf([&] { store_->signInWithEmail("boss@shop.example", "wrong!"); }), Code::InvalidCredentials);
    // The second wait is 60 seconds: refused at 59, accepted at 60. The refused attempt in between
    // must not extend it.
    clock_.advanceSeconds(59);
    EXPECT_EQ(failureOf([&] { store_->signInWithEmail("boss@shop.example", "secret1"); }), Code::TooManyAttempts);
    clock_.advanceSeconds(1);
    EXPECT_NO_THROW(store_->signInWithEmail("boss@shop.example", "secret1"));
    // A success starts the count again.
    EXPECT_EQ(failureOf([&] { store_->signInWithEmail("boss@shop.example", "wrong!"); }), Code::InvalidCredentials);
    // Had the count stayed at six, the single wrong password before this would have locked the
    // address again.
    EXPECT_NO_THROW(store_->signInWithEmail("boss@shop.example", "secret1"));
}

TEST_F(AccountStoreTest, StaffPhoneIsComparedWithoutPrefixAndSpaces) {
    owner("boss@shop.example", "B1");
    const std::string token = store_->signInWithEmail("boss@shop.example", "secret1").token;
    struct Case {
        const char* stored;
        const char* typedCode;
        const char* typedPhone;
        bool accepted;
    };
    // Spaces and the +977 prefix are ignored on both the stored and the typed number, and spaces
    // around the code are dropped, but its case counts. The last row has equal, empty numbers and
    // is still refused, so a user without a phone can't be matched by leaving the field blank.
    const Case cases[] = {
        {"9801234567", "ST01", "+977 980 123 4567", true},
        {"+977 98012 34567", "ST01", "9801234567", true},
        {"980 1234567", "  ST01  ", " 9801234567 ", true},
        {"9801234567", "ST01", "9801234568", false},
        {"9801234567", "st01", "9801234567", false},
        {"9801234567", "", "9801234567", false},
        {"", "ST01", "", false},
    };
    for (const Case& c : cases) {
        // Reuses one document id, so just one staff member exists at a time and the previous row
        // can't match.
        putUser("staff1", userDoc("B1", "salesman", "ST01", c.stored, "Ram"));
        // Keeps lock-outs out of this table.
        const QuerySnapshot attempts = db_->collection(kAttemptsCollection).get();
        for (const DocumentSnapshot& d : attempts.docs()) db_->collection(kAttemptsCollection).doc(d.id()).remove();
        SCOPED_TRACE(std::string(c.stored) + " / " + c.typedCode + " / " + c.typedPhone);
        if (c.accepted) {
            StaffSession s = store_->signInStaff(token, c.typedCode, c.typedPhone);
            EXPECT_EQ(s.user["id"], "staff1");
        } else {
            EXPECT_EQ(failureOf([&] { store_->signInStaff(token, c.typedCode, c.typedPhone); }),
                      Code::InvalidCredentials);
        }
    }
}

TEST_F(AccountStoreTest, StaffSignInKeepsToTheCompanyAccountsBusiness) {
    owner("boss@one.example", "B1");
    const std::string noBusiness = owner("boss@none.example", "");
    putUser("other", userDoc("B2", "salesman", "ST09", "9800000009"));
    putUser("mine", userDoc("B1", "salesman", "ST01", "9800000001"));
    const std::string one = store_->signInWithEmail("boss@one.example", "secret1").token;
    const std::string none = store_->signInWithEmail("boss@none.example", "secret1").token;

    // The pair is right but belongs to B2, so under a B1 session it is answered like a wrong one.
    EXPECT_EQ(failureOf([&] { store_->signInStaff(one, "ST09", "9800000009"); }), Code::InvalidCredentials);
    // A company account with an empty businessId is turned away before the pair matters; searching
    // without a business would otherwise reach staff of others.
    EXPECT_EQ(failureOf([&] { store_->signInStaff(none, "ST09", "9800000009"); }), Code::NoBusiness);
    EXPECT_EQ(failureOf([&] { store_->signInStaff("", "ST01", "9800000001"); }), Code::SessionInvalid);

    StaffSession s = store_->signInStaff(one, "ST01", "9800000001");
    // Resuming takes both tokens, that of the company session and that of the staff session.
    EXPECT_TRUE(store_->resumeStaffSession(one, s.token));
    // Not under another company account, and not once the staff member moved.
    EXPECT_FALSE(store_->resumeStaffSession(none, s.token));
    putUser("mine", userDoc("B2", "salesman", "ST01", "9800000001"));
    EXPECT_FALSE(store_->resumeStaffSession(one, s.token));
    putUser("mine", userDoc("B1", "salesman", "ST01", "9800000001"));
    EXPECT_FALSE(store_->resumeStaffSession(one, s.token)) << "a refused staff session stays ended";
    (void)noBusiness;
}

TEST_F(AccountStoreTest, RepeatedStaffFailuresLockThatNumber) {
    owner("boss@shop.example", "B1");
    putUser("mine", userDoc("B1", "salesman", "ST01", "9800000001"));
    const std::string token = store_->signInWithEmail("boss@shop.example", "secret1").token;
    // The guessed code changes from GUESS0 to GUESS4 while the number stays, so the failures must
    // be counted by number and not by pair.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(failureOf([&] { store_->signInStaff(token, "GUESS" + std::to_string(i), "9800000001"); }),
                  Code::InvalidCredentials);
    // The prefix does not get round the lock, because the count uses the normalised number.
    EXPECT_EQ(failureOf([&] { store_->signInStaff(token, "ST01", "+977 9800000001"); }), Code::TooManyAttempts);
    clock_.advanceSeconds(30);
    EXPECT_NO_THROW(store_->signInStaff(token, "ST01", "9800000001"));

    // A disabled staff member is refused even with the right pair.
    Json disabled = userDoc("B1", "salesman", "ST01", "9800000001");
    disabled["enabled"] = false;
    putUser("mine", disabled);
    // The pair matched, so the answer is UserDisabled and not InvalidCredentials.
    EXPECT_EQ(failureOf([&] { store_->signInStaff(token, "ST01", "9800000001"); }), Code::UserDisabled);
}

TEST_F(AccountStoreTest, OneTimeCodeIsAcceptedOnceWithinItsLifetime) {
    const std::string id = store_->sendPhoneCode("+977 9801234567");
    // Asserted because the next line reads the first message, which would not exist in an empty
    // list.
    ASSERT_EQ(sender_->sent().size(), 1u);
    EXPECT_EQ(sender_->sent()[0].phoneNumber, "+9779801234567");
    const std::string code = sender_->lastCode();
    ASSERT_EQ(code.size(), 6u);
    // Only hashes are kept.
    const std::string stored = db_->collection(kCodesCollection).get().docs().at(0).data().dump();
    // Neither the code nor the id handed to the caller may appear in the stored data.
    EXPECT_EQ(stored.find(code), std::string::npos);
    EXPECT_EQ(stored.find(id), std::string::npos);

    // The first sign-in makes the phone account; its user document must exist.
    EXPECT_EQ(failureOf([&] { store_->verifyPhoneCode(id, code); }), Code::NoProfile);
    // Only one account exists at this point, so the first document is the phone account just made.
    const std::string uid = db_->collection(kAccountsCollection).get().docs().at(0).id();
    putUser(uid, userDoc("B1", "salesman"));

    // The wait between two codes for one number is 30 seconds; an earlier request would be refused
    // as RateLimited.
    clock_.advanceSeconds(30);
    const std::string id2 = store_->sendPhoneCode("+9779801234567");
    AccountSession s = store_->verifyPhoneCode(id2, sender_->lastCode());
    EXPECT_EQ(s.uid, uid);
    EXPECT_EQ(s.provider, AccountProvider::phone);
    // A code that has signed someone in is spent, so using it again is InvalidCode and not
    // CodeExpired.
    EXPECT_EQ(failureOf([&] { store_->verifyPhoneCode(id2, sender_->lastCode()); }), Code::InvalidCode);

    clock_.advanceSeconds(30);
    const std::string id3 = store_->sendPhoneCode("+9779801234567");
    // At exactly 300 seconds the code has already expired, even though it is the right one and
    // unused.
    clock_.advanceSeconds(300);
    EXPECT_EQ(failureOf([&] { store_->verifyPhoneCode(id3, sender_->lastCode()); }), Code::CodeExpired);
}

TEST_F(AccountStoreTest, OneTimeCodeDiesAfterFiveWrongTries) {
    const std::string id = store_->sendPhoneCode("9801234567");
    const std::string code = sender_->lastCode();
    // The real code may itself be 000000, and the wrong one must differ from it.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(failureOf([&] { store_->verifyPhoneCode(id, wrong); }), Code::InvalidCode);
    // After five wrong tries even the right code is refused, so the caller has to ask for a new
    // one.
    EXPECT_EQ(failureOf([&] { store_->verifyPhoneCode(id, code); }), Code::TooManyAttempts);
}

TEST_F(AccountStoreTest, CodeSendsAreLimitedAndNeedAGateway) {
    store_->sendPhoneCode("9801234567");
    // The limit goes by number: the same one is refused at once, while another number can be sent
    // to straight away.
    EXPECT_EQ(failureOf([&] { store_->sendPhoneCode("9801234567"); }), Code::RateLimited);
    EXPECT_NO_THROW(store_->sendPhoneCode("9801234568"));
    // Four more sends at 30, 60, 90 and 120 seconds make five in total for this number.
    for (int i = 1; i < 5; ++i) {
        clock_.advanceSeconds(30);
        EXPECT_NO_THROW(store_->sendPhoneCode("9801234567"));
    }
    clock_.advanceSeconds(30);
    // The 30-second gap has been kept, so this sixth send at 150 seconds is refused by the cap on
    // the number of sends. An hour later there is room again.
    EXPECT_EQ(failureOf([&] { store_->sendPhoneCode("9801234567"); }), Code::RateLimited);
    clock_.advanceSeconds(3600);
    EXPECT_NO_THROW(store_->sendPhoneCode("9801234567"));

    EXPECT_EQ(failureOf([&] { store_->sendPhoneCode("98-abc"); }), Code::InvalidPhone);
    sender_->setFailing(true);
    // Uses a number not sent to before, so that the failing sender and not a limit causes the
    // error.
    EXPECT_EQ(failureOf([&] { store_->sendPhoneCode("9801234569"); }), Code::SendFailed);

    LocalAccountStore noGateway(*db_, nullptr, cheapAccountOptions());
    // A store can be built without a sender and fails only on sending. This number had a code sent
    // at the same instant through the same database, so the absent sender is reported ahead of the
    // rate limit.
    EXPECT_EQ(failureOf([&] { noGateway.sendPhoneCode("9801234567"); }), Code::NotConfigured);
}

}  // namespace
