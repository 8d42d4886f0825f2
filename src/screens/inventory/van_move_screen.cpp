/*
 * Moves products between the godown and a salesman's van; one screen serves both directions, and
 * isReturn() picks the texts, checks and service call. loadData fetches salesmen and products, and
 * on a return page choosing a salesman also reads what his van holds. The product dialog gives
 * back a product and quantity that passed its check, which become a line, and submit sends the
 * lines to the van service. Background steps work on copies, so the members are changed on the UI
 * thread alone. transactionId_ ties repeated tries of one unchanged move together and is cleared
 * when the salesman, lines or notes change.
 */
#include "screens/inventory/van_move_screen.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/form_keys.h"
#include "components/pick_list.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/first_field.h"
#include "screens/inventory/godown_rules.h"
#include "services/commission_service.h"
#include "services/firestore_service.h"
#include "services/product_service.h"
#include "services/session.h"
#include "services/van_service.h"
#include "utils/messages.h"

namespace tallyvo {

namespace {

namespace gr = godown_rules;

// The list, the chosen product, the holding and the lines all take their title from here, so a
// product reads the same throughout.
QString vanLineTitle(const std::string& name, const std::string& nepali) { return q(gr::lineTitle(name, nepali)); }

// The product-and-quantity dialog of both pages: a search list until a
// product is chosen, then the product, its available figure and the
// quantity. `check` gives the refusal of a quantity; `accepted` takes a
// product and quantity that passed.
class VanProductDialog : public AppDialog {
public:
    using Check = std::function<std::optional<std::string>(const ProductModel&, std::int64_t)>;
    using Figure = std::function<std::int64_t(const ProductModel&)>;

    // The dialog knows nothing of the rules for loading and returning: figure and check bring them
    // in, and isReturn only picks the wording. The offered products are its own copy, so changes
    // on the page do not reach an open dialog.
    VanProductDialog(QWidget* parent, bool isReturn, std::vector<ProductModel> offered, Figure figure, Check check,
                     std::function<void(const ProductModel&, std::int64_t)> accepted)
        : AppDialog(parent, QStringLiteral("vanProductDialog"),
                    isReturn ? QStringLiteral("Return Stock") : QStringLiteral("Add to Van")),
          isReturn_(isReturn),
          offered_(std::move(offered)),
          figure_(std::move(figure)),
          check_(std::move(check)),
          accepted_(std::move(accepted)) {
        // Nine tenths of the window's width and eight tenths of its height, each capped at 560: a
        // window of 1000x600 gives 560x480, one 500 wide gives 450. Without a parent there is no
        // window to measure, and the size is left alone.
        if (QWidget* w = parent ? parent->window() : nullptr)
            resize(std::min(w->width() * 9 / 10, 560), std::min(w->height() * 8 / 10, 560));
        search_ = new QLineEdit(this);
        search_->setObjectName(QStringLiteral("vanProductSearch"));
        search_->setPlaceholderText(QStringLiteral("Search product..."));
        search_->setClearButtonEnabled(true);
        contentLayout()->addWidget(search_);

        // Two stacks, one inside the other. The outer one shows the search (0) or the chosen
        // product (1); the inner one shows the "No products found" text (0) or the list (1).
        // choose and refill switch by these numbers, so the order of the addWidget calls matters.
        pages_ = new QStackedWidget(this);
        auto* listPage = new QStackedWidget(pages_);
        none_ = new QLabel(QStringLiteral("No products found"), listPage);
        none_->setObjectName(QStringLiteral("vanNoProductsFound"));
        none_->setAlignment(Qt::AlignCenter);
        none_->setStyleSheet(QStringLiteral("color: #757575;"));
        list_ = new QListWidget(listPage);
        list_->setObjectName(QStringLiteral("vanProductList"));
        listPage->addWidget(none_);
        listPage->addWidget(list_);
        listPages_ = listPage;
        pages_->addWidget(listPage);

        auto* chosen = new QWidget(pages_);
        auto* c = new QVBoxLayout(chosen);
        c->setContentsMargins(0, 0, 0, 0);
        auto* chipRow = new QHBoxLayout;
        chip_ = new QLabel(chosen);
        chip_->setObjectName(QStringLiteral("vanChosenProduct"));
        chip_->setStyleSheet(QStringLiteral("background: #E3F2FD; color: #0D47A1; border-radius: 12px; padding: 4px 10px;"));
        chipRow->addWidget(chip_);
        auto* clear = new QToolButton(chosen);
        clear->setObjectName(QStringLiteral("vanClearProduct"));
        clear->setText(QStringLiteral("✕"));
        clear->setToolTip(QStringLiteral("Clear"));
        connect(clear, &QToolButton::clicked, this, [this] { choose(std::nullopt); });
        chipRow->addWidget(clear);
        chipRow->addStretch(1);
        c->addLayout(chipRow);
        available_ = new QLabel(chosen);
        available_->setObjectName(QStringLiteral("vanAvailable"));
        c->addWidget(available_);
        c->addWidget(new QLabel(QStringLiteral("Quantity"), chosen));
        quantity_ = new QLineEdit(QStringLiteral("1"), chosen);
        quantity_->setObjectName(QStringLiteral("vanQuantityField"));
        // Only a hint to input methods such as on-screen keyboards. Other characters can still be
        // typed, so the text goes through readQuantity before use.
        quantity_->setInputMethodHints(Qt::ImhDigitsOnly);
        c->addWidget(quantity_);
        c->addStretch(1);
        pages_->addWidget(chosen);
        contentLayout()->addWidget(pages_, 1);

        error_ = new QLabel(this);
        error_->setObjectName(QStringLiteral("vanQuantityError"));
        error_->setWordWrap(true);
        error_->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(kRed)));
        // Whether this label is hidden also serves as state: edits are checked again only while a
        // refusal is showing.
        error_->hide();
        contentLayout()->addWidget(error_);

