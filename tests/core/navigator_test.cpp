/*
 * Runs the navigator on plain label pages and compares its own account of the stack, depth and top
 * name, with what the stacked widget shows. The fixture registers four routes and signs in an
 * owner; a test that needs another user changes the session before it pushes, because the guard
 * judges by the session's user. Pages come in two ways: by route name, through guard and factory,
 * or ready built through pushPage with a callback for the result. Some tests let pending events
 * run, since part of the clearing up after a page happens later.
 */
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include "core/route_args.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::UiFixture;

// A page that shows the argument it was built with.
QWidget* labelPage(const QString& name, const QString& text = {}) {
    auto* page = new QLabel(text);
    page->setObjectName(name);
    return page;
}

class NavigatorTest : public ::testing::Test {
protected:
    NavigatorTest() : ui(1024, 700, /*framed=*/false) {
        ui.routes.add("/login", [](AppContext&, const std::any&) { return labelPage("login"); });
        ui.routes.add("/owner", [](AppContext&, const std::any&) { return labelPage("owner"); });
        ui.routes.add("/salesman", [](AppContext&, const std::any& args) {
            // This argument is optional: without one, both fields are empty and the label reads
            // "|".
            const auto a = optionalRouteArg<SalesmanArgs>(args).value_or(SalesmanArgs{});
            return labelPage("salesman", QString::fromStdString(a.salesmanId + "|" + a.salesmanName));
        });
        ui.routes.add("/products/profile", [](AppContext&, const std::any& args) {
            // Here there is no fallback, so a missing or mistyped argument has to keep the page
            // from opening.
            return labelPage("profile", QString::fromStdString(requiredRouteArg<std::string>(args)));
        });
        // The owner passes the guard for "/owner" and "/products/profile" but not for "/salesman".
        ui.session.user = test::userWithRole(UserRole::owner);
    }
    UiFixture ui;
};

TEST_F(NavigatorTest, PushPopWithResultReplaceAndClear) {
    Navigator& nav = *ui.navigator;
    nav.push("/owner");
    std::any got;
    int calls = 0;
    auto* form = new QLabel("form");
    nav.pushPage(form, false, [&](const std::any& r) {
        got = r;
        ++calls;
    });
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_TRUE(nav.isTop(form));
    EXPECT_EQ(ui.pages->currentWidget(), form);

    EXPECT_FALSE(nav.pop(nav.pageAt(0)));  // not on top: nothing happens
    // The callback has run by the time pop returns; no events are processed before the count is
    // checked.
    EXPECT_TRUE(nav.pop(form, std::string("saved")));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(std::any_cast<std::string>(got), "saved");
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(nav.topName(), "/owner");
    EXPECT_TRUE(Navigator::isRemoved(form));

    // From here the depth goes 2, 2, 3, 1: replace swaps the top page and leaves the one beneath,
    // clearAndPush drops the whole stack.
    nav.push("/products/profile", std::string("p1"));
    nav.replace("/login");
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_EQ(nav.topName(), "/login");
    nav.push("/owner");
    nav.clearAndPush("/login");
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(nav.topName(), "/login");
    EXPECT_EQ(ui.pages->count(), 1);
}

// A page taken back out of the stack lives on, unhidden, and its pusher
// hears nothing; only the top page can be taken.
TEST_F(NavigatorTest, ATakenPageLeavesTheStackAlive) {
    Navigator& nav = *ui.navigator;
    nav.push("/owner");
    int calls = 0;
    auto* page = new QLabel("moved");
    nav.pushPage(page, true, [&](const std::any&) { ++calls; });
    nav.pushPage(new QLabel("above"), false);
    EXPECT_EQ(nav.take(page), nullptr);  // not on top
    // With the page above gone, the same call to take that just gave null now succeeds.
    nav.pop(nav.topPage());
    QCoreApplication::processEvents();
    ASSERT_EQ(nav.take(page), page);
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(nav.topName(), "/owner");
    EXPECT_EQ(ui.pages->currentWidget(), nav.pageAt(0));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(Navigator::isRemoved(page));
    // With no parent left, nothing else will delete the page, so the test does so at its end.
    EXPECT_EQ(page->parentWidget(), nullptr);
    QCoreApplication::processEvents();  // its frame goes later, the page stays
    EXPECT_EQ(page->text(), "moved");
    delete page;
}

