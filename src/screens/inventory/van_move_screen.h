#pragma once
// Moving goods between the godown and one salesman's van: the loading page
// and the return page share everything but their texts and checks. The
// storekeeper picks the salesman, lists products with whole base-unit
// quantities (one line per product) and submits; VanService stores the
// transaction and moves the stock in one write, checked at commit against
// the godown and against what that salesman holds.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "components/position_wait.h"
#include "models/product_model.h"
#include "models/user_model.h"
#include "models/van_transaction_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tallyvo {

class CardList;

struct VanMoveHooks {
    PositionReader position;  // none: the system's
    std::chrono::milliseconds positionLimit{10000};
};

class VanMoveScreen : public PageScaffold {
    Q_OBJECT
public:
    enum class Kind { loading, return_ };

    const std::vector<VanTransactionItem>& lines() const { return lines_; }
    const std::vector<ProductModel>& products() const { return products_; }
    const std::map<std::string, std::int64_t>& holding() const { return holding_; }
    // The id the next submit stores under; kept while lines, salesman and
    // note stay as they are, so a repeated submit posts once.
    const std::string& pendingTransactionId() const { return transactionId_; }

    void chooseSalesman(int index);
    void openProductDialog();
    void addLine(const ProductModel& product, std::int64_t quantity);
    void removeLine(std::size_t index);
    void submit();

signals:
    void loadFinished();
    void holdingLoaded();
    void submitFinished();

protected:
    VanMoveScreen(AppContext& ctx, Kind kind, VanMoveHooks hooks, QWidget* parent);

private:
    bool isReturn() const { return kind_ == Kind::return_; }
    void loadData();
    void loadHolding(const std::string& salesmanId);
    void setBusy(bool on);
    void drawHolding();
    void drawLines();
    void linesChanged();
    std::vector<ProductModel> offered() const;

    Kind kind_;
    VanMoveHooks hooks_;
    std::vector<UserModel> salesmen_;
    std::vector<ProductModel> products_;
    std::optional<UserModel> salesman_;
    std::vector<VanTransactionItem> lines_;
    std::map<std::string, std::int64_t> holding_;
    bool holdingLoading_ = false;
    bool busy_ = false;
    int holdingRequest_ = 0;
    std::string transactionId_;

    QStackedWidget* stack_ = nullptr;
    QComboBox* salesmanBox_ = nullptr;
    QWidget* holdingBusy_ = nullptr;
    QWidget* holdingBox_ = nullptr;
    QLabel* holdingTitle_ = nullptr;
    QListWidget* holdingList_ = nullptr;
    QLabel* holdingEmpty_ = nullptr;
    QVBoxLayout* linesColumn_ = nullptr;
    QLabel* noLines_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QLineEdit* notes_ = nullptr;
    QPushButton* submitButton_ = nullptr;
};

class VanLoadingScreen : public VanMoveScreen {
    Q_OBJECT
public:
    explicit VanLoadingScreen(AppContext& ctx, VanMoveHooks hooks = {}, QWidget* parent = nullptr)
        : VanMoveScreen(ctx, Kind::loading, std::move(hooks), parent) {}
};

class VanReturnScreen : public VanMoveScreen {
    Q_OBJECT
public:
    explicit VanReturnScreen(AppContext& ctx, VanMoveHooks hooks = {}, QWidget* parent = nullptr)
        : VanMoveScreen(ctx, Kind::return_, std::move(hooks), parent) {}
};

}  // namespace tallyvo