        connect(addButton(QStringLiteral("vanDialogCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
                this, &QDialog::reject);
        connect(addButton(QStringLiteral("vanDialogAdd"), isReturn ? QStringLiteral("Add Return") : QStringLiteral("Add")),
                &QPushButton::clicked, this, [this] { tryAdd(); });
        connect(search_, &QLineEdit::textChanged, this, [this](const QString&) { refill(); });
        // A refusal shown is checked again at each edit and goes once the quantity reads right.
        connect(quantity_, &QLineEdit::textChanged, this, [this] {
            // Nothing is refused while the user is still typing for the first time; the label
            // appears only after a failed Add. isHidden() is asked instead of isVisible() because
            // the latter is also false when a parent is not shown. The test of selected_ is needed
            // because refusal() reads through it.
            if (error_->isHidden() || !selected_) return;
            const QString message = refusal();
            error_->setText(message);
            error_->setVisible(!message.isEmpty());
        });
        onRowPicked(
            list_,
            [this](int row) {
                // The optional parameter of choose takes a copy of the element. That matters,
                // since choose rebuilds shown_ through refill, and a plain reference into shown_
                // would then point at freed memory.
                if (row >= 0 && row < static_cast<int>(shown_.size())) choose(shown_[static_cast<std::size_t>(row)]);
            },
            search_);
        // The search is empty at this point; this first fill also sets which of the two inner
        // pages is shown.
        refill();
    }

    void start() {
        openWith({});
        search_->setFocus();
    }

private:
    // Rebuilds shown_ and the list together. Row n of the list is shown_[n], and a pick relies on
    // that, so sorting or filtering one without the other would choose the wrong product.
    void refill() {
        shown_ = gr::searchDialog(offered_, search_->text().toStdString());
        list_->clear();
        for (const auto& p : shown_) {
            const QString figure = (isReturn_ ? QStringLiteral("Van: ") : QStringLiteral("Stock: ")) +
                                   QString::number(figure_(p));
            // An item created with the list as parent adds itself at the end and belongs to it;
            // the clear() above deletes the old ones.
            auto* item = new QListWidgetItem(vanLineTitle(p.name, p.nameNepali) + QStringLiteral("    ") + figure, list_);
            item->setData(Qt::UserRole, q(p.id));
        }
        listPages_->setCurrentIndex(shown_.empty() ? 0 : 1);
    }

    // Given a product, shows it with its figure and the quantity field; given nullopt, goes back
    // to the search. The quantity typed is kept in both cases, and selected when a product is
    // chosen, so the next digit replaces it.
    void choose(const std::optional<ProductModel>& product) {
        selected_ = product;
        error_->hide();
        if (!product) {
            pages_->setCurrentIndex(0);
            return;
        }
        // The choice ends the search: its filter and visible text both go.
        {
            // Clearing the field would emit textChanged and so run refill. The signal is held
            // back, and refill is called once below, after the blocker has gone.
            const QSignalBlocker block(search_);
            search_->clear();
        }
        // Puts the unfiltered list back now, so it is ready if the user clears the choice.
        refill();
        chip_->setText(vanLineTitle(product->name, product->nameNepali));
        available_->setText((isReturn_ ? QStringLiteral("Salesman Van Stock: ") : QStringLiteral("Godown Stock: ")) +
                            QString::number(figure_(*product)) + QLatin1Char(' ') + q(product->unit));
        pages_->setCurrentIndex(1);
        quantity_->setFocus();
        quantity_->selectAll();
    }

    // Why the typed quantity of the chosen product is refused, or "".
    QString refusal() const {
        // First whether the text is a quantity at all, then whether the rule in check_ allows it
        // for this product. selected_ must be set; both callers test it before they come here.
        const auto typed = gr::readQuantity(quantity_->text().toStdString());
        if (!typed.error.empty()) return q(typed.error);
        if (const auto error = check_(*selected_, typed.value)) return q(*error);
        return {};
    }

    void tryAdd() {
        if (!selected_) return;
        const QString message = refusal();
        if (!message.isEmpty()) {
            error_->setText(message);
            error_->show();
            return;
        }
        // refusal() returns only a message, so the text is read a second time for its value.
        // Nothing can edit the field in between, so this is the value that passed.
        const std::int64_t quantity = gr::readQuantity(quantity_->text().toStdString()).value;
        // Product and callback are copied to locals before accept() closes the dialog. The call
        // after it then needs no member, whatever becomes of the dialog once it is closed.
        const ProductModel product = *selected_;
        const auto accepted = accepted_;
        accept();
        accepted(product, quantity);
    }

    bool isReturn_;
    std::vector<ProductModel> offered_;
    std::vector<ProductModel> shown_;
    // Empty while the search shows, set while the chosen product shows; the quantity may be
    // checked only when it is set.
    std::optional<ProductModel> selected_;
    Figure figure_;
    Check check_;
    std::function<void(const ProductModel&, std::int64_t)> accepted_;
    QLineEdit* search_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QStackedWidget* listPages_ = nullptr;
    QLabel* none_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* chip_ = nullptr;
    QLabel* available_ = nullptr;
    QLineEdit* quantity_ = nullptr;
    QLabel* error_ = nullptr;
};

// Carries data and error side by side, so a read that fails halfway still delivers what came
// before: if the products fail, the salesmen are there.
struct VanData {
    std::vector<UserModel> salesmen;
    std::vector<ProductModel> products;
    std::string error;
};

}  // namespace

VanMoveScreen::VanMoveScreen(AppContext& ctx, Kind kind, VanMoveHooks hooks, QWidget* parent)
    : PageScaffold(ctx, kind == Kind::return_ ? QStringLiteral("Return Stock from Van") : QStringLiteral("Load Van"),
                   parent),
      kind_(kind),
      hooks_(std::move(hooks)) {
    setObjectName(isReturn() ? QStringLiteral("vanReturnScreen") : QStringLiteral("vanLoadingScreen"));
    // The caller may bring its own position reader; when it brings none, the system's is put in,
    // so submit has one to pass on.
    if (!hooks_.position) hooks_.position = systemPositionReader();

    stack_ = new QStackedWidget(body());
    // Added first and so at index 0, with the form at index 1 further down; setBusy switches by
    // these numbers.
    stack_->addWidget(makeBusyPage(stack_));
    auto* page = new QWidget(stack_);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(8);

    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("vanMoveBody"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    column->addWidget(new QLabel(QStringLiteral("Select Salesman"), inner));
    salesmanBox_ = new QComboBox(inner);
    salesmanBox_->setObjectName(QStringLiteral("salesmanPicker"));
    salesmanBox_->setPlaceholderText(QStringLiteral("Choose a salesman"));
    // activated fires for a choice by the user, not when code fills the box or sets its index.
    // Filling the box in loadData and setting the index in chooseSalesman therefore do not call
    // the slot again.
    connect(salesmanBox_, &QComboBox::activated, this, &VanMoveScreen::chooseSalesman);
    column->addWidget(salesmanBox_);

    // These widgets exist only on a return page and stay null on a loading page, so code that
    // touches them must test isReturn() first, as drawHolding does.
    if (isReturn()) {
        holdingBusy_ = makeBusyPage(inner, QStringLiteral("Loading salesman van stock..."));
        holdingBusy_->setObjectName(QStringLiteral("holdingBusy"));
        holdingBusy_->setFixedHeight(90);
        holdingBusy_->hide();
        column->addWidget(holdingBusy_);

        holdingBox_ = new QFrame(inner);
        holdingBox_->setObjectName(QStringLiteral("holdingBox"));
        holdingBox_->setStyleSheet(QStringLiteral(
            "#holdingBox { background: #E3F2FD; border: 1px solid #90CAF9; border-radius: 8px; }"));
        auto* hb = new QVBoxLayout(holdingBox_);
        holdingTitle_ = new QLabel(holdingBox_);
        holdingTitle_->setObjectName(QStringLiteral("holdingTitle"));
        holdingTitle_->setStyleSheet(QStringLiteral("font-weight: bold; color: #0D47A1;"));
        hb->addWidget(holdingTitle_);
        holdingList_ = new QListWidget(holdingBox_);
        holdingList_->setObjectName(QStringLiteral("holdingList"));
        holdingList_->setMaximumHeight(120);
        holdingList_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; }"));
        hb->addWidget(holdingList_);
        holdingBox_->hide();
        column->addWidget(holdingBox_);

        holdingEmpty_ = new QLabel(inner);
        holdingEmpty_->setObjectName(QStringLiteral("holdingEmpty"));
        holdingEmpty_->setProperty("card", true);
        holdingEmpty_->setWordWrap(true);
        holdingEmpty_->setStyleSheet(QStringLiteral("background: #FFF3E0; border-radius: 8px; padding: 14px;"));
        holdingEmpty_->hide();
        column->addWidget(holdingEmpty_);
    }

    // The lines get a host widget of their own, so drawLines can empty and refill this layout
    // without disturbing the rest of the column.
    auto* linesHost = new QWidget(inner);
    linesColumn_ = new QVBoxLayout(linesHost);
    linesColumn_->setContentsMargins(0, 0, 0, 0);
    linesColumn_->setSpacing(6);
    column->addWidget(linesHost);
    noLines_ = new QLabel(QStringLiteral("No items added for return yet"), inner);
    noLines_->setObjectName(QStringLiteral("noLines"));
    noLines_->setAlignment(Qt::AlignCenter);
    noLines_->setStyleSheet(QStringLiteral("color: #757575; padding: 12px;"));
    noLines_->setVisible(isReturn());
    column->addWidget(noLines_);
    column->addStretch(1);
    scroll->setWidget(inner);
    pageColumn->addWidget(scroll, 1);

    // The panel lies outside the scroll area, so the buttons and the notes stay in view however
    // many lines there are.
    auto* panel = new QFrame(page);
    panel->setObjectName(QStringLiteral("vanMovePanel"));
    panel->setStyleSheet(QStringLiteral("#vanMovePanel { background: white; border-top: 1px solid #E0E0E0; }"));
    auto* p = new QVBoxLayout(panel);
    p->setContentsMargins(0, 10, 0, 0);
    addButton_ = new QPushButton(isReturn() ? QStringLiteral("+  Add Product to Return") : QStringLiteral("+  Add Product"),
                                 panel);
    addButton_->setObjectName(QStringLiteral("addVanProduct"));
    addButton_->setMinimumHeight(40);
    connect(addButton_, &QPushButton::clicked, this, &VanMoveScreen::openProductDialog);
    p->addWidget(addButton_);
    notes_ = new QLineEdit(panel);
    notes_->setObjectName(QStringLiteral("vanNotes"));
    notes_->setPlaceholderText(QStringLiteral("Notes (Optional)"));
    // textEdited comes only from the user's typing. A changed note makes a different transaction,
    // so the kept id is dropped and the next submit takes a new one.
    connect(notes_, &QLineEdit::textEdited, this, [this] { transactionId_.clear(); });
    p->addWidget(notes_);
    submitButton_ = new QPushButton(isReturn() ? QStringLiteral("Confirm Return") : QStringLiteral("Submit && Update Stock"),
                                    panel);
    submitButton_->setObjectName(QStringLiteral("submitVanMove"));
    setEnterButton(this, submitButton_);
    submitButton_->setMinimumHeight(44);
    submitButton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; }")
                                     .arg(QLatin1String(isReturn() ? kOrange : kGreen)));
    connect(submitButton_, &QPushButton::clicked, this, &VanMoveScreen::submit);
    p->addWidget(submitButton_);
    pageColumn->addWidget(panel);

    stack_->addWidget(page);
    bodyLayout()->addWidget(stack_, 1);
    // Brings the widgets into line with the empty state before any data arrives: a return page
    // starts with its add button off because nothing is on offer. On a loading page drawHolding
    // does nothing and the button stays on.
    drawHolding();
    drawLines();
    loadData();
}

