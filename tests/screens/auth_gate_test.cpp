/*
 * Checks which screen the app opens first for a given GateInput: the plain decision function on
 * its own, then the AuthGate widget that acts on it through a navigator. The fixture registers the
 * gate at "/" and simple labels at the destinations, so a test reads the outcome from the
 * navigator's top name and depth. The gate gets its input through a callback onto the fixture's
 * state; a test fills that in before pushing "/", or changes it later and calls refresh(). The
 * move to the next page waits for the event loop, hence settle() before the final checks.
 */
#include <QLabel>

#include <gtest/gtest.h>

#include "core/route_args.h"
#include "screens/auth/auth_gate.h"
#include "screens/auth/gate_decision.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::settle;
using test::UiFixture;
using test::userWithRole;

TEST(GateDecision, RoutesEachCase) {
    struct Case {
        const char* what;
        GateInput in;
        bool start;
        std::string route;
    };
    // Role alone does not decide the route: an owner with staff set goes to /owner, the same owner
    // with neither flag to /staff-login.
    auto signedIn = [](UserRole role, bool staff, bool phone) {
        GateInput in;
        in.initialized = true;
        in.currentUser = userWithRole(role, "id9", "Gita");
        in.staffIdentified = staff;
        in.phoneAccount = phone;
        return in;
    };
    // Initialised but without a user, unlike the default GateInput{}, which keeps the start
    // screen.
    GateInput nobody;
    nobody.initialized = true;
    const Case cases[] = {
        {"not initialised", GateInput{}, true, ""},
        {"nobody signed in", nobody, false, "/login"},
        {"staff owner", signedIn(UserRole::owner, true, false), false, "/owner"},
        {"staff accountant", signedIn(UserRole::accountant, true, false), false, "/owner"},
        {"staff storekeeper", signedIn(UserRole::storekeeper, true, false), false, "/storekeeper"},
        {"phone salesman", signedIn(UserRole::salesman, false, true), false, "/salesman"},
        {"company account only", signedIn(UserRole::owner, false, false), false, "/staff-login"},
    };
    for (const Case& c : cases) {
        const GateDecision d = decideGate(c.in);
        EXPECT_EQ(d.startScreen, c.start) << c.what;
        EXPECT_EQ(d.route, c.route) << c.what;
    }
    // The table's salesman came in by phone account; this one is staff, and his id and name must
    // travel with the decision.
    const GateDecision salesman = decideGate(signedIn(UserRole::salesman, true, false));
    ASSERT_TRUE(salesman.salesman.has_value());
    EXPECT_EQ(salesman.salesman->salesmanId, "id9");
    EXPECT_EQ(salesman.salesman->salesmanName, "Gita");
}

class AuthGateTest : public ::testing::Test {
protected:
    AuthGateTest() : ui(1024, 700) {
        ui.routes.add("/", [this](AppContext& ctx, const std::any&) -> QWidget* {
            // The callback reads state at each call, so later changes to the fixture reach a gate
            // that is already open.
            gate = new AuthGate(ctx, [this] { return state; });
            return gate;
        });
        for (const char* name : {"/login", "/staff-login", "/owner", "/storekeeper"})
            ui.routes.add(name, [](AppContext&, const std::any&) { return new QLabel; });
        // Registered apart from the labels above because it keeps the arguments the gate passed.
        ui.routes.add("/salesman", [this](AppContext&, const std::any& args) {
            salesmanArgs = optionalRouteArg<SalesmanArgs>(args);
            return new QLabel;
        });
    }
    UiFixture ui;
    GateInput state;
    AuthGate* gate = nullptr;
    std::optional<SalesmanArgs> salesmanArgs;
};

TEST_F(AuthGateTest, StartScreenUntilInitialisedThenSignIn) {
    ui.navigator->push("/");
    settle();
    ASSERT_EQ(ui.navigator->topName(), "/");
    EXPECT_TRUE(gate->findChild<QWidget*>("gateStartScreen")->isVisible());
    EXPECT_EQ(gate->findChild<QLabel*>("gateFirm")->text(), "Zorbani Suppliers");
    EXPECT_EQ(gate->findChild<QLabel*>("gateTitle")->text(), "Tallyvo");

    state.initialized = true;
    gate->refresh();
    EXPECT_TRUE(gate->findChild<QWidget*>("gateWaitingScreen")->isVisible());
    EXPECT_EQ(ui.navigator->topName(), "/");  // not during the notification
    settle();
    EXPECT_EQ(ui.navigator->topName(), "/login");
    // Depth 1 shows the gate was replaced, not covered, so there is no going back to it.
    EXPECT_EQ(ui.navigator->depth(), 1);
}

TEST_F(AuthGateTest, SalesmanGoesHomeWithHisIdAndName) {
    state.initialized = true;
    state.currentUser = userWithRole(UserRole::salesman, "s42", "Bikash");
    state.staffIdentified = true;
    ui.session.user.emplace(*state.currentUser);
    ui.navigator->push("/");
    settle();
    EXPECT_EQ(ui.navigator->topName(), "/salesman");
    EXPECT_EQ(ui.navigator->depth(), 1);
    ASSERT_TRUE(salesmanArgs.has_value());
    EXPECT_EQ(salesmanArgs->salesmanId, "s42");
    EXPECT_EQ(salesmanArgs->salesmanName, "Bikash");
}

TEST_F(AuthGateTest, CompanyAccountWithoutStaffGoesToStaffSignIn) {
    state.initialized = true;
    state.currentUser = userWithRole(UserRole::owner);
    ui.session.user.emplace(*state.currentUser);
    ui.navigator->push("/");
    settle();
    EXPECT_EQ(ui.navigator->topName(), "/staff-login");
}

TEST_F(AuthGateTest, AGateReplacedBeforeItsStepDoesNothing) {
    state.initialized = true;
    ui.navigator->push("/");
    // Nothing settles between push and replace, so the gate's own step is still pending. With no
    // user in state it would lead to /login; staying on /owner shows it was dropped.
    ui.session.user = userWithRole(UserRole::owner);
    ui.navigator->replace("/owner");  // e.g. a sign-in screen acted first
    settle();
    EXPECT_EQ(ui.navigator->topName(), "/owner");
    EXPECT_EQ(ui.navigator->depth(), 1);
}

}  // namespace
}  // namespace tallyvo
