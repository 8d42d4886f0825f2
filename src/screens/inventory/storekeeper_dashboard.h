#pragma once
// The storekeeper's home inside the role shell: a warning while products run
// short in the godown (below 10 units, van stock aside), and cards that open
// his work: loading and emptying vans, the van stock report, godown stock,
// products, stock adjustment and his counting tasks.

#include <QWidget>

class QLabel;
class QToolButton;

namespace tallyvo {

class RoleBasedShell;
struct AppContext;

class StorekeeperDashboard : public QWidget {
    Q_OBJECT
public:
    explicit StorekeeperDashboard(AppContext& ctx, QWidget* parent = nullptr);

    RoleBasedShell* shell() const { return shell_; }
    std::size_t lowStockCount() const { return lowStockCount_; }
    // Counts again; the count shown stays until the new one arrives, and a
    // failed read leaves it.
    void loadLowStock();

signals:
    void lowStockLoaded();

private:
    void showCount();
    void openPage(const QString& pageName);

    AppContext& ctx_;
    RoleBasedShell* shell_ = nullptr;
    std::size_t lowStockCount_ = 0;
    QWidget* banner_ = nullptr;
    QLabel* bannerText_ = nullptr;
};

}  // namespace tallyvo
