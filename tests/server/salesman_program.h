/*
 * Builds a salesman's client side over one database link, so that a test can drive the screens'
 * back ends against a server. The constructor opens the cache, creates the services that work on
 * it and on the cloud, then gathers them in ctx, from which both entry back ends are made. The two
 * balance lookups read through those back ends, so they show what the screens would offer, not
 * what the server holds.
 */
#pragma once
// The salesman's program as the running application wires it: the device
// store in its folder, the synchroniser following the server, his day trip,
// the sales and receipt entries' own saves, and the home's pending count.

#include <QString>

#include <memory>
#include <string>

#include "components/service_feeds.h"
#include "core/app_context.h"
#include "platform/database/remote_document_db.h"
#include "platform/device/server_connectivity.h"
#include "screens/customers/receipt_entry_backend.h"
#include "screens/sales/sales_pages.h"
#include "services/commission_service.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/product_service.h"
#include "services/sync_service.h"
#include "services/trip_service.h"
#include "services/van_service.h"

namespace tallyvo::server {

struct SalesmanProgram {
    // Takes over the link, but ctx keeps the address of session, so the caller must keep that
    // object alive longer than this one.
    SalesmanProgram(std::unique_ptr<RemoteDocumentDatabase> link, const Session& session, const QString& folder)
        : db(std::move(link)), cloud(*db, session), cache(folder.toStdString()), connectivity(*db),
          products(cloud, cache), vans(cloud, products), commissions(cloud) {
        cache.init();
        trips = std::make_unique<TripService>(cloud, cache);
        SyncService::Options options;
        options.interval = std::chrono::milliseconds(0);
        sync = std::make_unique<SyncService>(cache, cloud, &connectivity, options);
        home = std::make_unique<SyncServiceStatus>(*sync);
        ctx.firestore = &cloud;
        ctx.localStorage = &cache;
        ctx.session = &session;
        ctx.sync = sync.get();
        ctx.products = &products;
        ctx.vans = &vans;
        ctx.trips = trips.get();
        ctx.commissions = &commissions;
        // Both back ends are made from ctx, so its pointers are filled in first.
        sales = salesBackendFor(ctx);
        receipts = servicesReceiptBackend(ctx);
    }
    ~SalesmanProgram() {
        // Dispose comes before the wait, and both before the members go: a background run still
        // working would otherwise use a cache or cloud already destroyed.
        sync->dispose();
        sync->waitForBackgroundRuns();
    }
    // The customer's balance as New Sale and Receipt Entry offer him (-1: not offered).
    double saleBalance(const std::string& id) {
        for (const auto& c : sales->cachedCustomers())
            if (c.id == id) return c.outstandingBalance;
        return -1;
    }
    double receiptBalance(const std::string& id) {
        for (const auto& c : receipts->cachedCustomers())
            if (c.id == id) return c.outstandingBalance;
        return -1;
    }

    // Members are built in this order and destroyed in reverse: cloud and connectivity take *db,
    // so the link comes first and goes last.
    std::unique_ptr<RemoteDocumentDatabase> db;
    FirestoreService cloud;
    LocalStorageService cache;
    ServerConnectivity connectivity;
    ProductService products;
    VanService vans;
    CommissionService commissions;
    std::unique_ptr<TripService> trips;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<SyncServiceStatus> home;
    AppContext ctx;
    std::shared_ptr<SalesEntryBackend> sales;
    std::shared_ptr<ReceiptEntryBackend> receipts;
};

}  // namespace tallyvo::server
