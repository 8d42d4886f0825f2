/*
 * Gives account tests a clock that moves only when told to, options that keep password hashing
 * cheap, and ready-made user records. While a TestClock lives, the program's time comes from its
 * counter.
 */
#pragma once
// A movable clock, and an account layer over a fresh embedded database with
// a cheap password hash.

#include <atomic>
#include <cstdint>
#include <memory>

#include <QTemporaryDir>

#include "models/date_time.h"
#include "platform/accounts/code_sender.h"
#include "platform/accounts/local_account_store.h"
#include "platform/database/sqlite_document_db.h"

namespace tallyvo::testing {

class TestClock {
public:
    TestClock() {
        clock::setNowProvider([this] { return *DateTime::fromEpochMillis(ms_.load()); });
    }
    // The provider holds a pointer to this object, so it must be taken out before the object goes.
    // Copying is deleted because a copy's end would also remove it.
    ~TestClock() { clock::setNowProvider({}); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;
    void advanceSeconds(std::int64_t seconds) { ms_ += seconds * 1000; }

private:
    // Milliseconds since the epoch; atomic, so other threads may ask the time while a test moves
    // it.
    std::atomic<std::int64_t> ms_{1'750'000'000'000};
};

inline LocalAccountOptions cheapAccountOptions() {
    LocalAccountOptions o;
    o.passwordOps = 1;        // libsodium's minimum
    o.passwordMemory = 8192;  // bytes, its minimum
    return o;
}

inline Json userDoc(const std::string& businessId, const std::string& role = "owner",
                    const std::string& staffCode = "", const std::string& phone = "",
                    const std::string& name = "Someone") {
    Json u = Json::object();
    u["name"] = name;
    u["email"] = "";
    u["phone"] = phone;
    u["staffCode"] = staffCode;
    u["businessId"] = businessId;
    u["role"] = role;
    u["isActive"] = true;
    return u;
}

}  // namespace tallyvo::testing
