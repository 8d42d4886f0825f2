/*
 * Lets the shell and the sync chip be tested without real services: the fakes record what a widget
 * asks for, and a test pushes state changes through them. ShellWorld owns the fakes, points the
 * context at its own members and then builds the Navigator from that context. Its page and route
 * builders name each label after its registered key, so top() tells a test which page is showing.
 * A fake can also stand alone, as FakeSync does in the chip's tests.
 */
#pragma once
// Doubles for the shell's services and a small application around it: a
// navigator over a stacked host, named routes and pages that are plain
// labels named after what they stand for.

#include <QLabel>
#include <QStackedWidget>

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/notification_bell.h"
#include "components/sync_status_indicator.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "core/page_registry.h"
#include "core/route_args.h"
#include "core/route_table.h"
#include "l10n/language_provider.h"
#include "models/user_model.h"
#include "services/session.h"

namespace tallyvo::testing {

// The getters return the public fields as they are. Assigning a field directly tells nobody; only
// set() emits changed().
class FakeSync final : public SyncStatusSource {
public:
    bool isSyncing() const override { return syncing; }
    bool isOnline() const override { return online; }
    int pendingSyncCount() const override { return pending; }
    QString syncStatus() const override { return status; }
    // Only counts the request. The syncing flag stays as the test set it.
    void forceSyncNow() override { ++forced; }
    QStringList refusals() const override { return refused; }

    // All four values are stored before changed() goes out, so a directly connected listener never
    // sees a half-updated state. Leaving out status_ clears the old status text instead of keeping
    // it.
    void set(bool syncing_, bool online_, int pending_, QString status_ = {}) {
        syncing = syncing_;
        online = online_;
        pending = pending_;
        status = std::move(status_);
        emit changed();
    }

    bool syncing = false;
    bool online = true;
    int pending = 0;
    QString status;
    QStringList refused;
    int forced = 0;
};

class FakeFeed final : public NotificationFeed {
public:
    // The caller owns the watch. The fake keeps only a QPointer to the newest one, which turns
    // null when the caller drops it.
    std::unique_ptr<UnreadCountWatch> watchUnreadCount(const std::string& userId) override {
        watchedIds.push_back(userId);
        auto watch = std::make_unique<UnreadCountWatch>();
        last = watch.get();
        return watch;
    }
    void saveFcmToken(const std::string& userId) override { tokenIds.push_back(userId); }

    // Does nothing before the first watch or once the newest one has been deleted.
    void emitCount(int n) {
        if (last) emit last->countChanged(n);
    }

    std::vector<std::string> watchedIds;
    std::vector<std::string> tokenIds;
    QPointer<UnreadCountWatch> last;
};

// Both user getters return the same field, and an empty optional means nobody is signed in. The
// business id is "b1" either way, matching userOf().
class ShellSession final : public Session {
public:
    std::optional<UserModel> currentUser() const override { return user; }
    std::optional<UserModel> staffUser() const override { return user; }
    std::string cachedBusinessId() const override { return "b1"; }
    std::optional<UserModel> user;
};

inline UserModel userOf(UserRole role, std::string id = "u1", std::string name = "Hari") {
    UserModel u;
    u.id = std::move(id);
    u.name = std::move(name);
    u.businessId = "b1";
    u.role = role;
    return u;
}

// Every page the menus name, and the routes they push, as labels.
class ShellWorld {
public:
    explicit ShellWorld(UserRole role, bool withUser = true) {
        if (withUser) session.user = userOf(role);
        // A menu entry whose target is missing from these routes or from allPages() is left out by
        // the shell, so adding a name here can change the row counts its tests expect.
        for (const char* name : {"/login", "/owner", "/storekeeper", "/salesman", "/purchases"}) {
            // The name is captured by value because the builder runs after this loop has ended.
            routes.add(name, [this, name](AppContext&, const std::any& args) -> QWidget* {
                if (QString(name) == "/salesman")
                    lastSalesmanArgs = optionalRouteArg<SalesmanArgs>(args);
                return label(name);
            });
        }
        for (const QString& name : allPages()) {
            pages.add(name, [this, name](AppContext&, const std::any&) -> QWidget* {
                return label(name);
            });
        }
        ctx.pages = &pages;
        ctx.language = &language;
        ctx.session = &session;
        ctx.syncStatus = &sync;
        ctx.notificationFeed = &feed;
        // The Navigator is built from ctx, so its own pointer can be added to ctx only afterwards.
        navigator = std::make_unique<Navigator>(ctx, routes, &host);
        ctx.navigator = navigator.get();
        host.resize(1000, 700);
        host.show();
    }

    static QStringList allPages() {
        return {"CustomerListScreen",      "SalesEntryScreen",         "SalesListScreen",
                "OrderListScreen",         "VanStockReportScreen",     "CommissionScreen",
                "PerformanceScreen",       "ReceiptEntryScreen",       "ProductListScreen",
                "VanLoadingScreen",        "VanReturnScreen",          "StockAdjustmentScreen",
                "SupplierPaymentEntryScreen", "CommissionReportScreen", "ExpenseListScreen",
                "SupplierListScreen",      "ProductProfitReportScreen", "CustomerLedgerScreen",
                "NotificationInboxScreen"};
    }

    // An empty string means that no page is on the stack.
    QString top() const {
        return navigator->topPage() ? navigator->topPage()->objectName() : QString();
    }

    QStackedWidget host;
    RouteTable routes;
    PageRegistry pages;
    LanguageProvider language{nullptr};
    ShellSession session;
    FakeSync sync;
    FakeFeed feed;
    AppContext ctx;
    // Declared after the host, routes and context it is built from, so it is destroyed before
    // them.
    std::unique_ptr<Navigator> navigator;
    std::optional<SalesmanArgs> lastSalesmanArgs;

private:
    static QWidget* label(const QString& name) {
        auto* l = new QLabel(name);
        l->setObjectName(name);
        return l;
    }
};

}  // namespace tallyvo::testing
