/*
 * Shows the suppliers as a list of cards that a search by name narrows. loadSuppliers reads them
 * in the background into all_ and shown_, filterSuppliers works out shown_ again from all_, and
 * render rebuilds the cards from shown_, so a change to these or to loading_ is followed by
 * render. The detail page and the add form open through the navigator, and their closing callbacks
 * lead back to loadSuppliers.
 */
#include "screens/suppliers/supplier_list_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "screens/customers/customer_ui.h"
#include "services/firestore_service.h"
#include "utils/supplier_rules.h"

namespace tallyvo {

using namespace customer_ui;

SupplierListScreen::SupplierListScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Suppliers"), parent) {
    setObjectName(QStringLiteral("supplierListScreen"));
    stack_ = new QStackedWidget(body());
    // The busy page goes in first and so has index 0, the list page index 1; render picks between
    // them by these numbers.
    stack_->addWidget(makeBusyPage(stack_));
    auto* page = new QWidget(stack_);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    search_ = new QLineEdit(page);
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setPlaceholderText(QStringLiteral("Search Supplier"));
    search_->addAction(QIcon(), QLineEdit::LeadingPosition)->setText(QStringLiteral("🔍"));
    connect(search_, &QLineEdit::textChanged, this, &SupplierListScreen::filterSuppliers);
    col->addWidget(search_);
    list_ = new CardList(QStringLiteral("No suppliers found"), page);
    col->addWidget(list_, 1);
    stack_->addWidget(page);
    bodyLayout()->addWidget(stack_, 1);

    // The button is a child of the screen itself and in no layout, so resizeEvent has to place it.
    fab_ = new QPushButton(QStringLiteral("+"), this);
    fab_->setObjectName(QStringLiteral("addSupplierFab"));
    fab_->setProperty("fab", true);
    fab_->setToolTip(QStringLiteral("Add Supplier"));
    fab_->setFixedSize(56, 56);
    connect(fab_, &QPushButton::clicked, this, &SupplierListScreen::openAddForm);
    // Comes last because render uses the stack, the list and the button, which must all exist.
    render();
    loadSuppliers();
}

// The place is worked out again at each resize: on a page of 400 by 800 the 56 pixel button lands
// at x 320, y 720.
void SupplierListScreen::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    // The button floats at the bottom right of the page.
    fab_->move(width() - fab_->width() - 24, height() - fab_->height() - 24);
    fab_->raise();
}

void SupplierListScreen::loadSuppliers() {
    loading_ = true;
    render();
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs] {
            if (!fs) throw std::runtime_error("no database");
            return fs->getSuppliers();
        },
        [this](std::vector<SupplierModel> suppliers) {
            // The search text stays in its field and narrows again when it changes.
            all_ = suppliers;
            // Moved only after the copy into all_, since a moved-from list can no longer be relied
            // on.
            shown_ = std::move(suppliers);
            loading_ = false;
            render();
            emit loaded();
        },
        [this](const QString& e) {
            // all_ and shown_ are left alone, so suppliers from an earlier read stay visible under
            // the error. loaded() is emitted here too, so a listener hears the end of a load
            // either way.
            loading_ = false;
            render();
            showError(this, QStringLiteral("Error loading suppliers: ") + e);
            emit loaded();
        },
        AsyncOptions{.busy = false});
}

void SupplierListScreen::filterSuppliers(const QString& text) {
    // Starts from all_ rather than shown_, so shortening the search text brings back suppliers
    // that a longer one had dropped.
    shown_ = supplier_rules::searchByName(all_, customer_ui::s(text));
    render();
}

void SupplierListScreen::render() {
    stack_->setCurrentIndex(loading_ ? 0 : 1);
    list_->clear(shown_.empty());
    for (const auto& sup : shown_) {
        // The row keeps its own copy of the supplier, because the next filter or reload replaces
        // shown_.
        auto* row = new TapFrame([this, sup] { openDetail(sup); }, list_->host());
        row->setObjectName(QStringLiteral("supplierRow"));
        row->setProperty("card", true);
        auto* h = new QHBoxLayout(row);
        // An empty name gives an empty text here, not an error; "ram" gives "R".
        h->addWidget(avatar(q(sup.name).left(1).toUpper(), kBlue, 40, row));
        auto* mid = new QVBoxLayout;
        mid->addWidget(label(q(sup.name), QStringLiteral("supplierName"), row, nullptr, true));
        mid->addWidget(label(q(sup.address), QStringLiteral("supplierAddress"), row, kGrey, false, 12));
        h->addLayout(mid, 1);
        auto* right = new QVBoxLayout;
        auto* balance = label(q(supplier_rules::listBalanceText(sup.outstandingBalance)),
                              QStringLiteral("supplierBalance"), row, kRed, true);
        balance->setAlignment(Qt::AlignRight);
        right->addWidget(balance);
        auto* caption = label(QStringLiteral("Balance"), {}, row, kGrey, false, 11);
        caption->setAlignment(Qt::AlignRight);
        right->addWidget(caption);
        h->addLayout(right);
        list_->add(row);
    }
    fab_->raise();
}

void SupplierListScreen::openDetail(const SupplierModel& supplier) {
    if (!ctx_.navigator) return;
    // The page may close after this screen is gone; the QPointer is then null and the callback
    // does nothing.
    QPointer<SupplierListScreen> self(this);
    ctx_.navigator->push(QStringLiteral("/suppliers/detail"), supplier, [self](const std::any&) {
        if (self) self->loadSuppliers();
    });
}

void SupplierListScreen::openAddForm() {
    if (!ctx_.navigator) return;
    QPointer<SupplierListScreen> self(this);
    ctx_.navigator->push(QStringLiteral("/suppliers/form"), {}, [self](const std::any& r) {
        // The pointer form of any_cast gives null for an empty result or another type instead of
        // throwing, so leaving the form without a save causes no reload.
        const bool* saved = std::any_cast<bool>(&r);
        if (self && saved && *saved) self->loadSuppliers();
    });
}

}  // namespace tallyvo

#include "moc_supplier_list_screen.cpp"
