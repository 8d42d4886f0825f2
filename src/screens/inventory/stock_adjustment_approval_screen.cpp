/*
 * Lists the stock adjustments waiting for a decision and lets a permitted user approve or reject
 * each one. A load fills adjustments_, and rebuild turns that list into cards or shows the
 * nothing-pending page. Approving first reads the product's present stock, then asks for
 * confirmation with the resulting figure, and only then calls the service; rejecting goes straight
 * to a dialog for the reason. A successful decision reloads the list, while a failed one passes
 * through decided, which reloads only when the adjustment was settled elsewhere.
 */
#include "screens/inventory/stock_adjustment_approval_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/access_policy.h"
#include "core/app_context.h"
#include "screens/inventory/stock_control_rules.h"
#include "screens/inventory/stock_task_widgets.h"
#include "services/firestore_service.h"
#include "services/session.h"
#include "utils/formats.h"

namespace tallyvo {

namespace {

// These values are used as stack indexes, so they must keep the order in which the constructor
// adds the pages: busy, none, cards.
enum ApprovalPage { kBusy, kNone, kCards };

// Green for a gain, red for a loss, grey for no change: 40 corrected to 35 gives -5 and so red.
QColor differenceColour(std::int64_t d) { return QColor(d > 0 ? kGreen : d < 0 ? kRed : "#757575"); }

// Gives an empty string when there is no session or nobody is signed in, so callers need no check
// of their own.
std::string signedInName(const AppContext& ctx) {
    const auto user = ctx.session ? ctx.session->currentUser() : std::nullopt;
    return user ? user->name : std::string();
}

}  // namespace

// Adds the three pages in the order of ApprovalPage and starts the load last, because loading
// switches the stack and fills the list at its end.
StockAdjustmentApprovalScreen::StockAdjustmentApprovalScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Stock Adjustment Approvals"), parent) {
    setObjectName(QStringLiteral("stockAdjustmentApprovalScreen"));
    appBar()->addRefreshAction(QStringLiteral("refreshButton"), [this] { loadPendingAdjustments(); });
    stack_ = new QStackedWidget(body());
    stack_->addWidget(makeBusyPage(stack_));
    auto* none = new QWidget(stack_);
    auto* noneColumn = new QVBoxLayout(none);
    noneColumn->addStretch(1);
    auto* tick = new QLabel(QStringLiteral("✓"), none);
    tick->setStyleSheet(QStringLiteral("color: %1; font-size: 56px;").arg(QLatin1String(kGreen)));
    noneColumn->addWidget(tick, 0, Qt::AlignHCenter);
    auto* noneText = new QLabel(QStringLiteral("No pending adjustments"), none);
    noneText->setObjectName(QStringLiteral("noPendingAdjustments"));
    noneText->setStyleSheet(QStringLiteral("font-size: 17px;"));
    noneColumn->addWidget(noneText, 0, Qt::AlignHCenter);
    auto* noneHint = new QLabel(QStringLiteral("All stock adjustments have been reviewed"), none);
    noneHint->setStyleSheet(QStringLiteral("color: #757575;"));
    noneColumn->addWidget(noneHint, 0, Qt::AlignHCenter);
    noneColumn->addStretch(1);
    stack_->addWidget(none);
    // The list gets no empty text of its own, since an empty result is shown by the separate page
    // added just before.
    list_ = new CardList({}, stack_);
    list_->setObjectName(QStringLiteral("adjustmentList"));
    list_->scrollArea()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stack_->addWidget(list_);
    bodyLayout()->addWidget(stack_, 1);
    loadPendingAdjustments();
}

