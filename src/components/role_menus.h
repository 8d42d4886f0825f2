#pragma once
// What the role shell offers each role: its menu (sidebar or drawer), its
// bottom bar of five and the role's name under the firm's name; and the one
// way every menu (the shell's, the page sidebar's) opens an entry.

#include <QString>

#include <functional>
#include <vector>

#include "models/enums.h"

namespace tallyvo {

class AppLocalizations;
struct AppContext;

// Pages named by their screen class. An area that builds one of these
// screens registers its factory under this name (see core/page_registry.h);
// menu entries of unregistered pages are not shown.
namespace page {
inline const QString customerList = QStringLiteral("CustomerListScreen");
inline const QString salesEntry = QStringLiteral("SalesEntryScreen");
inline const QString salesList = QStringLiteral("SalesListScreen");
inline const QString orderList = QStringLiteral("OrderListScreen");
inline const QString vanStockReport = QStringLiteral("VanStockReportScreen");
inline const QString commission = QStringLiteral("CommissionScreen");
inline const QString performance = QStringLiteral("PerformanceScreen");
inline const QString receiptEntry = QStringLiteral("ReceiptEntryScreen");
inline const QString productList = QStringLiteral("ProductListScreen");
inline const QString vanLoading = QStringLiteral("VanLoadingScreen");
inline const QString vanReturn = QStringLiteral("VanReturnScreen");
inline const QString stockAdjustment = QStringLiteral("StockAdjustmentScreen");
inline const QString supplierPaymentEntry = QStringLiteral("SupplierPaymentEntryScreen");
inline const QString commissionReport = QStringLiteral("CommissionReportScreen");
inline const QString expenseList = QStringLiteral("ExpenseListScreen");
inline const QString supplierList = QStringLiteral("SupplierListScreen");
// The create-only supplier form (the purchase entry's "Add Supplier").
inline const QString supplierForm = QStringLiteral("SupplierFormScreen");
inline const QString productProfitReport = QStringLiteral("ProductProfitReportScreen");
inline const QString customerLedger = QStringLiteral("CustomerLedgerScreen");
inline const QString creditReport = QStringLiteral("CreditReportScreen");
inline const QString notificationInbox = QStringLiteral("NotificationInboxScreen");
// The settings page opens these (the owner's bell panel the first too).
inline const QString notificationSettings = QStringLiteral("NotificationSettingsScreen");
inline const QString commissionSettings = QStringLiteral("CommissionSettingsScreen");
// The salesman's home opens these too.
inline const QString salesmanAnalytics = QStringLiteral("SalesmanAnalyticsScreen");
inline const QString salesmanCustomers = QStringLiteral("SalesmanCustomerScreen");
inline const QString tripClose = QStringLiteral("TripCloseScreen");
// The accountant's home, which the sign-in screens open after an accountant
// signs in.
inline const QString accountantDashboard = QStringLiteral("AccountantDashboard");
}  // namespace page

struct MenuItem {
    QString icon;       // a symbol character
    QString label;      // in the language of the text set it was built with
    QString page;       // the page it opens, or ""
    QString routeName;  // else the named route it opens, or ""
    // With the route "/owner": the console page it shows (the owner's menu).
    int consolePage = -1;
    // A heading between entries (the owner's menu); it opens nothing.
    bool caption = false;

    // The bottom bar's "More": neither a page nor a route.
    bool opensDrawer() const { return !caption && page.isEmpty() && routeName.isEmpty(); }
    bool operator==(const MenuItem&) const = default;
};

// The role's menu, in order; the first entry is drawn as selected. The owner,
// whom no home screen puts in the shell, gets the accountant's entries.
std::vector<MenuItem> menuItemsForRole(UserRole role, const AppLocalizations& texts);
// The role's five bottom-bar entries; the first is always the current one.
std::vector<MenuItem> bottomNavItemsForRole(UserRole role, const AppLocalizations& texts);
// "<role> <Dashboard>" in the language of `texts`.
QString roleDisplayName(UserRole role, const AppLocalizations& texts);

// A label as a button shows it: "&" stays a letter, never a shortcut mark
// ("Profit & Loss"). Every menu row takes its text through this.
QString menuText(const QString& label);

// Whether the entry's page or route is built in the running program.
bool isMenuItemAvailable(const AppContext& ctx, const MenuItem& item);
// Opens an entry: its page framed above the current one, or its named route
// ("/salesman" with the signed-in salesman; the owner's console entries
// leave the console on their page as the only page).
void openMenuItem(AppContext& ctx, const MenuItem& item);

// The owner's menu in the page sidebar is his console's; the console's area
// supplies it (only that area knows the console's entries).
using OwnerMenuSource = std::function<std::vector<MenuItem>(AppContext& ctx)>;
void setOwnerMenuSource(OwnerMenuSource source);
// Likewise the salesman's is his wide home's sidebar, which his area
// supplies: a page opened from it keeps the same list beside it.
void setSalesmanMenuSource(OwnerMenuSource source);
// The signed-in user's menu for the page sidebar: the owner's console menu,
// else the role's menu without entries that are not built; empty when
// nobody is signed in.
std::vector<MenuItem> sidebarMenuFor(AppContext& ctx);

}  // namespace tallyvo
