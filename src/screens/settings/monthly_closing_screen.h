#pragma once
// The owner's month-end closings: the business's snapshots, newest month
// first; "Close Last Month" closes the previous calendar month (or, when it
// is already in the list, offers to close it again); a card opens one
// closing in detail. The button waits for the list, so a month already
// closed always takes the re-close question.

#include <set>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/monthly_closing.h"

class QPushButton;
class QStackedWidget;

namespace tallyvo {

class CardList;
class Spinner;

class MonthlyClosingScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit MonthlyClosingScreen(AppContext& ctx, QWidget* parent = nullptr);

    const std::vector<MonthlyClosing>& closings() const { return _closings; }
    // Closings a record dated into their month has made out of date.
    const std::set<std::string>& toReclose() const { return toReclose_; }
    bool isLoading() const { return _isLoading; }
    bool isClosing() const { return _isClosing; }

signals:
    // After each load and each closing, successful or not.
    void loadEnded();
    void closingEnded();

private:
    void _loadClosings();
    void _closeMonth();
    void _showAlreadyClosedDialog(int year, int month);
    void _showClosingDetail(const MonthlyClosing& closing);
    void runClosing(int year, int month, bool again);
    void render();
    void updateButton();

    std::vector<MonthlyClosing> _closings;
    std::set<std::string> toReclose_;
    bool _isLoading = true;
    bool _isClosing = false;
    bool loadedOnce_ = false;

    QStackedWidget* stack_ = nullptr;
    CardList* list_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    Spinner* barSpinner_ = nullptr;
};

}  // namespace tallyvo
