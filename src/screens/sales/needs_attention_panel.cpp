#include "screens/sales/needs_attention_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <any>
#include <stdexcept>

#include "components/async_call.h"
#include "components/dialogs.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "l10n/language_provider.h"
#include "models/order_model.h"
#include "services/firestore_service.h"
#include "services/local_storage_service.h"
#include "services/refused_records.h"
#include "services/sync_service.h"
#include "screens/sales/sales_pages.h"

namespace tallyvo {

namespace {

bool nepali(const AppContext& ctx) { return ctx.language != nullptr && ctx.language->isNepali(); }

// The refused sale as an order of the same customer and lines: the sales
// entry then checks and posts it as a new sale, with a new number.
OrderModel prefillOf(const SalesModel& sale) {
    OrderModel o;
    o.id = sale.id;
    o.customerId = sale.customerId;
    o.customerName = sale.customerName;
    o.notes = sale.notes;
    for (const auto& l : sale.lineItems) {
        OrderLineItem ol;
        ol.productId = l.productId;
        ol.productName = l.productName;
        ol.productNameNepali = l.productNameNepali;
        ol.quantity = l.quantity;
        ol.unitPrice = l.unitPrice;
        ol.sellingUnit = l.sellingUnit;
        ol.conversionFactor = l.conversionFactor;
        ol.baseQuantity = l.baseQuantity;
        o.lineItems.push_back(ol);
    }
    return o;
}

}  // namespace

NeedsAttentionPanel::NeedsAttentionPanel(AppContext& ctx, QWidget* parent) : QFrame(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("needsAttention"));
    setStyleSheet(QStringLiteral("#needsAttention { background: #FFF4E5; border: 1px solid #F57C00; border-radius: 8px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("needsAttentionTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px; color: #B34700;"));
    column->addWidget(title);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(8);
    column->addLayout(rows_);
    if (ctx_.sync)
        connect(ctx_.sync, &SyncService::changed, this, &NeedsAttentionPanel::reloadSoon, Qt::QueuedConnection);
    if (ctx_.language) connect(ctx_.language, &LanguageProvider::localeChanged, this, [this] { reload(); });
    reload();
    if (ctx_.firestore && ctx_.localStorage) {
        QPointer<NeedsAttentionPanel> self(this);
        try {
            watch_ = refusals::watch(*ctx_.firestore, *ctx_.localStorage, [self] {
                QMetaObject::invokeMethod(
                    self.data(),
                    [self] {
                        if (self) self->reloadSoon();
                    },
                    Qt::QueuedConnection);
            });
        } catch (const std::exception&) {
            // Offline: the synchroniser's changes keep the list meanwhile.
        }
    }
}

NeedsAttentionPanel::~NeedsAttentionPanel() { watch_.remove(); }

void NeedsAttentionPanel::reloadSoon() {
    if (reloadQueued_) return;
    reloadQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            reloadQueued_ = false;
            reload();
        },
        Qt::QueuedConnection);
}

void NeedsAttentionPanel::reload() {
    std::vector<RefusedRecord> list;
    if (ctx_.firestore && ctx_.localStorage) list = refusals::shown(*ctx_.firestore, *ctx_.localStorage);
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    count_ = static_cast<int>(list.size());
    const bool ne = nepali(ctx_);
    if (auto* title = findChild<QLabel*>(QStringLiteral("needsAttentionTitle")))
        title->setText((ne ? QStringLiteral("⚠ ध्यान दिनुपर्ने (%1)") : QStringLiteral("⚠ Needs Attention (%1)")).arg(count_));
    const std::optional<UserModel> user = ctx_.firestore ? ctx_.firestore->session().currentUser() : std::nullopt;
    const bool office = user && user->role != UserRole::salesman;
    for (const auto& r : list) rows_->addWidget(row(r, office));
    setVisible(count_ > 0);
}

