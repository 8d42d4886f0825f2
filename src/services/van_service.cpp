/*
 * Moves stock between the godown and a salesman's van, and keeps the product store in step with
 * the database. Loadings and returns share one path, move(): it checks the items against the
 * product store, posts the transaction, then hands the resulting figures back to that store. A
 * loading also sends the salesman a notice once it is posted. changed() fires when a move begins
 * and again when it ends or fails.
 */
#include "services/van_service.h"

#include "services/notice_texts.h"

#include "services/commission_service.h"  // newUuid
#include "services/firestore_service.h"
#include "services/notice_sender.h"
#include "services/product_service.h"
#include "services/service_error.h"

namespace tallyvo {

// `notifications` may be null; loadings are then posted without a notice.
VanService::VanService(FirestoreService& firestore, ProductService& products,
                       NoticeSender* notifications, QObject* parent)
    : QObject(parent), firestore_(firestore), products_(products), notifications_(notifications) {}

// The figures as stored now, for the store after a repeated submit whose
// first answer was lost; a product that cannot be read is left as it is.
std::vector<StockFigure> VanService::storedFigures(const std::vector<VanTransactionItem>& items) {
    std::vector<StockFigure> figures;
    for (const auto& item : items) {
        // Caught per item, so one failed read does not lose the other products' figures. The move
        // is already stored by now, and an exception would report it as failed. The result can
        // therefore be shorter than `items`, even empty.
        try {
            if (const auto p = firestore_.getProductById(item.productId))
                figures.push_back({p->id, p->godownStock, p->vanStock});
        } catch (const std::exception&) {
        }
    }
    return figures;
}

VanStock VanService::getVanStockForSalesman(const std::string& salesmanId) {
    return firestore_.getVanStock(salesmanId);
}

VanTransactionModel VanService::createLoadingTransaction(
    const std::string& createdBy, const std::vector<VanTransactionItem>& items, const std::string& salesmanId,
    const std::string& salesmanName, const std::optional<std::string>& notes, std::optional<double> latitude,
    std::optional<double> longitude, const std::string& transactionId) {
    return move(VanTransactionType::loading, createdBy, items, salesmanId, salesmanName, notes, latitude,
                longitude, transactionId);
}

VanTransactionModel VanService::createReturnTransaction(
    const std::string& createdBy, const std::vector<VanTransactionItem>& items, const std::string& salesmanId,
    const std::string& salesmanName, const std::optional<std::string>& notes, std::optional<double> latitude,
    std::optional<double> longitude, const std::string& transactionId) {
    return move(VanTransactionType::return_, createdBy, items, salesmanId, salesmanName, notes, latitude,
                longitude, transactionId);
}

VanTransactionModel VanService::move(VanTransactionType type, const std::string& createdBy,
                                     const std::vector<VanTransactionItem>& items,
                                     const std::string& salesmanId, const std::string& salesmanName,
                                     const std::optional<std::string>& notes, std::optional<double> latitude,
                                     std::optional<double> longitude, const std::string& transactionId) {
    const bool loading = type == VanTransactionType::loading;
    emit changed();
    VanTransactionModel t;
    try {
        // First against the store's figures, before anything is written; the
        // atomic write checks the stored figures again.
        try {
            for (const auto& item : items) {
                // Must come before the stock comparisons: a quantity of -5 would pass both of
                // them, as no stock of zero or more is below it.
                if (item.quantity < 1) throw stockRefusal("Invalid quantity for " + item.productName);
                const auto product = products_.getProductById(item.productId);
                if (!product) throw stockRefusal("Product not found: " + item.productName);
                // A loading draws on the godown, a return on the van. Taking exactly what is there
                // is allowed: with 10 in the godown, 10 passes and 11 is refused.
                if (loading && product->godownStock < item.quantity)
                    throw stockRefusal("Insufficient godown stock for " + item.productName);
                if (!loading && product->vanStock < item.quantity)
                    throw stockRefusal("Insufficient van stock for " + item.productName);
            }
        } catch (const ServiceError&) {
            // A submit repeated after a lost answer may meet figures its own
            // first attempt already moved: stored under its id, it stands.
            if (transactionId.empty() || !firestore_.getVanTransactionById(transactionId)) throw;
        }
        const DateTime now = clock::now();
        // The caller's id is what lets a repeated submit be recognised as the same move. Without
        // one, each call gets a fresh id and counts as a separate move.
        t.id = transactionId.empty() ? newUuid() : transactionId;
        t.type = type;
        t.salesmanId = salesmanId;
        t.salesmanName = salesmanName;
        t.transactionDate = now;
        t.items = items;
        t.notes = notes;
        t.createdBy = createdBy;
        t.createdAt = now;
        t.latitude = latitude;
        t.longitude = longitude;
        // Held from the posting until the figures are applied, so moves reach the product store in
        // the order they were posted. Otherwise, if one move left 8 and the next left 5, the first
        // could be applied last and the store would show 8. It is released at the end of the try
        // block, before the notice and the closing changed().
        std::lock_guard moving(moveMutex_);
        std::vector<StockFigure> figures = firestore_.postVanTransaction(t);
        // Filled in after the posting, for the record handed back to the caller.
        t.businessId = firestore_._currentBusinessId();
        // Stored before under this id: an earlier submit whose answer was lost.
        if (figures.empty() && !items.empty()) figures = storedFigures(items);
        products_.applyStoredStock(figures);
    } catch (...) {
        // Listeners were told of the start, so they are told of the end on failure too, before the
        // caller gets the exception.
        emit changed();
        throw;
    }
    if (loading && notifications_ != nullptr) {
        const notice_texts::Notice notice = notice_texts::vanLoaded(t.id, t.toJson());
        notifications_->sendNotification(salesmanId, notice.title, notice.body, notice.category, notice.data);
    }
    emit changed();
    return t;
}

}  // namespace tallyvo

#include "moc_van_service.cpp"