// Runs at start, on refresh and after a decision. Both outcomes leave the busy page through
// rebuild and emit loadFinished, so the signal tells that loading ended, not that it worked.
void StockAdjustmentApprovalScreen::loadPendingAdjustments() {
    stack_->setCurrentIndex(kBusy);
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs] {
            // Throwing is how this work reports a failure; the text arrives in the error handler
            // below.
            if (!fs) throw std::runtime_error("the database is not available");
            return fs->getPendingStockAdjustments();
        },
        [this](std::vector<StockAdjustmentModel> list) {
            // The new list replaces the old one whole, so adjustments that are no longer pending
            // lose their cards.
            adjustments_ = std::move(list);
            rebuild();
            emit loadFinished();
        },
        [this](const QString& e) {
            // adjustments_ has not been touched at this point, so the cards from the last good
            // load come back in place of the busy page.
            rebuild();
            showError(this, QStringLiteral("Error loading adjustments: ") + e);
            emit loadFinished();
        },
        AsyncOptions{.busy = false});
}

// Draws purely from adjustments_ and reads nothing, so it can be called again at any time on the
// same list.
void StockAdjustmentApprovalScreen::rebuild() {
    list_->clear(adjustments_.empty());
    for (const auto& a : adjustments_) list_->add(buildCard(a));
    stack_->setCurrentIndex(adjustments_.empty() ? kNone : kCards);
}

// Builds one card, parented to the list's host: the figures, who made the adjustment and why, and
// the decision buttons if the user may use them.
QWidget* StockAdjustmentApprovalScreen::buildCard(const StockAdjustmentModel& a) {
    auto* card = new QFrame(list_->host());
    card->setObjectName(QStringLiteral("adjustmentCard"));
    card->setProperty("card", true);
    card->setProperty("adjustmentId", q(a.id));
    auto* column = new QVBoxLayout(card);

    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(QStringLiteral("▦"), card);
    icon->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(QLatin1String(kBlue)));
    top->addWidget(icon);
    auto* name = new QLabel(q(a.productName), card);
    name->setObjectName(QStringLiteral("adjustmentProduct"));
    name->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    name->setWordWrap(true);
    top->addWidget(name, 1);
    top->addWidget(pillLabel(QStringLiteral("PENDING"), QColor(kOrange), card));
    column->addLayout(top);

    // The difference is derived from the two recorded figures, the same way as in confirmApproval;
    // the two must agree or card and dialog would show different corrections.
    const std::int64_t diff = a.newStock - a.oldStock;
    auto* figures = new QHBoxLayout;
    // Adds one captioned figure to the row. It captures local variables by reference, so it must
    // not be kept beyond this method.
    auto figure = [&](const QString& label, const QString& objectName, const QString& value, const QColor& colour) {
        auto* box = new QVBoxLayout;
        auto* l = new QLabel(label, card);
        l->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
        auto* v = new QLabel(value, card);
        v->setObjectName(objectName);
        v->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: bold;").arg(colour.name()));
        box->addWidget(l, 0, Qt::AlignHCenter);
        box->addWidget(v, 0, Qt::AlignHCenter);
        figures->addLayout(box, 1);
    };
    figure(QStringLiteral("Old"), QStringLiteral("adjustmentOld"), QString::number(a.oldStock), QColor("#424242"));
    auto* arrow = new QLabel(QStringLiteral("→"), card);
    arrow->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 20px;"));
    figures->addWidget(arrow);
    figure(QStringLiteral("New"), QStringLiteral("adjustmentNew"), QString::number(a.newStock), QColor("#424242"));
    figure(QStringLiteral("Diff"), QStringLiteral("adjustmentDiff"), q(stock_rules::differenceText(diff)),
           differenceColour(diff));
    column->addLayout(figures);

    auto* byRow = new QHBoxLayout;
    auto* by = new QLabel(QStringLiteral("☺ By: ") + q(a.adjustedBy), card);
    by->setObjectName(QStringLiteral("adjustedBy"));
    by->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
    byRow->addWidget(by);
    byRow->addStretch(1);
    byRow->addWidget(createdAtLabel(a.updatedAt, card));
    column->addLayout(byRow);

    auto* reasonRow = new QHBoxLayout;
    reasonRow->addWidget(stockTypeTag(a.type, card));
    auto* reason = new QLabel(QStringLiteral("Reason: ") + q(a.reason), card);
    reason->setObjectName(QStringLiteral("adjustmentReason"));
    reason->setWordWrap(true);
    reasonRow->addWidget(reason, 1);
    column->addLayout(reasonRow);

    // Without the permission the card is built without buttons and serves for reading only. The
    // check is made while building, so a change of user shows up at the next rebuild.
    if (mayPerform(action::decideStockAdjustments, ctx_.session ? ctx_.session->currentUser() : std::nullopt)) {
        column->addWidget(cardDivider(card));
        auto* buttons = new QHBoxLayout;
        auto* reject = new QPushButton(QStringLiteral("✕  Reject"), card);
        reject->setObjectName(QStringLiteral("rejectButton"));
        // The single arg call fills both places marked %1, so text and border get the same red.
        reject->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1; "
                                             "border-radius: 4px; min-height: 36px; }")
                                  .arg(QLatin1String(kRed)));
        auto* approve = new QPushButton(QStringLiteral("✓  Approve"), card);
        approve->setObjectName(QStringLiteral("approveButton"));
        approve->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 4px; "
                                              "min-height: 36px; }")
                                   .arg(QLatin1String(kGreen)));
        // Both handlers hold their own copy of the adjustment, because a reload replaces
        // adjustments_ while a dialog may still be open.
        connect(reject, &QPushButton::clicked, this, [this, a] { rejectAdjustment(a); });
        connect(approve, &QPushButton::clicked, this, [this, a] { approveAdjustment(a); });
        buttons->addWidget(reject, 1);
        buttons->addWidget(approve, 1);
        column->addLayout(buttons);
    }
    return card;
}

