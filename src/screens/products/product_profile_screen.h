#pragma once
// Everything known about one product on one page: names and lifetime
// totals, current stock, its selling units, stock totals and valuation, and
// the stock ledger computed from the business's movements at each load.

#include <QAbstractTableModel>

#include <memory>

#include "components/app_bar.h"
#include "models/product_model.h"
#include "utils/product_ledger.h"

class QFrame;
class QLabel;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace tallyvo {

class ProductLedgerPages;

// The ledger rows, newest first; the opening row last.
class StockLedgerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TypeColumn, DateColumn, DescriptionColumn, QuantityColumn, BalanceColumn, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;

    void setLedger(std::vector<product_ledger::Entry> entries, QString baseUnit);
    void appendEntries(std::vector<product_ledger::Entry> entries);
    const product_ledger::Entry& entryAt(int row) const { return entries_[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<product_ledger::Entry> entries_;
    QString unit_;
};

class ProductProfileScreen : public PageScaffold {
    Q_OBJECT
public:
    ProductProfileScreen(AppContext& ctx, ProductModel product, QWidget* parent = nullptr);

    void reload();
    // The ledger's next page, below the rows shown.
    void loadMore();
    bool isLoading() const { return loading_; }
    bool isLoadingMore() const { return loadingMore_; }
    // Whether rows of the ledger are still to come.
    bool hasMore() const;
    const ProductModel& product() const { return product_; }
    const product_ledger::Ledger& ledger() const { return ledger_; }
    StockLedgerModel* ledgerModel() const { return model_; }

signals:
    // A load has ended and its figures (or its error) are shown.
    void loaded();

private:
    struct Loaded;
    void apply(Loaded result);
    void render();
    void showLedgerRows();
    void openForm();

    ProductModel product_;
    product_ledger::Ledger ledger_;  // the rows shown so far
    std::shared_ptr<ProductLedgerPages> pages_;
    std::size_t entryCount_ = 0;
    bool loading_ = false;
    bool loadingMore_ = false;
    QWidget* content_ = nullptr;
    QWidget* spinner_ = nullptr;
    QVBoxLayout* cards_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* ledgerCount_ = nullptr;
    QLabel* noLedger_ = nullptr;
    QPushButton* more_ = nullptr;
    StockLedgerModel* model_ = nullptr;
    QWidget* summary_ = nullptr;
};

}  // namespace tallyvo
