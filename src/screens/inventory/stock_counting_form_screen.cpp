/*
 * Collects the counts for one counting task and submits them together. The products of the task's
 * categories are loaded first; showProducts then builds a card with an input for each, or turns to
 * a page saying there are none. Submitting checks the inputs as a set, asks for confirmation and
 * hands the entries to the database service. products_ and counts_ run in parallel: the input at
 * an index belongs to the product at that index, so the two must change together.
 */
#include "screens/inventory/stock_counting_form_screen.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/form_completion.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "screens/inventory/stock_control_rules.h"
#include "services/firestore_service.h"
#include "services/session.h"

namespace tallyvo {

namespace {
// The values are positions in stack_, so they must follow the order in which the constructor adds
// the pages.
enum FormPage { kLoading, kNoProducts, kCounting };
}

// The title reads the categories before task is moved from, because the base class is initialised
// ahead of the members.
StockCountingFormScreen::StockCountingFormScreen(AppContext& ctx, StockCountingTaskModel task, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Count: ") + q(stock_rules::joinedCategories(task.categories)), parent),
      task_(std::move(task)) {
    setObjectName(QStringLiteral("stockCountingFormScreen"));
    UnsavedInput::watch(this);
    stack_ = new QStackedWidget(body());
    stack_->addWidget(makeBusyPage(stack_));
    auto* none = new QLabel(QStringLiteral("▦\nNo products in this category"), stack_);
    none->setObjectName(QStringLiteral("noProducts"));
    none->setAlignment(Qt::AlignCenter);
    none->setStyleSheet(QStringLiteral("color: #757575; font-size: 15px;"));
    stack_->addWidget(none);

    auto* content = new QWidget(stack_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    banner_ = new QLabel(content);
    banner_->setObjectName(QStringLiteral("countBanner"));
    banner_->setWordWrap(true);
    banner_->setStyleSheet(QStringLiteral("QLabel { background: #E3F2FD; color: #0D47A1; border-radius: 6px; "
                                          "padding: 10px; }"));
    column->addWidget(banner_);
    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("countScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    rows_ = new QWidget(scroll);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(rows_);
    column->addWidget(scroll, 1);
    submit_ = new QPushButton(QStringLiteral("✓  Submit All Counts"), content);
    submit_->setObjectName(QStringLiteral("submitCountsButton"));
    submit_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; min-height: 44px; "
                                          "font-weight: bold; border-radius: 6px; } QPushButton:disabled { "
                                          "background: #A5D6A7; }")
                               .arg(QLatin1String(kGreen)));
    connect(submit_, &QPushButton::clicked, this, &StockCountingFormScreen::submitCounting);
    column->addWidget(submit_);
    stack_->addWidget(content);
    bodyLayout()->addWidget(stack_, 1);
    // Comes last because the load switches pages and later fills the banner and the rows, all of
    // which must exist by then.
    loadProducts();
}

void StockCountingFormScreen::loadProducts() {
    stack_->setCurrentIndex(kLoading);
    FirestoreService* fs = ctx_.firestore;
    // The work takes a copy of the categories rather than reading task_ through the screen, and it
    // narrows the products to the task before they come back.
    runAsync(
        this,
        [fs, categories = task_.categories] {
            // Without a database the list is empty, which ends on the page for no products and
            // raises no error.
            if (!fs) return std::vector<ProductModel>{};
            return stock_rules::productsToCount(fs->getProducts(), categories);
        },
        [this](std::vector<ProductModel> products) { showProducts(std::move(products)); },
        [this](const QString& e) {
            // A failed load also goes through showProducts, so the busy page is left and
            // loadFinished is emitted either way. The message follows once the page has changed.
            showProducts({});
            showError(this, QStringLiteral("Error loading products: ") + e);
        },
        AsyncOptions{.busy = false});
}

void StockCountingFormScreen::showProducts(std::vector<ProductModel> products) {
    products_ = std::move(products);
    // The old pointers must go before new inputs are added, or the positions would no longer match
    // products_.
    counts_.clear();
    banner_->setText(QStringLiteral("ⓘ  ") +
                     q(stock_rules::countBanner(products_.size(), task_.categories, task_.stockType)));
    // Repainting is held back while the cards are added, so a long list is not redrawn for each
    // one. It has to be switched on again below, or the rows would stay unpainted.
    rows_->setUpdatesEnabled(false);
    for (const auto& p : products_) {
        auto* card = new QFrame(rows_);
        card->setObjectName(QStringLiteral("countCard"));
        card->setProperty("card", true);
        auto* grid = new QGridLayout(card);
        auto* name = new QLabel(withNepali(p.name, p.nameNepali), card);
        name->setObjectName(QStringLiteral("countProductName"));
        name->setWordWrap(true);
        name->setStyleSheet(QStringLiteral("font-weight: bold;"));
        // The card gives the unit but no stock figure, so the person counting is not led by what
        // the system expects.
        auto* unit = new QLabel(QStringLiteral("Unit: ") + q(p.unit), card);
        unit->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
        auto* field = new QLineEdit(card);
        field->setObjectName(QStringLiteral("countField"));
        field->setProperty("productId", q(p.id));
        field->setPlaceholderText(QStringLiteral("Count"));
        field->setAlignment(Qt::AlignCenter);
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setFixedWidth(110);
        field->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
        grid->addWidget(name, 0, 0);
        grid->addWidget(unit, 1, 0);
        // Spans both rows, so the input stands centred beside the name and the unit.
        grid->addWidget(field, 0, 1, 2, 1, Qt::AlignVCenter);
        grid->setColumnStretch(0, 1);
        rowsLayout_->addWidget(card);
        // Added in the same pass as the card, which gives the input the index of its product.
        counts_.push_back(field);
    }
    // Takes up the spare height, so a few cards stay at the top instead of spreading out.
    rowsLayout_->addStretch(1);
    rows_->setUpdatesEnabled(true);
    stack_->setCurrentIndex(products_.empty() ? kNoProducts : kCounting);
    emit loadFinished();
}

// Only the button is blocked. The inputs can still be edited, but that does not alter a submission
// under way, whose entries were copied beforehand.
void StockCountingFormScreen::setSubmitting(bool on) {
    submit_->setEnabled(!on);
    submit_->setText(on ? QStringLiteral("Submitting...") : QStringLiteral("✓  Submit All Counts"));
}

void StockCountingFormScreen::submitCounting() {
    std::vector<std::string> typed;
    typed.reserve(counts_.size());
    // Read in the order of counts_, which is the order checkCounts expects: the text at index 3 is
    // judged as the count of products_[3].
    for (QLineEdit* f : counts_) typed.push_back(f->text().toStdString());
    const stock_rules::CountCheck check = stock_rules::checkCounts(products_, typed);
    // One bad count holds back the whole submission, before any dialog opens. The inputs keep what
    // was typed, so only the named one needs correcting.
    if (!check.error.empty()) {
        showWarning(this, q(check.error));
        return;
    }
    auto* dialog = new AppDialog(this, QStringLiteral("submitCountDialog"), QStringLiteral("Submit Stock Count"));
    auto* message = new QLabel(QStringLiteral("You are submitting counts for %1 products.").arg(products_.size()), dialog);
    message->setObjectName(QStringLiteral("dialogMessage"));
    dialog->contentLayout()->addWidget(message);
    auto* note = new QLabel(QStringLiteral("Stock adjustments will be automatically created for any discrepancies "
                                           "and sent for admin approval."),
                            dialog);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #757575;"));
    dialog->contentLayout()->addWidget(note);
    connect(dialog->addButton(QStringLiteral("dialogCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    QPushButton* confirm = dialog->addButton(QStringLiteral("dialogConfirm"), QStringLiteral("Submit"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }").arg(QLatin1String(kGreen)));
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // The callback owns a copy of the checked entries, since check is gone once this method
    // returns. What is sent is therefore what was checked.
    dialog->openWith([this, entries = check.entries] {
        setSubmitting(true);
        FirestoreService* fs = ctx_.firestore;
        const auto user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
        // The name is looked up on confirmation, not when the screen opens. With no session or no
        // user the count is filed under this general name.
        const std::string by = user ? user->name : "Storekeeper";
        runAsync(
            this,
            [fs, task = task_, entries, by] {
                // Throws here, unlike the load, because returning quietly would tell the user that
                // counts had been submitted when nothing was stored.
                if (!fs) throw std::runtime_error("the database is not available");
                fs->submitStockCounting(task, entries, by);
            },
            [this] {
                // The button stays disabled after a success, so the same counts cannot be sent a
                // second time while the form finishes.
                showSuccess(this, QStringLiteral("Stock counting submitted successfully!"));
                finishForm(ctx_, this, true);
            },
            [this](const QString& e) {
                // Gives the button back with all counts still in their inputs, so a retry needs no
                // new typing.
                setSubmitting(false);
                showError(this, QStringLiteral("Error: ") + e);
            });
    });
}

}  // namespace tallyvo

#include "moc_stock_counting_form_screen.cpp"
