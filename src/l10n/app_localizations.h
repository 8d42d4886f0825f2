#pragma once
// The English and Nepali texts of the menus, bottom bars, role names,
// dashboards and sidebars (the named texts, `Txt`), and the screen texts:
// further English texts the pages show, each with its Nepali form. Both are
// looked up by their English form through translate(); a text in neither
// stays English.

#include <QString>
#include <QStringList>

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
    // This language's form of an English text of the tables (a named text or
    // a screen text); any other text comes back as given.
    virtual QString translate(const QString& english) const = 0;
    // Every English text the Nepali set translates, named and screen texts.
    static QStringList translatedEnglishTexts();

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
    QString translate(const QString& english) const override { return english; }

protected:
    const std::array<QString, kTextCount>& table() const override;
};

class AppLocalizationsNe final : public AppLocalizations {
public:
    QString languageCode() const override { return QStringLiteral("ne"); }
    QString translate(const QString& english) const override;

protected:
    const std::array<QString, kTextCount>& table() const override;
};

}  // namespace tallyvo
