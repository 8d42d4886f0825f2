#pragma once
// "Close Trip": the active trip's figures from the device, the expenses and
// damaged goods the salesman reports, the goods still in his van and the
// cash he hands over. "Close Trip" synchronises, reads the van again, asks
// for confirmation, hands the goods back and stores the trip as completed;
// the page then closes with true. The figures are trip_close_rules.h, the
// steps over the services trip_close_flow.h.

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/trip_model.h"
#include "screens/salesman/trip_close_rules.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QFrame;

namespace tallyvo {

class AppDialog;

class TripCloseScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit TripCloseScreen(AppContext& ctx, QWidget* parent = nullptr);

    const std::vector<TripExpense>& expenses() const { return expenses_; }
    const std::vector<TripDamage>& damages() const { return damages_; }
    bool isLoadingReturnGoods() const { return loadingGoods_; }
    bool isClosing() const { return closing_; }

    // Reads the van again (also the card's "Retry").
    void loadReturnGoods();
    // The "Close Trip" button.
    void closeTrip();
    void openExpenseDialog();
    void openDamageDialog();

signals:
    void summaryLoaded();
    void returnGoodsLoaded();
    // A close attempt ended: refused, failed, cancelled or done.
    void closeEnded(bool closed);

private:
    void buildForm();
    void loadSummary();
    void render();
    void renderExpenses();
    void renderDamages();
    void renderReturnGoods();
    void renderShortage();
    void updateCloseButton();
    void confirmClose();
    void finishClose();
    double deposited() const;
    double shortage() const;

    std::optional<TripModel> trip_;
    trip_close::TripSummary summary_;
    std::vector<TripExpense> expenses_;
    std::vector<TripDamage> damages_;
    trip_close::ReturnGoods goods_;
    bool loadingGoods_ = true;
    std::optional<QString> goodsError_;
    bool closing_ = false;
    int goodsGeneration_ = 0;

    QStackedWidget* stack_ = nullptr;
    QLabel* tripStarted_ = nullptr;
    QLabel* tripCounts_ = nullptr;
    QLabel* totalSales_ = nullptr;
    QLabel* cashFromSales_ = nullptr;
    QLabel* cashFromReceipts_ = nullptr;
    QLabel* creditGiven_ = nullptr;
    QLabel* expectedCash_ = nullptr;
    QVBoxLayout* expenseRows_ = nullptr;
    QVBoxLayout* damageRows_ = nullptr;
    QVBoxLayout* returnRows_ = nullptr;
    QLineEdit* cash_ = nullptr;
    QLabel* cashError_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QFrame* shortageBox_ = nullptr;
    QLabel* shortageWord_ = nullptr;
    QLabel* shortageAmount_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace tallyvo