// busy_ is what submit and openProductDialog test; the stack only shows it. The focus is set after
// the form is back in front.
void VanMoveScreen::setBusy(bool on) {
    busy_ = on;
    stack_->setCurrentIndex(on ? 0 : 1);
    if (!on) focusFirstField(this);
}

void VanMoveScreen::loadData() {
    setBusy(true);
    FirestoreService* fs = ctx_.firestore;
    ProductService* store = ctx_.products;
    runAsync(
        this,
        [fs, store] {
            VanData d;
            // Caught inside the work and not left to the failure branch, because an exception
            // leaving here would lose the salesmen already read.
            try {
                if (!fs || !store) throw std::runtime_error("the database is not available");
                d.salesmen = fs->getUsersByRole(UserRole::salesman);
                store->loadProducts();
                d.products = *store->products();
                // The store's error is looked at after its products are copied, so whatever list
                // it holds is still delivered along with the message.
                if (const auto error = store->error()) throw std::runtime_error(*error);
            } catch (const std::exception& e) {
                d.error = e.what();
            }
            return d;
        },
        [this](VanData d) {
            salesmen_ = std::move(d.salesmen);
            products_ = std::move(d.products);
            salesmanBox_->clear();
            // Box row n is salesmen_[n]; chooseSalesman depends on this, so the box must not be
            // sorted by itself.
            for (const auto& s : salesmen_) salesmanBox_->addItem(q(s.name));
            // Index -1 shows the placeholder, so nobody counts as chosen merely for being first in
            // the list.
            salesmanBox_->setCurrentIndex(-1);
            setBusy(false);
            if (!d.error.empty()) showError(this, QStringLiteral("Error loading data: ") + q(d.error));
            emit loadFinished();
        },
        [this](const QString& e) {
            // A std::exception from the reads travels in VanData instead, so this branch is left
            // for failures outside that try block.
            setBusy(false);
            showError(this, QStringLiteral("Error loading data: ") + e);
            emit loadFinished();
        },
        AsyncOptions{.busy = false});
}

