/*
 * Opens each registered route by name and checks that a page appears, with the desktop frame where
 * the route and window width call for it. For each name the test signs in a user whose role the
 * access rule accepts, supplies a sample argument if the page needs one, and replaces the
 * navigation stack. Names outside the table must lead to a framed "Not Found" page. Both tests run
 * at widths 800 and 801, the two sides of the framing limit.
 */
#include <QLabel>

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <map>

#include "components/app_bar.h"
#include "components/desktop_frame.h"
#include "core/access_policy.h"
#include "core/route_args.h"
#include "models/customer_model.h"
#include "models/supplier_model.h"
#include "models/product_model.h"
#include "screens/screen_routes.h"
#include "support/ui_fixture.h"

namespace tallyvo {
namespace {

using test::UiFixture;

// A user allowed to open the route, or none for the open ones.
std::optional<UserModel> userFor(const std::string& route) {
    // No user is returned for a route without a rule or without a role list. Otherwise the first
    // accepted role wins, with owner tried first.
    const RouteRule* rule = findRouteRule(route);
    if (!rule || !rule->roles) return std::nullopt;
    for (UserRole r : {UserRole::owner, UserRole::accountant, UserRole::storekeeper, UserRole::salesman})
        if (rule->roles->contains(r)) return test::userWithRole(r);
    return std::nullopt;
}

// An argument for each route whose page needs one. A new route with a
// required argument adds a sample here.
std::any sampleArgsFor(const QString& route) {
    static const std::map<QString, std::function<std::any()>> samples = {
        {"/otp-verify", [] { return std::any(OtpArgs{"verification-1", "+9779800000001"}); }},
        {"/products/profile", [] {
             ProductModel p;
             p.id = "p1";
             p.name = "Rice";
             return std::any(p);
         }},
        {"/customers/profile", [] {
             CustomerModel c;
             c.id = "c1";
             c.name = "Shop";
             return std::any(c);
         }},
        {"/suppliers/detail", [] {
             SupplierModel s;
             s.id = "s1";
             s.name = "Ram Traders";
             return std::any(s);
         }},
    };
    // Routes without a sample get an empty argument.
    const auto it = samples.find(route);
    return it == samples.end() ? std::any() : it->second();
}

// A page that is not inside the wrapper gives a null cast and counts as unframed.
bool framedNow(UiFixture& ui) {
    auto* frame = qobject_cast<DesktopLayoutWrapper*>(ui.pages->currentWidget());
    return frame && frame->isFramed();
}

class RouteTableTest : public ::testing::TestWithParam<int> {
protected:
    RouteTableTest() : ui(GetParam(), 700) { registerScreenRoutes(ui.routes); }
    UiFixture ui;
};

TEST_P(RouteTableTest, EveryRegisteredRouteOpensItsPageWithItsFraming) {
    const int width = GetParam();
    const QStringList names = ui.routes.names();
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ui.session.user = userFor(name.toStdString());
        QWidget* page = ui.navigator->clearAndPush(name, sampleArgsFor(name));
        ASSERT_NE(page, nullptr);
        // Index 0 shows that the stack was cleared and the page from the previous pass is gone.
        EXPECT_EQ(ui.navigator->pageAt(0), page);
        EXPECT_EQ(framedNow(ui), isFramedRoute(name.toStdString()) && width > 800);
    }
}

TEST_P(RouteTableTest, UnknownNamesShowTheNotFoundPageFramed) {
    // The first two differ from "/products" by a capital or a trailing slash, so lookup has to be
    // exact.
    for (const char* name : {"/Products", "/products/", "/nowhere"}) {
        ui.navigator->clearAndPush(QString::fromLatin1(name));
        QCoreApplication::processEvents();
        auto* page = qobject_cast<PageScaffold*>(ui.navigator->topPage());
        ASSERT_NE(page, nullptr) << name;
        EXPECT_EQ(page->appBar()->title(), "Not Found");
        EXPECT_EQ(page->findChild<QLabel*>("notFoundText")->text(),
                  QStringLiteral("Route %1 not found").arg(QString::fromLatin1(name)));
        EXPECT_EQ(framedNow(ui), GetParam() > 800);
    }
}

// At 800 nothing is framed; at 801 framed routes are.
INSTANTIATE_TEST_SUITE_P(Widths, RouteTableTest, ::testing::Values(800, 801));

}  // namespace
}  // namespace tallyvo
