/*
 * Builds the sales entry screen from the application's context. salesBackendFor() gathers the
 * services into one struct, wrapping van stock, trips and the online check as callables, and
 * makeSalesEntryScreen() joins that backend with the screen's hooks. The van, trip and sync
 * lambdas keep plain pointers and the addCustomer hook keeps a reference to the context, so these
 * have to outlive the screen.
 */
#include "screens/sales/sales_pages.h"

#include "core/app_context.h"
#include "platform/device/link_opener.h"
#include "screens/customers/customer_form_screen.h"
#include "screens/sales/sales_entry_screen.h"
#include "screens/sales/services_sales_backend.h"
#include "services/session.h"
#include "services/sync_service.h"
#include "services/trip_service.h"
#include "services/van_service.h"

namespace tallyvo {

LinkOpener& desktopLinkOpener() {
    static DesktopLinkOpener opener;
    return opener;
}

std::shared_ptr<SalesEntryBackend> salesBackendFor(AppContext& ctx) {
    SalesBackendServices s;
    s.firestore = ctx.firestore;
    s.local = ctx.localStorage;
    s.commissions = ctx.commissions;
    s.session = ctx.session;
    // Each callable is set only if its service exists, so a null pointer is never captured here.
    if (VanService* vans = ctx.vans) {
        s.vanStock = [vans](const std::string& salesmanId) { return vans->getVanStockForSalesman(salesmanId); };
    }
    if (TripService* trips = ctx.trips) {
        // The user is looked up at each call, so the trip follows whoever is signed in then. No
        // session, no user and no active trip all give nullopt.
        s.activeTripId = [trips, session = ctx.session]() -> std::optional<std::string> {
            const auto user = session ? session->currentUser() : std::nullopt;
            const auto trip = user ? trips->activeTripOf(user->id) : std::nullopt;
            return trip ? std::optional<std::string>(trip->id) : std::nullopt;
        };
        s.addSaleToTrip = [trips](const std::string& saleId) { trips->addSaleToTrip(saleId); };
    }
    if (SyncService* sync = ctx.sync) s.isOnline = [sync] { return sync->isOnline(); };
    return std::make_shared<ServicesSalesBackend>(std::move(s));
}

QWidget* makeSalesEntryScreen(AppContext& ctx, std::optional<SalesModel> sale, std::optional<OrderModel> order) {
    auto backend = salesBackendFor(ctx);
    SalesEntryHooks hooks;
    hooks.context = &ctx;
    hooks.opener = &desktopLinkOpener();
    hooks.addCustomer = [&ctx](QWidget* parent) { return addCustomerInDialog(ctx, parent); };
    return new SalesEntryScreen(std::move(backend), std::move(hooks), std::move(sale), std::move(order));
}

}  // namespace tallyvo