void VanMoveScreen::chooseSalesman(int index) {
    // The list may be empty or shorter than a caller thinks; an index outside it changes nothing,
    // and the present choice stays.
    if (index < 0 || index >= static_cast<int>(salesmen_.size())) return;
    // Not assignable (its permissions hold const keys): made anew.
    salesman_.reset();
    salesman_.emplace(salesmen_[static_cast<std::size_t>(index)]);
    // Needed when the call comes from code and not from the box. Setting the index does not emit
    // activated, so this does not call itself.
    if (salesmanBox_->currentIndex() != index) salesmanBox_->setCurrentIndex(index);
    transactionId_.clear();
    // On a return page a new salesman also drops the lines, which were checked against the
    // previous man's van. On a loading page the lines are kept, as they come from the godown
    // whoever receives them.
    if (isReturn()) loadHolding(salesman_->id);
}

// Empties the old holding and lines before the read starts, so nothing of the previous salesman
// can be shown or sent while the answer is awaited. holdingLoading_ is set first because
// drawHolding reads it to show the busy strip and turn the add button off.
void VanMoveScreen::loadHolding(const std::string& salesmanId) {
    holdingLoading_ = true;
    holding_.clear();
    lines_.clear();
    drawLines();
    drawHolding();
    // Numbers each read so that a late answer can be told from the current one. If A is read as 1
    // and B as 2, A's answer finds 2 here and is dropped without touching the busy state, which
    // ends with B's answer.
    const int request = ++holdingRequest_;
    VanService* vans = ctx_.vans;
    runAsync(
        this,
        [vans, salesmanId] {
            if (!vans) throw std::runtime_error("the van service is not available");
            return vans->getVanStockForSalesman(salesmanId);
        },
        [this, request](VanStock stock) {
            if (request != holdingRequest_) return;  // another salesman was chosen meanwhile
            holding_ = std::move(stock);
            holdingLoading_ = false;
            // Called after both members are set, as it reads the holding and the loading flag
            // together.
            drawHolding();
            emit holdingLoaded();
        },
        [this, request](const QString& e) {
            if (request != holdingRequest_) return;
            holdingLoading_ = false;
            drawHolding();
            showError(this, QStringLiteral("Error loading van stock: ") + e);
            emit holdingLoaded();
        },
        AsyncOptions{.busy = false});
}

