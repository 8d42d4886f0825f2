/*
 * Pins the menu and bottom bar that each role gets, as plain data without building a widget. The
 * item lists are made for an English or a Nepali localisation, then flattened by labels() and
 * targets() into string lists, so one comparison covers content, count and order. Labels are
 * compared in both languages, targets on the English items. Order matters beyond this point: the
 * shell's tests click rows by index, so moving an entry affects them too.
 */
#include "components/role_menus.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "l10n/app_localizations.h"

namespace tallyvo {
namespace {

// Returning a reference relies on load() handing out an object that outlives the call.
const AppLocalizations& en() { return AppLocalizations::load("en"); }
const AppLocalizations& ne() { return AppLocalizations::load("ne"); }

// Keeps the order of the items, so comparing the result catches a moved entry as well as a renamed
// or missing one.
QStringList labels(const std::vector<MenuItem>& items) {
    QStringList out;
    for (const auto& i : items) out << i.label;
    return out;
}
// The page of a page entry, else the route name, else "drawer".
QStringList targets(const std::vector<MenuItem>& items) {
    QStringList out;
    // The page is looked at first, so an item with both a page and a route would show only its
    // page. The accountant test checks separately that a menu entry has exactly one of them.
    for (const auto& i : items)
        out << (!i.page.isEmpty() ? i.page : !i.routeName.isEmpty() ? i.routeName : "drawer");
    return out;
}

TEST(RoleMenus, SalesmanMenu) {
    const auto items = menuItemsForRole(UserRole::salesman, en());
    EXPECT_EQ(labels(items),
              QStringList({"Dashboard", "Customer Entry", "Sales Entry", "Sales List", "Customer List",
                           "Order Entry", "Order View", "Van Stock View", "Commission View",
                           "Sales Target", "Receipt Entry"}));
    // Different labels may share a target: both customer entries open CustomerListScreen and both
    // order entries open OrderListScreen. A label alone therefore does not identify a page.
    EXPECT_EQ(targets(items),
              QStringList({"/salesman", "CustomerListScreen", "SalesEntryScreen", "SalesListScreen",
                           "CustomerListScreen", "OrderListScreen", "OrderListScreen",
                           "VanStockReportScreen", "CommissionScreen", "PerformanceScreen",
                           "ReceiptEntryScreen"}));
    // The same eleven entries in the same order, so each position here matches the English label
    // at that position.
    EXPECT_EQ(labels(menuItemsForRole(UserRole::salesman, ne())),
              QStringList({"ड्यासबोर्ड", "ग्राहक थप्नुहोस्", "बिक्री एन्ट्री", "बिक्री सूची",
                           "ग्राहक सूची", "अर्डर एन्ट्री", "अर्डर हेर्नुहोस्", "भ्यान स्टक",
                           "कमिसन हेर्नुहोस्", "बिक्री लक्ष्य", "रसिद एन्ट्री"}));
}

// This is the full list of nine, before the shell drops entries whose target is not registered.
// That is why the shell's own test can expect only eight for the same role.
TEST(RoleMenus, StorekeeperMenu) {
    const auto items = menuItemsForRole(UserRole::storekeeper, en());
    EXPECT_EQ(labels(items),
              QStringList({"Dashboard", "Order View", "Stock View", "Van Stock View", "Van Loading",
                           "Stock Counting", "Van Stock Unload", "Stock Adjustment", "My Counting Tasks"}));
    // "Van Stock View" and "Van Loading" open the same van loading page.
    EXPECT_EQ(targets(items),
              QStringList({"/storekeeper", "OrderListScreen", "ProductListScreen", "VanLoadingScreen",
                           "VanLoadingScreen", "ProductListScreen", "VanReturnScreen",
                           "StockAdjustmentScreen", "/stock-counting/list"}));
    // "My Counting Tasks" is expected in English in the Nepali menu too.
    EXPECT_EQ(labels(menuItemsForRole(UserRole::storekeeper, ne())),
              QStringList({"ड्यासबोर्ड", "अर्डर हेर्नुहोस्", "स्टक हेर्नुहोस्", "भ्यान स्टक",
                           "भ्यान लोडिङ", "स्टक गणना", "भ्यान अनलोड", "स्टक समायोजन",
                           "My Counting Tasks"}));
}

TEST(RoleMenus, AccountantMenu) {
    const auto items = menuItemsForRole(UserRole::accountant, en());
    EXPECT_EQ(labels(items),
              QStringList({"Dashboard", "Sales Entry", "Purchase Entry", "Sales List", "Purchase List",
                           "Customer List", "Order Entry", "Order View", "Stock View",
                           "Van Stock View", "Stock Counting", "Receipt Entry", "Supplier Payment",
                           "Commission View", "Expenses", "Sales Target View", "Suppliers",
                           "Product Profit", "Customer Profit", "Sales Profit", "Bank Entry",
                           "Cash Flow", "Profit & Loss", "Balance Sheet"}));
    // The 24 entries lead to fewer targets. Six go to "/owner": the dashboard, "Sales Target View"
    // and the last four. "Purchase Entry" and "Purchase List" share "/purchases", while
    // "Commission View" and "Sales Profit" share CommissionReportScreen.
    EXPECT_EQ(targets(items),
              QStringList({"/owner", "SalesEntryScreen", "/purchases", "SalesListScreen", "/purchases",
                           "CustomerListScreen", "OrderListScreen", "OrderListScreen",
                           "ProductListScreen", "VanLoadingScreen", "ProductListScreen",
                           "ReceiptEntryScreen", "SupplierPaymentEntryScreen",
                           "CommissionReportScreen", "ExpenseListScreen", "/owner",
                           "SupplierListScreen", "ProductProfitReportScreen", "CustomerLedgerScreen",
                           "CommissionReportScreen", "/owner", "/owner", "/owner", "/owner"}));
    const auto nepali = labels(menuItemsForRole(UserRole::accountant, ne()));
    EXPECT_EQ(nepali,
              QStringList({"ड्यासबोर्ड", "बिक्री एन्ट्री", "खरिद एन्ट्री", "बिक्री सूची", "खरिद सूची",
                           "ग्राहक सूची", "अर्डर एन्ट्री", "अर्डर हेर्नुहोस्", "स्टक हेर्नुहोस्",
                           "भ्यान स्टक", "स्टक गणना", "रसिद एन्ट्री", "आपूर्तिकर्तालाई भुक्तानी",
                           "कमिसन हेर्नुहोस्", "खर्चहरू", "बिक्री लक्ष्य हेर्नुहोस्", "आपूर्तिकर्ता",
                           "सामान नाफा", "ग्राहक नाफा", "बिक्री नाफा", "बैंक एन्ट्री", "नगद प्रवाह",
                           "नाफा र नोक्सान", "ब्यालेन्स सिट"}));
    for (const auto& item : items) {
        EXPECT_FALSE(item.icon.isEmpty()) << item.label.toStdString();
        // The two isEmpty() results must differ. A page without a route gives false and true and
        // passes; both set gives false twice and neither set gives true twice, and both of those
        // fail. A menu entry can therefore never fall through to "drawer".
        EXPECT_NE(item.page.isEmpty(), item.routeName.isEmpty()) << "one target per entry";
    }
}

// Each bar holds five entries. An item with neither page nor route reads as "drawer", which is how
// "More" appears; the salesman has a fifth page in that place instead.
TEST(RoleMenus, BottomBars) {
    struct Case {
        UserRole role;
        QStringList english;
        QStringList nepali;
        QStringList targets;
    };
    const Case cases[] = {
        {UserRole::salesman,
         {"Home", "New Sale", "Customers", "Orders", "Receipt Entry"},
         {"गृह", "नयाँ बिक्री", "ग्राहकहरू", "अर्डरहरू", "रसिद एन्ट्री"},
         {"/salesman", "SalesEntryScreen", "CustomerListScreen", "OrderListScreen",
          "ReceiptEntryScreen"}},
        {UserRole::storekeeper,
         {"Home", "Load Van", "Return", "Stock", "More"},
         {"गृह", "भ्यान लोड", "फिर्ता", "स्टक", "थप"},
         {"/storekeeper", "VanLoadingScreen", "VanReturnScreen", "ProductListScreen", "drawer"}},
        {UserRole::accountant,
         {"Home", "Sales", "Expenses", "Reports", "More"},
         {"गृह", "बिक्री", "खर्चहरू", "रिपोर्टहरू", "थप"},
         {"/owner", "SalesEntryScreen", "ExpenseListScreen", "CommissionReportScreen", "drawer"}},
    };
    // The function is called once per language, and the targets are taken from the English items
    // alone.
    for (const Case& c : cases) {
        const auto items = bottomNavItemsForRole(c.role, en());
        EXPECT_EQ(labels(items), c.english);
        EXPECT_EQ(labels(bottomNavItemsForRole(c.role, ne())), c.nepali);
        EXPECT_EQ(targets(items), c.targets);
    }
    // back() is the storekeeper's "More" entry, the last of the five.
    EXPECT_EQ(bottomNavItemsForRole(UserRole::storekeeper, en()).back().icon, "⋯");
}

TEST(RoleMenus, RoleDisplayNames) {
    EXPECT_EQ(roleDisplayName(UserRole::accountant, en()), "Accountant Dashboard");
    EXPECT_EQ(roleDisplayName(UserRole::storekeeper, en()), "Storekeeper Dashboard");
    EXPECT_EQ(roleDisplayName(UserRole::salesman, en()), "Salesman Dashboard");
    EXPECT_EQ(roleDisplayName(UserRole::storekeeper, ne()), "स्टोरकिपर ड्यासबोर्ड");
    EXPECT_EQ(roleDisplayName(UserRole::salesman, ne()), "सेल्सम्यान ड्यासबोर्ड");
    // The expected name is put together from the localised word for the role and the suffix, so it
    // follows a change to that word.
    EXPECT_EQ(roleDisplayName(UserRole::accountant, ne()),
              ne().text(Txt::accountant) + " ड्यासबोर्ड");
    // If the localised word were empty, the comparison above could still pass with only the suffix
    // on both sides, so the word itself is checked here.
    EXPECT_FALSE(ne().text(Txt::accountant).isEmpty());
}

}  // namespace
}  // namespace tallyvo
