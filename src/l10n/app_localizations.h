#pragma once
// The English and Nepali texts of the menus, bottom bars, role names,
// dashboards and sidebars. Texts outside this set are fixed English unless a
// screen gives its own Nepali form.

#include <QString>

#include <array>
#include <cstddef>

namespace tallyvo {

// One entry per text, named after its English form.
enum class Txt {
    accountant,
    balanceSheet,
    bankEntry,
    cashFlow,
    collect,
    commission,
    commissionView,
    createYourFirstSale,
    creditReport,
    credits,
    currentSales,
    customerEntry,
    customerList,
    customerProfit,
    customers,
    dashboard,
    details,
    expenses,
    home,
    invoiceNumber,
    items,
    loadVan,
    monthlyPerformance,
    more,
    newSale,
    noDues,
    noRecentSales,
    orderEntry,
    orderView,
    orders,
    outstanding,
    overdueCustomers,
    owner,
    performance,
    productProfit,
    products,
    profitAndLoss,
    purchaseEntry,
    purchaseList,
    purchases,
    quickActions,
    receiptEntry,
    recentSales,
    reports,
    returnStock,
    sales,
    salesEntry,
    salesList,
    salesProfit,
    salesTarget,
    salesTargetView,
    salesman,
    salesmanLocation,
    searchCustomer,
    setSalesTarget,
    settings,
    stock,
    stockAdjustment,
    stockCounting,
    stockView,
    storekeeper,
    suppliers,
    todaysSales,
    totalOutstanding,
    totalSales,
    vanLoading,
    vanStockUnload,
    vanStockView,
    viewAll,
    welcome,
    zorbaniSuppliers,
};

inline constexpr std::size_t kTextCount = static_cast<std::size_t>(Txt::zorbaniSuppliers) + 1;

// One language's text set.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;

    virtual QString languageCode() const = 0;
    const QString& text(Txt t) const { return table()[static_cast<std::size_t>(t)]; }
    const QString& invoiceNumber() const { return text(Txt::invoiceNumber); }

    // The supported language codes, in order: "en", "ne".
    static bool isSupported(const QString& languageCode);
    // The set of a supported code; any other code is a programming error
    // (std::invalid_argument).
    static const AppLocalizations& load(const QString& languageCode);
    // The set to show for a current code: English for any unsupported one.
    static const AppLocalizations& forDisplay(const QString& languageCode);

protected:
    virtual const std::array<QString, kTextCount>& table() const = 0;
};

class AppLocalizationsEn final : public AppLocalizations {
public:
    QString languageCode() const override { return QStringLiteral("en"); }

protected:
    const std::array<QString, kTextCount>& table() const override;
};

class AppLocalizationsNe final : public AppLocalizations {
public:
    QString languageCode() const override { return QStringLiteral("ne"); }

protected:
    const std::array<QString, kTextCount>& table() const override;
};

}  // namespace tallyvo
