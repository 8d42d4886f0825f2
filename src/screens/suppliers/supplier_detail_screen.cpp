/*
 * Shows one supplier with his balance, contact data and purchases, and leads to editing or
 * deleting him. loadData() reads the stored record and the purchases together, and render() draws
 * the screen from supplier_, purchases_ and loading_. The methods therefore change those fields
 * first and call render() afterwards, and do not write to the labels themselves. A saved edit
 * leads back to loadData(), while a deletion closes the screen with true.
 */
#include "screens/suppliers/supplier_detail_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/async_call.h"
#include "components/dialogs.h"
#include "components/snack_bar.h"
#include "core/access_policy.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "screens/customers/customer_ui.h"
#include "services/firestore_service.h"
#include "services/session.h"
#include "utils/formats.h"
#include "utils/supplier_rules.h"

namespace tallyvo {

using namespace customer_ui;

namespace {

// Carries both results of one read back in a single value, so the screen takes them over in one
// step. `stored` is empty when no record was found for the id.
struct DetailLoad {
    std::optional<SupplierModel> stored;
    std::vector<PurchaseModel> purchases;
};

}  // namespace

// The title can still use `supplier` although it is moved below: the base class is initialised
// before the member that takes the value.
SupplierDetailScreen::SupplierDetailScreen(AppContext& ctx, SupplierModel supplier, QWidget* parent)
    : PageScaffold(ctx, q(supplier.name), parent), supplier_(std::move(supplier)) {
    setObjectName(QStringLiteral("supplierDetailScreen"));
    // The desktop's pull-to-refresh.
    appBar()->addRefreshAction(QStringLiteral("refreshAction"), [this] { loadData(); });
    appBar()->addIconAction(QStringLiteral("editAction"), QStringLiteral("✎"), QStringLiteral("Edit"),
                            [this] { editSupplier(); });
    appBar()->addIconAction(QStringLiteral("deleteAction"), QStringLiteral("🗑"), QStringLiteral("Delete"),
                            [this] { deleteSupplier(); });

    QVBoxLayout* col = nullptr;
    // Page 0 of this stack is the spinner and page 1 the scrolled content, as render() assumes.
    // The content's column comes back through `col`, and its parent widget becomes the parent of
    // the cards.
    stack_ = busyOrScroll(body(), QStringLiteral("loadingSpinner"), &col);
    bodyLayout()->addWidget(stack_, 1);
    QWidget* page = col->parentWidget();

    auto* top = card(QStringLiteral("balanceCard"), page);
    auto* t = new QVBoxLayout(top);
    t->addWidget(label(QStringLiteral("Outstanding Balance"), {}, top, kGrey));
    balance_ = label({}, QStringLiteral("balanceText"), top, kRed, true, 26);
    t->addWidget(balance_);
    auto* rule = new QFrame(top);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    t->addWidget(rule);
    phone_ = label({}, QStringLiteral("phoneText"), top);
    t->addWidget(phone_);
    address_ = label({}, QStringLiteral("addressText"), top);
    address_->setWordWrap(true);
    t->addWidget(address_);
    col->addWidget(top);

    col->addWidget(label(QStringLiteral("Transaction History"), {}, page, nullptr, true, 16));
    // The purchases get a container of their own, so render() can empty and refill its layout
    // without touching the balance card or the heading.
    history_ = new QWidget(page);
    historyLayout_ = new QVBoxLayout(history_);
    historyLayout_->setContentsMargins(0, 0, 0, 0);
    historyLayout_->setSpacing(6);
    col->addWidget(history_);
    col->addStretch();
    // Each label and the history layout must exist by now, since render() writes to them.
    // loadData() then draws again with the spinner in front.
    render();
    loadData();
}

void SupplierDetailScreen::loadData() {
    // Set before render(), which picks the visible page from it.
    loading_ = true;
    render();
    FirestoreService* fs = ctx_.firestore;
    // Copied for the work, so that it does not read supplier_ while the screen may be replacing
    // it.
    const std::string id = supplier_.id;
    runAsync(
        this,
        [fs, id] {
            if (!fs) throw std::runtime_error("no database");
            DetailLoad out;
            out.stored = fs->getSupplier(id);
            // If either call throws, neither result is used, and the screen keeps the record and
            // purchases it had.
            out.purchases = fs->getPurchasesBySupplier(id);
            return out;
        },
        [this](DetailLoad r) {
            // A supplier deleted meanwhile keeps the values already shown.
            if (r.stored) supplier_ = *r.stored;
            // Replaced even when no stored record came back, so the history follows the database
            // while the supplier's own values stay.
            purchases_ = std::move(r.purchases);
            loading_ = false;
            render();
            // Emitted last, so a listener finds isLoading() false and the new values drawn. The
            // error path emits it too; the signal means that the read has ended, not that it
            // succeeded.
            emit loaded();
        },
        [this](const QString& e) {
            loading_ = false;
            render();
            showError(this, QStringLiteral("Error loading data: ") + e);
            emit loaded();
        },
        AsyncOptions{.busy = false});
}

void SupplierDetailScreen::render() {
    stack_->setCurrentIndex(loading_ ? 0 : 1);
    appBar()->setTitle(q(supplier_.name));
    balance_->setText(q(supplier_rules::detailBalanceText(supplier_.outstandingBalance)));
    phone_->setText(QStringLiteral("☎  ") + q(supplier_.phone));
    address_->setText(QStringLiteral("⌖  ") + q(supplier_.address));
    // takeAt() hands over the layout item but not the widget in it, which still belongs to
    // history_. Both are deleted; with the item alone gone, the old rows would stay on the screen
    // without a layout. The loop ends when takeAt() returns null on an empty layout.
    while (QLayoutItem* item = historyLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Comes after the clearing loop, so that a list that has become empty also loses its old rows.
    if (purchases_.empty()) {
        auto* none = card(QStringLiteral("noPurchases"), history_);
        auto* l = new QVBoxLayout(none);
        l->addWidget(label(QStringLiteral("No purchase history found"), {}, none, kGrey), 0, Qt::AlignHCenter);
        historyLayout_->addWidget(none);
        return;
    }
    // The rows keep the order of purchases_; nothing is sorted here.
    for (const auto& p : purchases_) {
        auto* row = card(QStringLiteral("purchaseRow"), history_);
        auto* h = new QHBoxLayout(row);
        h->addWidget(label(QStringLiteral("🛒"), {}, row, nullptr, false, 20));
        auto* mid = new QVBoxLayout;
        mid->addWidget(label(q(fmt::ddMMyyyy(p.date)), QStringLiteral("purchaseDate"), row, nullptr, true));
        mid->addWidget(label(q(supplier_rules::itemCountText(p)), QStringLiteral("purchaseItems"), row, kGrey, false, 12));
        h->addLayout(mid, 1);
        auto* right = new QVBoxLayout;
        auto* amount = label(q(supplier_rules::billAmountText(p)), QStringLiteral("purchaseAmount"), row, nullptr, true);
        amount->setAlignment(Qt::AlignRight);
        right->addWidget(amount);
        auto* method = label(q(p.paymentMethod), QStringLiteral("purchaseMethod"), row, kGrey, false, 11);
        method->setAlignment(Qt::AlignRight);
        right->addWidget(method);
        h->addLayout(right);
        historyLayout_->addWidget(row);
    }
}

void SupplierDetailScreen::editSupplier() {
    if (!ctx_.navigator) return;
    QPointer<SupplierDetailScreen> self(this);
    ctx_.navigator->push(QStringLiteral("/suppliers/form"), supplier_, [self](const std::any& r) {
        const bool* saved = std::any_cast<bool>(&r);
        // The form's answer says only that something was saved, so the new values are read from
        // the database. Anything but a bool that is true, or a screen closed meanwhile, changes
        // nothing.
        if (self && saved && *saved) self->loadData();
    });
}

void SupplierDetailScreen::deleteSupplier() {
    // A balance still owed is the owner's to write off.
    if (ctx_.session && !mayRemoveRecord("suppliers", supplier_.toJson(), ctx_.session->currentUser())) {
        showError(this, QStringLiteral("Only the owner can delete a supplier with an outstanding balance"));
        return;
    }
    QPointer<SupplierDetailScreen> self(this);
    AppDialog* dialog = askConfirmation(
        this, QStringLiteral("deleteSupplierDialog"), QStringLiteral("Delete Supplier"),
        QStringLiteral("Are you sure you want to delete this supplier? This action cannot be undone."),
        QStringLiteral("Cancel"), QStringLiteral("Delete"), [self] {
            if (!self) return;
            FirestoreService* fs = self->ctx_.firestore;
            // Taken when the user confirms and captured by value, so the work does not depend on
            // the screen staying open.
            const std::string id = self->supplier_.id;
            runAsync(
                self.data(),
                [fs, id] {
                    if (!fs) throw std::runtime_error("no database");
                    fs->deleteSupplier(id);
                    // The value carries no information of its own: getting here means that
                    // deleteSupplier() did not throw.
                    return true;
                },
                [self](bool) {
                    // The screen may have been closed while the deletion ran, hence the second
                    // check. The true tells whoever opened the screen that the record is gone.
                    if (self) self->close(std::any(true));
                },
                [self](const QString& e) {
                    if (self) showError(self, QStringLiteral("Error deleting supplier: ") + e);
                });
        });
    // The button is found by its object name once the dialog has been built; without a match it
    // keeps its usual look.
    if (auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("dialogConfirm")))
        confirm->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(kRed));
}

}  // namespace tallyvo

#include "moc_supplier_detail_screen.cpp"
