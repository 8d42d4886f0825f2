// The office's hand-worked December (support/office_month.h) over the
// shared server: the owner posts from the office, Ram sells from his own
// device, and every report figure is the one-PC figure.
#include <gtest/gtest.h>

#include "server_fixture.h"
#include "services/data_test_support.h"
#include "support/office_month.h"

namespace tallyvo::server {
namespace {

class OfficeMonthServerTest : public ServerTest {};

TEST_F(OfficeMonthServerTest, EveryFigureAgreesOverTheServer) {
    const UserModel owner = testing::makeUser("own1", "B1", UserRole::owner, "Owner");
    testing::FakeSession ownerSession;
    ownerSession.setCurrentUser(owner);
    ownerSession.setCachedBusinessId("B1");
    auto officeDevice = client(sessions_.issue({"own1", "owner", "B1"}));
    FirestoreService office(*officeDevice, ownerSession);
    testing::FakeSession ramSession;
    ramSession.setCurrentUser(testing::makeUser("s1", "B1", UserRole::salesman, "Ram"));
    ramSession.setCachedBusinessId("B1");
    auto ramDevice = client(sessions_.issue({"s1", "salesman", "B1"}));
    FirestoreService ram(*ramDevice, ramSession);

    office_month::post(*db_, office, ram);
    office_month::expectFigures(office, owner);
}

}  // namespace
}  // namespace tallyvo::server
