#pragma once
// "Salesman Targets & Tiers": for a chosen month and year, the business's
// active salesmen with their tier ladders (sales target, optional
// commission target, bonus). Owner only. The ladder dialog stays open until
// its write succeeds; save and delete never touch another business's
// targets.

#include <optional>
#include <vector>

#include "components/app_bar.h"
#include "models/incentive_config_model.h"
#include "models/user_model.h"

class QComboBox;
class QLabel;
class QStackedWidget;

namespace tallyvo {

class CardList;

class IncentiveConfigScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit IncentiveConfigScreen(AppContext& ctx, QWidget* parent = nullptr);

    // Reads the salesmen and the month's targets again; the newest read wins.
    void loadData();
    void showConfigDialog(const UserModel& salesman);

private:
    void showList();
    QWidget* salesmanCard(const UserModel& salesman, QWidget* parent);
    const IncentiveConfigModel* configFor(const std::string& salesmanId) const;
    void deleteConfig(const IncentiveConfigModel& config);

    bool allowed_ = false;
    int month_ = 1;
    int year_ = 2000;
    int generation_ = 0;
    std::vector<UserModel> salesmen_;
    std::vector<IncentiveConfigModel> configs_;

    QComboBox* monthBox_ = nullptr;
    QComboBox* yearBox_ = nullptr;
    QLabel* info_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    CardList* list_ = nullptr;
};

}  // namespace tallyvo
