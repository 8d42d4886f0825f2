#pragma once
// The accountant's home inside the role shell: today's income, expenses and
// net profit from the day's statistics, and cards that open the
// accountant's working screens (drawn from the console page table).

#include <QWidget>

#include "models/record_json.h"

class QLabel;

namespace tallyvo {

class RoleBasedShell;
class Spinner;
struct AppContext;

class AccountantDashboard : public QWidget {
    Q_OBJECT
public:
    explicit AccountantDashboard(AppContext& ctx, QWidget* parent = nullptr);

    RoleBasedShell* shell() const { return shell_; }
    bool isLoading() const { return loading_; }
    // Reads today's figures again; the shown figures stay until they arrive.
    void loadStats();

private:
    void showFigures();
    void openCard(int page);

    AppContext& ctx_;
    RoleBasedShell* shell_ = nullptr;
    RealMap figures_;
    bool loading_ = false;
    Spinner* spinner_ = nullptr;
    QLabel* income_ = nullptr;
    QLabel* expenses_ = nullptr;
    QLabel* netProfit_ = nullptr;
};

}  // namespace tallyvo