// The one source for what can be picked: the holding list, the state of the add button and the
// dialog use it, so they cannot disagree.
std::vector<ProductModel> VanMoveScreen::offered() const {
    return isReturn() ? gr::returnableProducts(products_, holding_) : gr::loadableProducts(products_);
}

void VanMoveScreen::drawHolding() {
    if (!isReturn()) return;
    holdingBusy_->setVisible(holdingLoading_);
    // Until a salesman is chosen and his van has been read, neither the list nor the "No products"
    // text shows; an empty holding_ proves nothing before that.
    const bool known = salesman_ && !holdingLoading_;
    const auto returnable = offered();
    holdingBox_->setVisible(known && !returnable.empty());
    holdingEmpty_->setVisible(known && returnable.empty());
    addButton_->setEnabled(!holdingLoading_ && !returnable.empty());
    // The texts below need his name. The visibility and the button above had to be settled first,
    // for the time before a choice as well.
    if (!salesman_) return;
    holdingTitle_->setText(q(salesman_->name) + QStringLiteral("'s Van Stock"));
    holdingEmpty_->setText(QStringLiteral("No products in ") + q(salesman_->name) + QStringLiteral("'s van to return"));
    holdingList_->clear();
    for (const auto& p : returnable) {
        const auto it = holding_.find(p.id);
        auto* item = new QListWidgetItem(holdingList_);
        // Made without a parent: setItemWidget hands it to the list, and the clear() at the next
        // drawing removes it along with its item.
        auto* row = new QWidget;
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(4, 2, 4, 2);
        auto* name = new QLabel(vanLineTitle(p.name, p.nameNepali), row);
        auto* figure = new QLabel(QString::number(it == holding_.end() ? 0 : it->second) + QLatin1Char(' ') + q(p.unit), row);
        figure->setObjectName(QStringLiteral("holdingFigure"));
        figure->setStyleSheet(QStringLiteral("font-weight: bold;"));
        r->addWidget(name, 1);
        r->addWidget(figure);
        // A list row does not take its height from the widget placed on it. Without this hint it
        // would be as high as an item without text and cut the labels off.
        item->setSizeHint(row->sizeHint());
        holdingList_->setItemWidget(item, row);
    }
}

