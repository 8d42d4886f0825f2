#pragma once
// Moves goods between the central godown and a salesman's van, and tells
// what a salesman's van holds. Observable: changed() fires when a loading or
// a return starts and when it ends.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "models/van_transaction_model.h"
#include "services/van_stock.h"

namespace tallyvo {

class FirestoreService;
class NoticeSender;
struct StockFigure;
class ProductService;

class VanService : public QObject {
    Q_OBJECT
public:
    // Without a sender, loadings notify no one.
    VanService(FirestoreService& firestore, ProductService& products,
               NoticeSender* notifications = nullptr, QObject* parent = nullptr);

    // Loadings minus returns minus his sales from the van, in the current
    // business, as the postings keep it; only products with at least 1 unit.
    // Failures reach the caller.
    VanStock getVanStockForSalesman(const std::string& salesmanId);

    // Each stores one transaction and moves its stock in one atomic write,
    // then brings the product store in step; a refused check or a failed
    // write stores nothing and reaches the caller. A loading then tells the
    // salesman. Returns the stored transaction.
    // `transactionId` empty: a new one. A screen keeps one id for one set of
    // lines, so a submit repeated after an answer was lost finds its
    // transaction stored: stock moves once, and the salesman, whom the lost
    // attempt never told, is told once.
    VanTransactionModel createLoadingTransaction(const std::string& createdBy,
                                                 const std::vector<VanTransactionItem>& items,
                                                 const std::string& salesmanId,
                                                 const std::string& salesmanName,
                                                 const std::optional<std::string>& notes = std::nullopt,
                                                 std::optional<double> latitude = std::nullopt,
                                                 std::optional<double> longitude = std::nullopt,
                                                 const std::string& transactionId = {});
    // A return is checked against what this salesman holds.
    VanTransactionModel createReturnTransaction(const std::string& createdBy,
                                                const std::vector<VanTransactionItem>& items,
                                                const std::string& salesmanId,
                                                const std::string& salesmanName,
                                                const std::optional<std::string>& notes = std::nullopt,
                                                std::optional<double> latitude = std::nullopt,
                                                std::optional<double> longitude = std::nullopt,
                                                const std::string& transactionId = {});

signals:
    void changed();

private:
    VanTransactionModel move(VanTransactionType type, const std::string& createdBy,
                             const std::vector<VanTransactionItem>& items, const std::string& salesmanId,
                             const std::string& salesmanName, const std::optional<std::string>& notes,
                             std::optional<double> latitude, std::optional<double> longitude,
                             const std::string& transactionId);

    std::vector<StockFigure> storedFigures(const std::vector<VanTransactionItem>& items);

    FirestoreService& firestore_;
    ProductService& products_;
    NoticeSender* notifications_;
    // Keeps the product store's figures in commit order.
    std::mutex moveMutex_;
};

}  // namespace tallyvo
