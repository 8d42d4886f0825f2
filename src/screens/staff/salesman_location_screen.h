#pragma once
// "Salesman Activity": one salesman's orders, sales and van moves of one
// day as a timeline, earliest first, with the day's counts and money.
// Console page 9.

#include <vector>

#include "components/app_bar.h"
#include "models/date_time.h"
#include "models/user_model.h"
#include "services/firestore_service.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace tallyvo {

class PagedCards;

class SalesmanLocationScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit SalesmanLocationScreen(AppContext& ctx, QWidget* parent = nullptr);

    // Selects the day (any moment of it) and reads it again.
    void selectDate(const DateTime& day);

private:
    void loadSalesmen();
    void loadActivity();
    void pickDate();
    void showDate();
    void showActivity();
    QWidget* timelineRow(const SalesmanActivityEntry& a, bool last, QWidget* parent);

    bool ready_ = false;
    int generation_ = 0;
    std::vector<UserModel> salesmen_;
    int selected_ = -1;
    DateTime date_;
    std::vector<SalesmanActivityEntry> activities_;

    QComboBox* salesman_ = nullptr;
    QPushButton* dateButton_ = nullptr;
    QWidget* summary_ = nullptr;
    QLabel* orders_ = nullptr;
    QLabel* sales_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* count_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* error_ = nullptr;
    PagedCards* list_ = nullptr;
};

}  // namespace tallyvo