void VanMoveScreen::drawLines() {
    while (QLayoutItem* item = linesColumn_->takeAt(0)) {
        // This can run from the click of a card's own remove button, by way of removeLine and
        // linesChanged. Deleting that button at once would destroy it while its signal is still
        // being sent, so it goes when control is back in the event loop. The layout item has no
        // such tie and is deleted directly.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const VanTransactionItem& line = lines_[i];
        auto* card = new QFrame(linesColumn_->parentWidget());
        card->setObjectName(QStringLiteral("vanLine"));
        card->setProperty("card", true);
        auto* row = new QHBoxLayout(card);
        auto* text = new QVBoxLayout;
        auto* name = new QLabel(vanLineTitle(line.productName, line.productNameNepali), card);
        name->setObjectName(QStringLiteral("vanLineName"));
        name->setStyleSheet(QStringLiteral("font-weight: bold;"));
        name->setWordWrap(true);
        text->addWidget(name);
        auto* quantity = new QLabel(QStringLiteral("Quantity: ") + QString::number(line.quantity), card);
        quantity->setObjectName(QStringLiteral("vanLineQuantity"));
        text->addWidget(quantity);
        row->addLayout(text, 1);
        auto* remove = new QToolButton(card);
        remove->setObjectName(QStringLiteral("removeVanLine"));
        remove->setText(QStringLiteral("🗑"));
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; font-size: 18px; }")
                                  .arg(QLatin1String(kRed)));
        // The index is fixed when the card is made and is right only while lines_ stays as it is.
        // Each change to lines_ must therefore be followed by drawLines, which makes the cards
        // anew.
        connect(remove, &QToolButton::clicked, this, [this, i] { removeLine(i); });
        row->addWidget(remove);
        linesColumn_->addWidget(card);
    }
    // The lines' buttons come after the add button, as they are shown.
    QWidget* last = addButton_;
    // Each card is put after the one before it, so the Tab key follows the order of the lines from
    // top to bottom.
    for (int k = 0; k < linesColumn_->count(); ++k)
        if (QWidget* card = linesColumn_->itemAt(k)->widget()) last = tabAfter(last, card);
    noLines_->setVisible(isReturn() && lines_.empty());
}