TEST_F(NavigatorTest, PagesReceiveTheirArguments) {
    // "/salesman" is open to salesmen alone; the fixture's owner would be turned away.
    ui.session.user = test::userWithRole(UserRole::salesman);
    auto* page = qobject_cast<QLabel*>(ui.navigator->push("/salesman", SalesmanArgs{"s7", "Hari"}));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(), "s7|Hari");
    page = qobject_cast<QLabel*>(ui.navigator->push("/salesman"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(), "|");
}

TEST_F(NavigatorTest, WrongOrMissingRequiredArgumentOpensNothing) {
    ui.navigator->push("/owner");
    EXPECT_EQ(ui.navigator->push("/products/profile"), nullptr);
    // An int where the factory asks for std::string counts the same as no argument: null comes
    // back and the stack stays as it was.
    EXPECT_EQ(ui.navigator->push("/products/profile", 42), nullptr);
    EXPECT_EQ(ui.navigator->depth(), 1);
    EXPECT_EQ(ui.navigator->topName(), "/owner");
}

TEST_F(NavigatorTest, GuardSendsASalesmanHomeFromTheOwnerConsole) {
    ui.session.user = test::userWithRole(UserRole::salesman, "s1", "Sita");
    int refusals = 0;
    QObject::connect(ui.navigator, &Navigator::routeRefused, [&](const QString& name) {
        // The signal carries the name that was asked for, not the route opened in its place.
        EXPECT_EQ(name, "/owner");
        ++refusals;
    });
    auto* page = qobject_cast<QLabel*>(ui.navigator->clearAndPush("/owner"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ui.navigator->topName(), "/salesman");
    // No argument was passed, so the id and name on the page come from the signed-in user, filled
    // in on the way home.
    EXPECT_EQ(page->text(), "s1|Sita");
    EXPECT_EQ(refusals, 1);
}

TEST_F(NavigatorTest, NobodySignedInIsSentToSignIn) {
    ui.session.user.reset();
    ui.navigator->push("/owner");
    EXPECT_EQ(ui.navigator->topName(), "/login");
}

TEST_F(NavigatorTest, UnknownNameWithoutNotFoundPageStillOpensAPage) {
    // The guard lets an unlisted name through, so it falls to the navigator to put up a page that
    // says so.
    QWidget* page = ui.navigator->push("/nowhere");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(page)->text(), "Route /nowhere not found");
}

TEST_F(NavigatorTest, APageMayPopItselfFromItsOwnSlot) {
    auto* button = new QPushButton("done");
    ui.navigator->push("/owner");
    ui.navigator->pushPage(button, false);
    // The pop runs inside the button's own clicked signal. Deleting the button right there would
    // pull it away while its code is still running, so its removal has to wait until the slot has
    // returned.
    QObject::connect(button, &QPushButton::clicked, [&] { ui.navigator->pop(button, 1); });
    QTest::mouseClick(button, Qt::LeftButton);
    test::settle();
    EXPECT_EQ(ui.navigator->depth(), 1);
}

TEST(RouteTable, RejectsUnlistedAndDuplicateNames) {
    RouteTable routes;
    auto factory = [](AppContext&, const std::any&) -> QWidget* { return nullptr; };
    // Names are checked on registration against the listed routes, so a misspelt one stops at
    // start-up instead of turning into a page nobody can reach.
    EXPECT_THROW(routes.add("/not-a-route", factory), std::logic_error);
    routes.add("/products", factory);
    EXPECT_THROW(routes.add("/products", factory), std::logic_error);
    EXPECT_TRUE(routes.contains("/products"));
    EXPECT_FALSE(routes.contains("/products/"));
}

}  // namespace
}  // namespace tallyvo