// First step of an approval, which changes nothing yet: it fetches the product as it stands now,
// because its stock may have moved since the adjustment was recorded.
void StockAdjustmentApprovalScreen::approveAdjustment(const StockAdjustmentModel& a) {
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs, a] {
            if (!fs) throw std::runtime_error("the database is not available");
            const auto product = fs->getProductById(a.productId);
            // A product that no longer exists stops the approval here, before a dialog opens.
            if (!product) throw std::runtime_error("Product not found!");
            // Only the exact type "van" selects the van stock; any other value is read as godown
            // stock.
            return a.type == "van" ? product->vanStock : product->godownStock;
        },
        [this, a](std::int64_t stockNow) { confirmApproval(a, stockNow); },
        [this](const QString& e) { showError(this, QStringLiteral("Error: ") + e); });
}

// Second step: shows the recorded figures beside the present ones and writes only once confirmed.
// An adjustment from 50 to 45 has a difference of -5, so with 48 in stock now the dialog announces
// 43, not 45.
void StockAdjustmentApprovalScreen::confirmApproval(const StockAdjustmentModel& a, std::int64_t stockNow) {
    const std::int64_t diff = a.newStock - a.oldStock;
    auto* dialog = new AppDialog(this, QStringLiteral("approveDialog"), QStringLiteral("Approve Adjustment"));
    // Returns the label so that a caller can style it further, as the closing bold line does; the
    // object name is set only when one is given.
    auto line = [&](const QString& text, const QString& name = {}) {
        auto* l = new QLabel(text, dialog);
        if (!name.isEmpty()) l->setObjectName(name);
        l->setWordWrap(true);
        dialog->contentLayout()->addWidget(l);
        return l;
    };
    line(QStringLiteral("Product: ") + q(a.productName));
    line(QStringLiteral("Type: ") + q(stock_rules::upper(a.type)));
    line(QStringLiteral("Old Stock: %1").arg(a.oldStock));
    line(QStringLiteral("New Stock: %1").arg(a.newStock));
    line(QStringLiteral("Difference: ") + q(stock_rules::differenceText(diff)));
    // The correction is applied to the stock as it stands, so show both.
    line(QStringLiteral("Stock now: %1").arg(stockNow), QStringLiteral("approveStockNow"));
    // This figure is a preview from the earlier read. The service is handed the adjustment and the
    // user's name, not this number.
    line(QStringLiteral("After approval: %1").arg(stockNow + diff), QStringLiteral("approveStockAfter"));
    dialog->contentLayout()->addSpacing(8);
    line(QStringLiteral("Reason: ") + q(a.reason));
    auto* rule = new QFrame(dialog);
    rule->setFrameShape(QFrame::HLine);
    dialog->contentLayout()->addWidget(rule);
    line(QStringLiteral("This will update the actual stock levels."))->setStyleSheet(QStringLiteral("font-weight: bold;"));
    connect(dialog->addButton(QStringLiteral("dialogCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    QPushButton* ok = dialog->addButton(QStringLiteral("dialogConfirm"), QStringLiteral("Approve"));
    ok->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }").arg(QLatin1String(kGreen)));
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // The signed-in name is read while the work is being set up, not inside it, so the session is
    // not touched by the async part.
    dialog->openWith([this, a] {
        FirestoreService* fs = ctx_.firestore;
        runAsync(
            this, [fs, a, by = signedInName(ctx_)] { fs->approveStockAdjustment(a, by); },
            [this] {
                showSuccess(this, QStringLiteral("Adjustment approved and stock updated"));
                // Fetches the pending list again instead of removing one card, which also picks up
                // decisions made by others meanwhile.
                loadPendingAdjustments();
            },
            [this](const QString& e) { decided(e); });
    });
}

// Needs no stock lookup, unlike an approval, since the dialog shows no stock figures and a
// rejection sends none.
void StockAdjustmentApprovalScreen::rejectAdjustment(const StockAdjustmentModel& a) {
    auto* dialog = new AppDialog(this, QStringLiteral("rejectDialog"), QStringLiteral("Reject Adjustment"));
    auto* product = new QLabel(QStringLiteral("Product: ") + q(a.productName), dialog);
    dialog->contentLayout()->addWidget(product);
    dialog->contentLayout()->addWidget(new QLabel(QStringLiteral("Rejection Reason"), dialog));
    auto* reason = new QPlainTextEdit(dialog);
    reason->setObjectName(QStringLiteral("rejectionReasonField"));
    reason->setPlaceholderText(QStringLiteral("Why is this adjustment being rejected?"));
    // Tab moves on to the buttons instead of putting a tab character into the reason.
    reason->setTabChangesFocus(true);
    // Room for two lines of text plus 20 pixels for frame and margins: a line spacing of 17 gives
    // 54.
    reason->setFixedHeight(reason->fontMetrics().lineSpacing() * 2 + 20);
    dialog->contentLayout()->addWidget(reason);
    connect(dialog->addButton(QStringLiteral("dialogCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    QPushButton* ok = dialog->addButton(QStringLiteral("dialogConfirm"), QStringLiteral("Reject"));
    ok->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }").arg(QLatin1String(kRed)));
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->openWith([this, a, reason] {
        // The field belongs to the dialog, so its text is copied out here and the async work
        // carries only the string.
        std::string why = reason->toPlainText().trimmed().toStdString();
        // Trimming comes first, so a reason of blanks alone also gets the standard text and the
        // service is not handed an empty one.
        if (why.empty()) why = "No reason provided";
        FirestoreService* fs = ctx_.firestore;
        // Only the id, the name and the reason are passed on, where an approval passes the whole
        // adjustment.
        runAsync(
            this, [fs, id = a.id, by = signedInName(ctx_), why] { fs->rejectStockAdjustment(id, by, why); },
            [this] {
                SnackBar::show(this, QStringLiteral("Adjustment rejected"), SnackKind::Warning);
                loadPendingAdjustments();
            },
            [this](const QString& e) { decided(e); });
    });
}

// Shared end of a failed approval or rejection. The error is shown in each case, but the list is
// reloaded only if its text tells of a decision made elsewhere; after other failures the card
// stays, so the user can try again. The choice rests on the wording of the message, so changing
// the service's error texts affects it.
void StockAdjustmentApprovalScreen::decided(const QString& error) {
    showError(this, QStringLiteral("Error: ") + error);
    // Decided or removed elsewhere: its card has no business here any more.
    if (stock_rules::decidedElsewhere(error.toStdString())) loadPendingAdjustments();
}

}  // namespace tallyvo

#include "moc_stock_adjustment_approval_screen.cpp"