// Adding and removing a line both end here. Other lines are another transaction, so the kept id
// goes before the cards are redrawn.
void VanMoveScreen::linesChanged() {
    transactionId_.clear();
    drawLines();
}

void VanMoveScreen::openProductDialog() {
    // Repeats the conditions that turn the add button off, so a call from elsewhere cannot open a
    // dialog while data is loading or a return has nothing to offer.
    if (busy_ || (isReturn() && (holdingLoading_ || offered().empty()))) return;
    VanProductDialog::Figure figure;
    VanProductDialog::Check check;
    if (isReturn()) {
        // The holding is copied into the function, so the dialog keeps showing the figures it was
        // opened with even if holding_ is replaced.
        figure = [holding = holding_](const ProductModel& p) {
            const auto it = holding.find(p.id);
            return it == holding.end() ? std::int64_t{0} : it->second;
        };
        // What is already listed counts against his holding.
        check = [this, figure](const ProductModel& p, std::int64_t quantity) {
            // lines_ is read at the moment of the check, not when the dialog opened. With 10 in
            // the van and 6 already listed, a further 5 is judged with both figures at hand, 11
            // against 10.
            return gr::returnQuantityError(p, quantity, figure(p), gr::listedQuantity(lines_, p.id));
        };
    } else {
        figure = [](const ProductModel& p) { return p.godownStock; };
        check = [](const ProductModel& p, std::int64_t quantity) { return gr::loadQuantityError(p, quantity); };
    }
    auto* dialog = new VanProductDialog(this, isReturn(), offered(), figure, check,
                                        [this](const ProductModel& p, std::int64_t quantity) { addLine(p, quantity); });
    dialog->start();
}