QWidget* NeedsAttentionPanel::row(const RefusedRecord& r, bool office) {
    const bool ne = nepali(ctx_);
    auto* box = new QFrame(this);
    box->setObjectName(q("refused_" + r.id));
    box->setStyleSheet(QStringLiteral("QFrame { background: white; border-radius: 6px; }"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);

    const QString kind = r.isSale() ? (ne ? QStringLiteral("बिक्री") : QStringLiteral("Sale"))
                                    : (ne ? QStringLiteral("रसिद") : QStringLiteral("Receipt"));
    QString head = r.isSale() ? kind + QStringLiteral(" ") + q(r.label) : kind;
    head += QStringLiteral(" · ") + q(r.customerName) + QStringLiteral(" · ") + money(r.amount);
    auto* what = new QLabel(head, box);
    what->setObjectName(QStringLiteral("refusedWhat"));
    what->setWordWrap(true);
    what->setStyleSheet(QStringLiteral("font-weight: 600; color: #212121;"));
    column->addWidget(what);
    if (office && !r.salesmanName.empty()) {
        auto* who = new QLabel((ne ? QStringLiteral("बिक्रेता: ") : QStringLiteral("Salesman: ")) + q(r.salesmanName), box);
        who->setStyleSheet(QStringLiteral("color: #616161;"));
        column->addWidget(who);
    }
    auto* why = new QLabel((ne ? QStringLiteral("अस्वीकृत: ") : QStringLiteral("Refused: ")) + q(r.reason), box);
    why->setObjectName(QStringLiteral("refusedReason"));
    why->setWordWrap(true);
    why->setStyleSheet(QStringLiteral("color: #C62828;"));
    column->addWidget(why);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    if (r.isSale()) {
        auto* edit = new QPushButton(ne ? QStringLiteral("सच्याएर पठाउनुहोस्") : QStringLiteral("Edit"), box);
        edit->setObjectName(QStringLiteral("editRefused"));
        connect(edit, &QPushButton::clicked, this, [this, r] { this->edit(r); });
        actions->addWidget(edit);
    }
    auto* dropButton = new QPushButton(ne ? QStringLiteral("हटाउनुहोस्") : QStringLiteral("Drop"), box);
    dropButton->setObjectName(QStringLiteral("dropRefused"));
    connect(dropButton, &QPushButton::clicked, this, [this, r] { confirmDrop(r); });
    actions->addWidget(dropButton);
    column->addLayout(actions);
    return box;
}

void NeedsAttentionPanel::edit(const RefusedRecord& r) {
    const std::optional<SalesModel> sale = refusals::saleOf(r);
    if (!sale || ctx_.navigator == nullptr) return;
    ctx_.navigator->pushPage(makeSalesEntryScreen(ctx_, std::nullopt, prefillOf(*sale)), true,
                             [this, id = r.id](const std::any& result) {
                                 // Posted again as a new sale: the refused one is resolved.
                                 if (const bool* saved = std::any_cast<bool>(&result); saved && *saved) drop(id);
                             });
}

// Dropping gives the record up for every device: asked first.
void NeedsAttentionPanel::confirmDrop(const RefusedRecord& r) {
    const bool ne = nepali(ctx_);
    const QString what = r.isSale() ? (ne ? QStringLiteral("बिक्री ") : QStringLiteral("sale ")) + q(r.label)
                                    : (ne ? QStringLiteral("रसिद") : QStringLiteral("receipt"));
    const QString message =
        ne ? QStringLiteral("%1 (%2, %3) सबैका लागि हटाउने? यो पोस्ट हुने छैन।").arg(what, q(r.customerName), money(r.amount))
           : QStringLiteral("Drop the refused %1 (%2, %3) for everyone? It will not be posted.")
                 .arg(what, q(r.customerName), money(r.amount));
    askConfirmation(this, QStringLiteral("dropRefusedDialog"),
                    ne ? QStringLiteral("हटाउने?") : QStringLiteral("Drop Refused Record"), message,
                    ne ? QStringLiteral("रद्द गर्नुहोस्") : QStringLiteral("Cancel"),
                    ne ? QStringLiteral("हटाउनुहोस्") : QStringLiteral("Drop"), [this, id = r.id] { drop(id); });
}

void NeedsAttentionPanel::drop(const std::string& id) {
    FirestoreService* fs = ctx_.firestore;
    LocalStorageService* local = ctx_.localStorage;
    runAsync(
        this,
        [fs, local, id] {
            if (fs == nullptr || local == nullptr) throw std::runtime_error("the database is not available");
            refusals::drop(*fs, *local, id);
        },
        [this] {
            reload();
            emit resolved();
        },
        [this](const QString& e) { showError(this, QStringLiteral("Error: ") + e); });
}

}  // namespace tallyvo
