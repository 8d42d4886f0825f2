#pragma once
// "Van Stock View": one salesman's van day by day and what it holds now,
// with "Load Van" and "Unload Van" for the roles that may move stock. A
// salesman sees his own van only. The figures are van_stock_figures.h; a
// load overtaken by a later one (another salesman, a reload) is dropped.

#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/product_model.h"
#include "models/user_model.h"
#include "screens/reports/van_stock_figures.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

class VanStockReportScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit VanStockReportScreen(AppContext& ctx, QWidget* parent = nullptr);

    // The salesman shown, and the figures shown for him.
    const std::optional<UserModel>& selectedSalesman() const { return selected_; }
    const van_report::Report& report() const { return report_; }
    bool isLoading() const { return loading_; }

    void chooseSalesman(int index);
    void loadReportData();
    // Adds the page of days before those shown ("Show earlier days").
    void loadEarlierDays();
    // Opens the sheet of lines to load into (or take back from) the van.
    void showLoadUnloadDialog(bool isLoad);

signals:
    // A report load ended (shown or failed); an overtaken one says nothing.
    void reportLoaded();
    // The same moment, under the name the other pages give their first
    // figures.
    void firstFiguresShown();

private:
    void loadSalesmen();
    void loadProducts();
    // Checks the right again, then moves the kept lines through the van
    // service and reloads.
    void executeLoadUnload(bool isLoad, const UserModel& salesman, std::vector<van_report::LoadItem> kept);
    bool mayMove(bool isLoad) const;
    void render();
    QWidget* stockCard(QWidget* parent);
    QWidget* dayCard(const van_report::DailyVanStats& day, int index, QWidget* parent);

    std::optional<UserModel> user_;
    bool ownVanOnly_ = false;
    std::vector<UserModel> salesmen_;
    std::optional<UserModel> selected_;
    std::vector<ProductModel> products_;
    van_report::Report report_;
    std::string reportFor_;  // the salesman whose figures report_ holds
    bool loading_ = false;
    bool daysPending_ = false;  // the stock is shown, his days still read
    bool moreLoading_ = false;  // an earlier page of days is read
    bool stockOpen_ = true;
    int generation_ = 0;
    QPushButton* load_;
    QPushButton* unload_;
    QComboBox* picker_;
    QLabel* pickerLabel_;
    QStackedWidget* stack_;
    QVBoxLayout* content_;
};

}  // namespace tallyvo