void VanMoveScreen::addLine(const ProductModel& product, std::int64_t quantity) {
    gr::addLine(lines_, product, quantity);
    linesChanged();
}

void VanMoveScreen::removeLine(std::size_t index) {
    // An index past the end changes nothing and leaves transactionId_ as it is.
    if (index >= lines_.size()) return;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    linesChanged();
}

// Checks the form, gathers everything the service needs on the UI thread, then hands copies to the
// background. An early return leaves the page as it was, with only a message.
void VanMoveScreen::submit() {
    if (busy_) return;
    if (!salesman_) {
        showMessage(this, QStringLiteral("Please select a salesman"));
        return;
    }
    if (lines_.empty()) {
        showMessage(this, isReturn() ? QStringLiteral("Please add items to return")
                                     : QStringLiteral("Please add items to load"));
        return;
    }
    // An id is made only when none is kept. After a failure the lines and the id remain, so
    // pressing the button again without an edit sends the same id and the two tries can be
    // recognised as one move.
    if (transactionId_.empty()) transactionId_ = newUuid();
    // Without a session or a signed-in user the transaction is still sent, with "Unknown" as its
    // creator.
    const auto user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    const std::string createdBy = user ? user->id : "Unknown";
    const std::string note = messages::trimmed(notes_->text().toStdString());
    // A note of blanks alone is trimmed to nothing and sent as no note, not as an empty text.
    const std::optional<std::string> notes = note.empty() ? std::nullopt : std::optional<std::string>(note);
    // Set before the work starts: a second press then stops at the test of busy_, and the form is
    // hidden while its contents are being sent.
    setBusy(true);
    VanService* vans = ctx_.vans;
    const bool returning = isReturn();
    runAsync(
        this,
        [vans, returning, createdBy, items = lines_, salesman = *salesman_, notes, id = transactionId_,
         read = hooks_.position, limit = hooks_.positionLimit] {
            if (!vans) throw std::runtime_error("the van service is not available");
            std::optional<double> latitude, longitude;
            // Read in the background because it may wait for as long as the limit allows. The
            // position is optional: when none comes, both values stay empty and the transaction
            // goes ahead.
            if (const auto pos = positionWithin(read, limit, "van transaction")) {
                latitude = pos->latitude;
                longitude = pos->longitude;
            }
            if (returning)
                vans->createReturnTransaction(createdBy, items, salesman.id, salesman.name, notes, latitude,
                                              longitude, id);
            else
                vans->createLoadingTransaction(createdBy, items, salesman.id, salesman.name, notes, latitude,
                                               longitude, id);
        },
        [this, returning] {
            // busy_ is left on after a success, so the same lines cannot be sent once more before
            // the page has closed.
            showSuccess(this, returning ? QStringLiteral("Van stock returned successfully!")
                                        : QStringLiteral("Van loaded successfully!"));
            // Emitted before close(), while the page is certain to be there for its listeners.
            emit submitFinished();
            close();
        },
        [this](const QString& e) {
            // Brings the form back with salesman, lines, notes and transactionId_ untouched, ready
            // for another try.
            setBusy(false);
            showError(this, QStringLiteral("Error: ") + e);
            emit submitFinished();
        },
        AsyncOptions{.busy = false});
}

}  // namespace tallyvo

#include "moc_van_move_screen.cpp"
