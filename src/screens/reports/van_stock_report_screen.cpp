/*
 * Shows one salesman's van: what it holds, his days, and the sheet for moving goods between godown
 * and van. Choosing a salesman starts loadReportData, which reads the holding first and the newest
 * page of days second, and render() rebuilds the body from the members after each change of state.
 * A move goes from the sheet, with its product picker, to executeLoadUnload, which posts it and
 * loads the report again. The dialogs work on copies and hand their results back through
 * callbacks. Reads overlap, so reportFor_ tells whose figures report_ holds, and generation_ tells
 * whether a page of earlier days still belongs to them.
 */
#include "screens/reports/van_stock_report_screen.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>

#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/menu_parts.h"
#include "components/pick_list.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/access_policy.h"
#include "core/app_context.h"
#include "screens/reports/report_charts.h"
#include "screens/reports/salesman_range_report.h"
#include "screens/reports/reports_ui.h"
#include "services/firestore_service.h"
#include "services/product_service.h"
#include "services/session.h"
#include "services/van_service.h"

namespace tallyvo {

namespace vr = van_report;

namespace {

const QColor kVanIndigo{0x30, 0x3F, 0x9F};

// name() gives "#rrggbb" without the alpha, which is the form the HTML colour attribute in
// partsHtml needs.
QString unitColourName(int index) {
    const UnitColor c = getUnitColor(index);
    return QColor(c.red, c.green, c.blue, c.alpha).name();
}

// "25 pcs || 2 ctn + 1 pcs", each part bold in its colour.
QString partsHtml(const std::vector<StockUnitPart>& parts) {
    // The label shows rich text, so each part is escaped: a unit called "<box>" would otherwise be
    // read as a tag and vanish. Both values go into one arg() call, so a "%1" inside a unit name
    // is not filled in a second time.
    QStringList out;
    for (const auto& p : parts)
        out << QStringLiteral("<b style=\"color:%1\">%2</b>").arg(unitColourName(p.index), q(p.text).toHtmlEscaped());
    return out.join(QStringLiteral(" || "));
}

QPushButton* moveButton(const QString& name, const QString& text, const char* colour, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 4px; padding: 4px 10px; }")
                         .arg(QLatin1String(colour)));
    return b;
}

// The label starts hidden, and that state carries meaning: the picker's recheck() takes a hidden
// label as "no refusal shown yet".
QLabel* sheetError(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(kRed)));
    l->hide();
    return l;
}

// "Add Product": one product, in any of its selling units.
class VanReportPicker : public AppDialog {
public:
    using Added = std::function<void(vr::LoadItem)>;

    // The lists and the holding are taken over as the picker's own values, so a reload of the
    // screen behind it does not change the offers while it is open. The signals are connected
    // after the widgets exist, and refill() comes last because it fills them.
    VanReportPicker(QWidget* parent, std::vector<ProductModel> products, std::set<std::string> listed, bool isLoad,
                    VanStock holding, Added added)
        : AppDialog(parent, QStringLiteral("vanProductPicker"), QStringLiteral("Add Product")),
          products_(std::move(products)),
          listed_(std::move(listed)),
          isLoad_(isLoad),
          holding_(std::move(holding)),
          added_(std::move(added)) {
        setMinimumSize(420, 460);
        search_ = new QLineEdit(this);
        search_->setObjectName(QStringLiteral("vanPickerSearch"));
        search_->setPlaceholderText(QStringLiteral("Search product..."));
        contentLayout()->addWidget(search_);

        // Page 0 is the list and page 1 the chosen product. choose() switches by these numbers, so
        // the pages must be added in this order.
        pages_ = new QStackedWidget(this);
        auto* listPage = new QWidget(pages_);
        auto* lc = new QVBoxLayout(listPage);
        lc->setContentsMargins(0, 0, 0, 0);
        none_ = new QLabel(QStringLiteral("No products available"), listPage);
        none_->setObjectName(QStringLiteral("vanPickerNone"));
        none_->setAlignment(Qt::AlignCenter);
        lc->addWidget(none_);
        list_ = new QListWidget(listPage);
        list_->setObjectName(QStringLiteral("vanPickerList"));
        lc->addWidget(list_, 1);
        pages_->addWidget(listPage);

        auto* chosen = new QWidget(pages_);
        auto* cc = new QVBoxLayout(chosen);
        cc->setContentsMargins(0, 0, 0, 0);
        auto* chipRow = new QHBoxLayout;
        chip_ = reports_ui::tag({}, QStringLiteral("vanPickerChip"), QColor(kBlue), chosen);
        chipRow->addWidget(chip_);
        auto* clear = new QToolButton(chosen);
        clear->setObjectName(QStringLiteral("vanPickerClear"));
        clear->setText(QStringLiteral("✕"));
        // Going back to the list keeps the search text, so the same offers are still there.
        connect(clear, &QToolButton::clicked, this, [this] { choose(std::nullopt); });
        chipRow->addWidget(clear);
        chipRow->addStretch(1);
        cc->addLayout(chipRow);
        stock_ = reports_ui::label({}, QStringLiteral("vanPickerStock"), chosen, QColor(kGreen), true);
        cc->addWidget(stock_);
        unitLabel_ = new QLabel(QStringLiteral("Unit"), chosen);
        cc->addWidget(unitLabel_);
        unit_ = new QComboBox(chosen);
        unit_->setObjectName(QStringLiteral("vanPickerUnit"));
        cc->addWidget(unit_);
        quantityLabel_ = new QLabel(chosen);
        cc->addWidget(quantityLabel_);
        quantity_ = new QLineEdit(QStringLiteral("1"), chosen);
        quantity_->setObjectName(QStringLiteral("vanPickerQuantity"));
        quantity_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        cc->addWidget(quantity_);
        cc->addStretch(1);
        pages_->addWidget(chosen);
        contentLayout()->addWidget(pages_, 1);
        error_ = sheetError(this, QStringLiteral("vanPickerError"));
        contentLayout()->addWidget(error_);

        connect(addButton(QStringLiteral("vanPickerCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
                this, &QDialog::reject);
        connect(addButton(QStringLiteral("vanPickerAdd"), QStringLiteral("Add")), &QPushButton::clicked, this,
                [this] { tryAdd(); });
        connect(search_, &QLineEdit::textChanged, this, [this] { refill(); });
        // The row number is an index into shown_, which refill() builds in the same order as the
        // list rows. The range check covers a row of -1 and an empty list.
        onRowPicked(
            list_,
            [this](int row) {
                if (row >= 0 && row < static_cast<int>(shown_.size())) choose(shown_[static_cast<std::size_t>(row)]);
            },
            search_);
        // A change of unit can turn a refused quantity into a good one and the other way round:
        // 0.5 of a "Carton (12 piece)" is 6 pieces, while 0.5 piece is not a whole piece. So both
        // the caption and a shown refusal are brought up to date.
        connect(unit_, &QComboBox::currentIndexChanged, this, [this] {
            showUnit();
            recheck();
        });
        // A refusal shown is checked again at each edit and goes once the quantity reads right.
        connect(quantity_, &QLineEdit::textChanged, this, [this] { recheck(); });
        refill();
    }

    void start() {
        openWith({});
        search_->setFocus();
    }

private:
    // shown_ and the list rows are replaced together, which keeps row n equal to shown_[n]. The
    // search text is passed on as UTF-8, so Nepali names can be searched too. A product already
    // chosen is not affected, because chosen_ is a copy of its own.
    void refill() {
        shown_ = vr::candidates(products_, listed_, isLoad_, holding_, search_->text().toStdString());
        list_->clear();
        for (const auto& p : shown_) {
            // Giving the list as parent already adds the item to it. The stock shown follows the
            // direction of the move: godown stock when loading, this van's holding when unloading.
            auto* item = new QListWidgetItem(q(vr::productTitle(p)) + QLatin1Char('\n') + q(vr::candidateSubtitle(p)) +
                                                 QStringLiteral("    Stock: ") +
                                                 QString::number(vr::available(p, isLoad_, holding_)),
                                             list_);
            item->setData(Qt::UserRole, q(p.id));
        }
        none_->setVisible(shown_.empty());
        list_->setVisible(!shown_.empty());
    }

    // Sets both pages' state: with a product it fills page 1 and opens it, without one it returns
    // to the list. The error is hidden before anything else, so the recheck() set off by resetting
    // the quantity below finds nothing to check.
    void choose(const std::optional<ProductModel>& product) {
        chosen_ = product;
        error_->hide();
        if (!product) {
            pages_->setCurrentIndex(0);
            search_->setFocus();
            return;
        }
        chip_->setText(q(vr::productTitle(*product)));
        stock_->setText(q(vr::stockLine(*product, isLoad_, holding_)));
        // units_ and the entries of the unit box share their indexes; showUnit() and picked() rely
        // on it.
        units_ = product->allSellingUnits();
        {
            // Clearing and refilling the box would send currentIndexChanged in the middle of the
            // filling. The signal is held back until the end of the block, and showUnit() is
            // called by hand afterwards.
            const QSignalBlocker block(unit_);
            unit_->clear();
            for (const auto& u : units_) unit_->addItem(q(vr::unitLabel(u, product->unit)));
            unit_->setCurrentIndex(0);
        }
        // With a single unit there is nothing to choose, so the box is hidden. It still stands at
        // index 0, and picked() reads the unit from it as usual.
        unit_->setVisible(units_.size() > 1);
        unitLabel_->setVisible(units_.size() > 1);
        quantity_->setText(QStringLiteral("1"));
        showUnit();
        pages_->setCurrentIndex(1);
        quantity_->setFocus();
        quantity_->selectAll();
    }

    // The box has index -1 when the product has no units; the caption then reads "Quantity ()".
    void showUnit() {
        const int i = unit_->currentIndex();
        const QString name = i >= 0 && i < static_cast<int>(units_.size()) ? q(units_[static_cast<std::size_t>(i)].name)
                                                                            : QString();
        quantityLabel_->setText(QStringLiteral("Quantity (") + name + QLatin1Char(')'));
    }

    // Needs a chosen product, since chosen_ is dereferenced unchecked; both callers test it first.
    // An index outside units_ leaves the unit unset, and vr::pick settles which one applies.
    vr::PickOutcome picked() const {
        std::optional<SellingUnit> unit;
        const int i = unit_->currentIndex();
        if (i >= 0 && i < static_cast<int>(units_.size())) unit = units_[static_cast<std::size_t>(i)];
        return vr::pick(*chosen_, unit, quantity_->text().toStdString(), isLoad_, holding_);
    }

    // Does nothing until tryAdd() has shown a refusal, so nobody is corrected while still typing.
    // isHidden() asks whether the label itself was hidden, whatever the state of the dialog around
    // it. After a refused "0", typing "10" gives a line and the message goes, provided 10 is in
    // stock.
    void recheck() {
        if (!chosen_ || error_->isHidden()) return;
        const auto out = picked();
        error_->setText(q(out.refusal));
        error_->setVisible(!out.item);
    }

    void tryAdd() {
        if (!chosen_) return;
        const auto out = picked();
        if (!out.item) {
            error_->setText(q(out.refusal));
            error_->show();
            return;
        }
        // The callback is copied and the outcome is a local value, so nothing of the dialog is
        // used after accept(), whatever closing does to it.
        const auto added = added_;
        accept();
        added(*out.item);
    }

    std::vector<ProductModel> products_;
    // Ids of the products already on the sheet. They are left out of the offers, so a product gets
    // at most one line.
    std::set<std::string> listed_;
    bool isLoad_;
    // What this salesman's van held when the sheet was opened; it limits an unload.
    VanStock holding_;
    Added added_;
    // The offers now in the list, by row number.
    std::vector<ProductModel> shown_;
    // Set while page 1 is shown and empty while the list is.
    std::optional<ProductModel> chosen_;
    // The chosen product's units, in the order of the unit box.
    std::vector<SellingUnit> units_;
    QLineEdit* search_;
    QStackedWidget* pages_;
    QLabel* none_;
    QListWidget* list_;
    QLabel* chip_;
    QLabel* stock_;
    QLabel* unitLabel_;
    QComboBox* unit_;
    QLabel* quantityLabel_;
    QLineEdit* quantity_;
    QLabel* error_;
};

// The sheet of lines: "Add Product" adds one at a time, the confirm button
// hands the kept lines over and closes the sheet before anything is written.
class VanReportSheet : public AppDialog {
public:
    using Confirmed = std::function<void(std::vector<vr::LoadItem>)>;

    // Starts without lines. The product list and the holding are kept for the whole life of the
    // sheet and handed to each picker it opens.
    VanReportSheet(QWidget* parent, bool isLoad, const UserModel& salesman, std::vector<ProductModel> products,
                   VanStock holding, Confirmed confirmed)
        : AppDialog(parent, QStringLiteral("vanLoadSheet"),
                    isLoad ? QStringLiteral("Load Van") : QStringLiteral("Unload Van")),
          isLoad_(isLoad),
          products_(std::move(products)),
          holding_(std::move(holding)),
          confirmed_(std::move(confirmed)) {
        setMinimumWidth(460);
        auto* head = new QHBoxLayout;
        head->addWidget(reports_ui::label(isLoad ? QStringLiteral("⇪") : QStringLiteral("⇩"), {}, this,
                                          QColor(isLoad ? kGreen : kOrange), true, 22));
        auto* subtitle = reports_ui::label(q(vr::sheetSubtitle(isLoad, salesman.name)),
                                           QStringLiteral("vanSheetSubtitle"), this, reports_ui::kGreyText);
        subtitle->setWordWrap(true);
        head->addWidget(subtitle, 1);
        contentLayout()->addLayout(head);
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("vanSheetScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMinimumHeight(160);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        // The lines may take half the window's height but never less than the minimum set above: a
        // window 700 high gives 350, one 300 high gives 160 rather than 150. A maximum below the
        // minimum would contradict it.
        if (parent) scroll->setMaximumHeight(std::max(160, parent->window()->height() / 2));
        auto* inner = new QWidget(scroll);
        lines_ = new QVBoxLayout(inner);
        lines_->setContentsMargins(0, 0, 0, 0);
        lines_->setSpacing(6);
        scroll->setWidget(inner);
        contentLayout()->addWidget(scroll, 1);
        auto* add = new QPushButton(QStringLiteral("Add Product"), this);
        add->setObjectName(QStringLiteral("vanSheetAdd"));
        add->setProperty("flat", true);
        connect(add, &QPushButton::clicked, this, [this] { openPicker(); });
        contentLayout()->addWidget(add);
        error_ = sheetError(this, QStringLiteral("vanSheetError"));
        contentLayout()->addWidget(error_);
        confirm_ = addButton(QStringLiteral("vanSheetConfirm"), {});
        confirm_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }")
                                    .arg(QLatin1String(isLoad ? kGreen : kOrange)));
        connect(confirm_, &QPushButton::clicked, this, [this] { tryConfirm(); });
        // The confirm button was made without a text; this first drawing gives it one and disables
        // it, as there are no lines yet.
        redraw();
    }

private:
    // The picker gets the ids as they stand at this moment, so they must be collected anew for
    // each opening. Its callback holds a guarded pointer and drops the item if the sheet is gone
    // by then.
    void openPicker() {
        std::set<std::string> listed;
        for (const auto& item : items_) listed.insert(item.product.id);
        QPointer<VanReportSheet> self(this);
        auto* picker = new VanReportPicker(this, products_, listed, isLoad_, holding_, [self](vr::LoadItem item) {
            if (!self) return;
            self->items_.push_back(std::move(item));
            self->redraw();
        });
        picker->start();
    }

    // Rebuilds all the cards from items_. It has to follow every change of items_, because the
    // remove buttons carry line numbers and the confirm button shows the count.
    void redraw() {
        clearLayout(lines_);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const vr::LoadItem& item = items_[i];
            auto* card = reports_ui::card(QStringLiteral("vanSheetLine"), lines_->parentWidget());
            auto* row = new QHBoxLayout(card);
            auto* text = new QVBoxLayout;
            text->addWidget(reports_ui::label(q(vr::productTitle(item.product)), QStringLiteral("vanSheetLineTitle"),
                                              card, QColor(), true));
            text->addWidget(reports_ui::label(q(vr::cardLine(item, isLoad_)), QStringLiteral("vanSheetLineInfo"), card,
                                              reports_ui::kGreyText));
            row->addLayout(text, 1);
            auto* remove = new QToolButton(card);
            remove->setObjectName(QStringLiteral("vanSheetRemove"));
            remove->setText(QStringLiteral("✕"));
            remove->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(kRed)));
            connect(remove, &QToolButton::clicked, this, [this, i] {
                if (i < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
                redraw();
            });
            row->addWidget(remove);
            lines_->addWidget(card);
        }
        // The stretch keeps a few cards at the top instead of spreading them over the height.
        lines_->addStretch(1);
        confirm_->setText(q(vr::confirmText(isLoad_, items_.size())));
        confirm_->setEnabled(!items_.empty());
    }

    // vr::confirm gives either a refusal or the lines to move. On a refusal the sheet stays open
    // with its lines, so they can be corrected.
    void tryConfirm() {
        const vr::Confirmation c = vr::confirm(items_);
        if (!c.refusal.empty()) {
            error_->setText(q(c.refusal));
            error_->show();
            return;
        }
        // As in the picker, the callback and the kept lines are held locally, so they outlast the
        // closing of the sheet. Posting starts after accept(), with the sheet already dismissed.
        const auto confirmed = confirmed_;
        accept();
        confirmed(c.kept);
    }

    bool isLoad_;
    std::vector<ProductModel> products_;
    VanStock holding_;
    Confirmed confirmed_;
    // The lines in the order they were added; openPicker() adds to them, and the remove buttons
    // take them out.
    std::vector<vr::LoadItem> items_;
    QVBoxLayout* lines_;
    QLabel* error_;
    QPushButton* confirm_;
};

}  // namespace

// The widgets are built before the first read, because loadReportData() calls render(), which
// needs the buttons, the picker, stack_ and content_. The product list and the report are read
// independently of each other, and either may arrive first.
VanStockReportScreen::VanStockReportScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Van Stock View"), parent) {
    setObjectName(QStringLiteral("vanStockReportScreen"));
    if (ctx_.session)
        if (auto u = ctx_.session->currentUser()) user_.emplace(std::move(*u));
    // Settled once from the user signed in when the screen is made. The rights to load and unload
    // are asked anew each time through mayMove().
    ownVanOnly_ = user_ && user_->role == UserRole::salesman;

    load_ = moveButton(QStringLiteral("vanLoadButton"), QStringLiteral("⇪ Load Van"), kGreen, appBar());
    unload_ = moveButton(QStringLiteral("vanUnloadButton"), QStringLiteral("⇩ Unload Van"), kOrange, appBar());
    appBar()->addAction(load_);
    appBar()->addAction(unload_);
    connect(load_, &QPushButton::clicked, this, [this] { showLoadUnloadDialog(true); });
    connect(unload_, &QPushButton::clicked, this, [this] { showLoadUnloadDialog(false); });

    auto* pickerRow = new QHBoxLayout;
    pickerLabel_ = new QLabel(QStringLiteral("👤 Select Salesman"), body());
    pickerRow->addWidget(pickerLabel_);
    picker_ = new QComboBox(body());
    picker_->setObjectName(QStringLiteral("vanSalesmanPicker"));
    picker_->setMinimumWidth(200);
    // activated is sent for a choice made by the user, not for setCurrentIndex() in code. Filling
    // the picker in loadSalesmen() therefore does not start a read of its own.
    connect(picker_, &QComboBox::activated, this, &VanStockReportScreen::chooseSalesman);
    pickerRow->addWidget(picker_, 1);
    bodyLayout()->addLayout(pickerRow);
    if (ownVanOnly_) {
        // His own van: no choice, and no other salesman is read.
        pickerLabel_->hide();
        picker_->hide();
    }

    // Page 0 of the stack is the busy sign and page 1 the scrolled content. The call also sets
    // content_, the layout render() fills.
    stack_ = reports_ui::busyOrScroll(body(), QStringLiteral("vanReportScroll"), &content_);
    bodyLayout()->addWidget(stack_, 1);

    loadProducts();
    if (ownVanOnly_) {
        selected_.reset();
        selected_.emplace(*user_);
        loadReportData();
    } else {
        loadSalesmen();
    }
    // loadSalesmen() sets loading_ without drawing, so this call puts up the busy sign while the
    // names are read.
    render();
}

// The session is asked at each call, so a change of user or role counts from the next drawing or
// click. Without a session an empty user is passed on.
bool VanStockReportScreen::mayMove(bool isLoad) const {
    const std::optional<UserModel> user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    return mayPerform(isLoad ? action::loadVan : action::unloadVan, user);
}

// Reads the names and goes straight on to the first salesman's report, so the screen does not wait
// for a choice.
void VanStockReportScreen::loadSalesmen() {
    loading_ = true;
    readReportSalesmen(
        this, ctx_.firestore,
        [this](std::vector<UserModel> salesmen) {
            salesmen_ = std::move(salesmen);
            picker_->clear();
            // Picker entries and salesmen_ share their indexes; chooseSalesman() depends on it.
            for (const auto& s : salesmen_) picker_->addItem(q(s.name));
            // Cleared before loadReportData(), which sets it again; the other way round the busy
            // sign would go while the report is still being read. With no salesmen it stays
            // cleared, and the render() below shows the empty text.
            loading_ = false;
            if (!salesmen_.empty()) {
                selected_.reset();
                selected_.emplace(salesmen_.front());
                picker_->setCurrentIndex(0);
                loadReportData();
            }
            render();
        },
        [this](const QString& error) {
            loading_ = false;
            render();
            showError(this, QStringLiteral("Error loading salesmen: ") + error);
        });
}

// Prefers the product service, which reloads its list and hands out a copy, and reads the database
// directly when there is none. The reading step captures the two service pointers, not the screen.
void VanStockReportScreen::loadProducts() {
    ProductService* store = ctx_.products;
    FirestoreService* db = ctx_.firestore;
    runAsync(
        this,
        [store, db] {
            if (store) {
                store->loadProducts();
                return *store->products();
            }
            if (!db) throw std::runtime_error("no database");
            return db->getProducts();
        },
        [this](std::vector<ProductModel> products) {
            products_ = std::move(products);
            // While the busy sign is up nothing drawn depends on the products, and the render()
            // that ends the loading uses the new list.
            if (!loading_) render();
        },
        // A product list that cannot be read leaves the recorded names.
        [](const QString&) {}, AsyncOptions{.busy = false});
}

// The index is -1 when nothing is chosen. In a salesman's own view the call is ignored altogether,
// so selected_ stays himself.
void VanStockReportScreen::chooseSalesman(int index) {
    if (ownVanOnly_ || index < 0 || index >= static_cast<int>(salesmen_.size())) return;
    selected_.reset();
    selected_.emplace(salesmen_[static_cast<std::size_t>(index)]);
    loadReportData();
}

// Goes through three states: loading_ shows the busy sign for the whole body, daysPending_ shows
// the holding with a spinner below it, and with both cleared the days are drawn. The flags of an
// unfinished earlier read are reset at the start.
void VanStockReportScreen::loadReportData() {
    if (!selected_) return;
    loading_ = true;
    daysPending_ = false;
    moreLoading_ = false;
    render();
    FirestoreService* db = ctx_.firestore;
    const std::string salesmanId = selected_->id;
    // Noted before the first answer sets reportFor_, because by the second step the two ids are
    // already equal and a first load could no longer be told from a reload.
    const bool another = reportFor_ != salesmanId;
    // Shared by both steps. When a reload of the same salesman fails, neither condition holds and
    // the figures already there stay on the screen below the error message.
    const auto failed = [this, salesmanId, another](const QString& error) {
        // The figures of another salesman never stand under this one's name,
        // nor half of a first load of this one.
        if (another || reportFor_ != salesmanId) {
            report_ = {};
            reportFor_.clear();
        }
        loading_ = false;
        daysPending_ = false;
        render();
        showError(this, QStringLiteral("Error loading report: ") + error);
        // Sent after a failure too, so a listener waiting for the report learns that this read has
        // ended.
        emit reportLoaded();
        emit firstFiguresShown();
    };
    // First what his van holds (one document), then his days (his history).
    report_charts::runNewest(
        this, generation_,
        [db, salesmanId] {
            if (!db) throw std::runtime_error("no database");
            return db->getVanStock(salesmanId);
        },
        [this, db, salesmanId, failed](VanStock stock) {
            // Another salesman's days are dropped here, before his name and the new holding would
            // stand together. On a reload the old days are kept behind the spinner, ready to be
            // shown again if the second step fails.
            if (reportFor_ != salesmanId) report_ = {};
            report_.currentVanStock = std::move(stock);
            reportFor_ = salesmanId;
            loading_ = false;
            daysPending_ = true;
            render();
            report_charts::runNewest(
                this, generation_, [db, salesmanId] { return vr::load(*db, salesmanId); },
                [this, salesmanId](vr::Report report) {
                    report_ = std::move(report);
                    reportFor_ = salesmanId;
                    daysPending_ = false;
                    render();
                    emit reportLoaded();
                    emit firstFiguresShown();
                },
                failed);
        },
        failed);
}

// Adds the next older page below the days shown. After a failure olderBefore is unchanged, so the
// button comes back and the same page can be asked for again.
void VanStockReportScreen::loadEarlierDays() {
    // Nothing is read when the figures are not this salesman's, no older record is left or a page
    // is already on its way. While daysPending_ is set, the first page is about to replace
    // report_, and days added to it would be lost.
    if (!selected_ || reportFor_ != selected_->id || !report_.olderBefore || moreLoading_ || daysPending_) return;
    FirestoreService* db = ctx_.firestore;
    const std::string salesmanId = selected_->id;
    // Copied because report_ may change while the page is read; the answer compares it with the
    // value held then. With 14 days a page, a page whose newest record is of 20 March starts at
    // midnight of 7 March, and the next page holds days before that.
    const DateTime before = *report_.olderBefore;
    moreLoading_ = true;
    render();
    // The number at the time of asking. A different number on arrival means a reload has started,
    // and then the days are dropped and an error is not shown.
    const int generation = generation_;
    runAsync(
        this,
        [db, salesmanId, before] {
            if (!db) throw std::runtime_error("no database");
            return vr::loadDays(*db, salesmanId, before);
        },
        [this, salesmanId, before, generation](vr::Report older) {
            moreLoading_ = false;
            // A reload or another salesman since: these days are not his page.
            if (generation == generation_ && reportFor_ == salesmanId && report_.olderBefore == before)
                vr::appendDays(report_, std::move(older));
            render();
        },
        [this, generation](const QString& error) {
            moreLoading_ = false;
            render();
            if (generation == generation_) showError(this, QStringLiteral("Error loading report: ") + error);
        },
        AsyncOptions{.busy = false});
}

// The salesman is copied, so the goods go to the one named on the sheet even if the picker is
// moved meanwhile.
void VanStockReportScreen::showLoadUnloadDialog(bool isLoad) {
    if (!selected_ || !mayMove(isLoad)) return;
    const UserModel salesman = *selected_;
    // When the figures held are not this salesman's, as after a failed read, the holding counts as
    // empty and an unload offers no products. Loading draws on godown stock and is not affected.
    const VanStock holding = reportFor_ == salesman.id ? report_.currentVanStock : VanStock{};
    QPointer<VanStockReportScreen> self(this);
    auto* sheet = new VanReportSheet(this, isLoad, salesman, products_, holding,
                                     [self, isLoad, salesman](std::vector<vr::LoadItem> kept) {
                                         if (self) self->executeLoadUnload(isLoad, salesman, std::move(kept));
                                     });
    sheet->openWith({});
}

// The right is tested again here because the sheet may have stood open while the session changed.
void VanStockReportScreen::executeLoadUnload(bool isLoad, const UserModel& salesman,
                                             std::vector<vr::LoadItem> kept) {
    const std::optional<UserModel> user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    if (!user || !mayPerform(isLoad ? action::loadVan : action::unloadVan, user)) {
        showError(this, QStringLiteral("Error: not allowed"));
        return;
    }
    // An unload never takes more than this salesman's van holds now.
    if (!isLoad) {
        // The lines carry what was available when they were picked, so they are measured again
        // against the holding as last read. A line of 7 picked when the van held 7 is refused if a
        // reload has since shown 5: available=5, requested=7.
        const VanStock holding = reportFor_ == salesman.id ? report_.currentVanStock : VanStock{};
        for (auto& item : kept) item.available = vr::available(item.product, false, holding);
        const vr::Confirmation c = vr::confirm(kept);
        if (!c.refusal.empty()) {
            showError(this, q(c.refusal));
            return;
        }
    }
    VanService* vans = ctx_.vans;
    ProductService* store = ctx_.products;
    const auto items = vr::transactionItems(kept);
    const std::size_t count = kept.size();
    const std::string createdBy = user->id;
    // Disables both move buttons and shows the busy sign while the posting runs.
    loading_ = true;
    render();
    runAsync(
        this,
        [vans, store, isLoad, createdBy, items, salesman] {
            // Thrown before anything is written, so the error message then stands for a move that
            // did not take place.
            if (!vans) throw std::runtime_error("no van service");
            if (isLoad)
                vans->createLoadingTransaction(createdBy, items, salesman.id, salesman.name);
            else
                vans->createReturnTransaction(createdBy, items, salesman.id, salesman.name);
            // The products are read again after the posting, since it changes the godown stock the
            // next sheet will offer. Without a product service an empty list is returned, which
            // the handler below takes as "keep the present one".
            if (!store) return std::vector<ProductModel>{};
            store->loadProducts();
            return *store->products();
        },
        [this, isLoad, count](std::vector<ProductModel> products) {
            if (!products.empty()) products_ = std::move(products);
            showSuccess(this, q(vr::successText(isLoad, count)));
            // The new holding is read back from the database instead of being worked out here.
            // loading_ is still set at this point, and the reload clears it.
            loadReportData();
        },
        [this](const QString& error) {
            // report_ was not touched, so the figures from before the attempt are drawn again.
            loading_ = false;
            render();
            showError(this, QStringLiteral("Error: ") + error);
        },
        AsyncOptions{.busy = false});
}

// Draws from the members alone and starts no reads, so it may be called after any change of them.
// The body is thrown away each time, and with it the day tables that were opened.
void VanStockReportScreen::render() {
    const bool shown = selected_.has_value();
    load_->setVisible(shown && mayMove(true));
    unload_->setVisible(shown && mayMove(false));
    load_->setEnabled(!loading_);
    unload_->setEnabled(!loading_);
    // The picker stays usable during a read, so another salesman can be chosen without waiting for
    // this one.
    picker_->setEnabled(true);

    clearLayout(content_);
    if (loading_) {
        stack_->setCurrentIndex(0);
        return;
    }
    stack_->setCurrentIndex(1);
    QWidget* inner = content_->parentWidget();
    // False from the choice of another salesman until his holding arrives, and after a failed
    // first load. It keeps the previous salesman's figures from being drawn under the new name.
    const bool current = selected_ && reportFor_ == selected_->id;
    if (current && !report_.currentVanStock.empty()) content_->addWidget(stockCard(inner));
    if (current && daysPending_) {
        auto* days = new Spinner(QColor(0x19, 0x76, 0xD2), 36, inner);
        days->setObjectName(QStringLiteral("vanDaysLoading"));
        content_->addWidget(days, 0, Qt::AlignHCenter);
    } else if (!current || report_.sortedDates.empty()) {
        auto* empty = reports_ui::label(QStringLiteral("No activity found for selected salesman."),
                                        QStringLiteral("vanEmpty"), inner, reports_ui::kGreyText);
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(80);
        content_->addWidget(empty);
    } else {
        int index = 0;
        // at() throws for an unknown key, so each date in sortedDates must have its day in
        // dailyStats.
        for (const auto& key : report_.sortedDates) content_->addWidget(dayCard(report_.dailyStats.at(key), index++, inner));
        // The spinner takes the button's place, so the same page cannot be asked for twice.
        if (moreLoading_) {
            auto* more = new Spinner(QColor(0x19, 0x76, 0xD2), 28, inner);
            more->setObjectName(QStringLiteral("vanMoreDaysLoading"));
            content_->addWidget(more, 0, Qt::AlignHCenter);
        } else if (report_.olderBefore) {
            auto* more = new QPushButton(QStringLiteral("Show earlier days"), inner);
            more->setObjectName(QStringLiteral("vanMoreDays"));
            more->setCursor(Qt::PointingHandCursor);
            connect(more, &QPushButton::clicked, this, &VanStockReportScreen::loadEarlierDays);
            content_->addWidget(more, 0, Qt::AlignHCenter);
        }
    }
    content_->addStretch(1);
}

// Whether the card is open is kept in stockOpen_, not in the card, so it survives the rebuilding
// by render().
QWidget* VanStockReportScreen::stockCard(QWidget* parent) {
    auto* card = reports_ui::card(QStringLiteral("vanStockCard"), parent, QColor(0x90, 0xCA, 0xF9));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 8, 12, 8);
    auto* header = new QToolButton(card);
    header->setObjectName(QStringLiteral("vanStockToggle"));
    header->setToolButtonStyle(Qt::ToolButtonTextOnly);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    header->setText(QStringLiteral("▣ ") + q(vr::stockTitle(report_)) + (stockOpen_ ? QStringLiteral("  ▴")
                                                                                   : QStringLiteral("  ▾")));
    header->setStyleSheet(QStringLiteral("QToolButton { border: none; font-weight: bold; color: %1; text-align: left; }")
                              .arg(kVanIndigo.name()));
    column->addWidget(header);
    auto* rows = new QWidget(card);
    rows->setObjectName(QStringLiteral("vanStockRows"));
    auto* rc = new QVBoxLayout(rows);
    rc->setContentsMargins(0, 0, 0, 0);
    rc->setSpacing(4);
    for (const auto& row : vr::stockRows(report_, products_)) {
        auto* box = new QFrame(rows);
        box->setObjectName(QStringLiteral("vanStockRow"));
        // The selector names the box itself, so the background and rounded corners are not passed
        // on to the labels inside.
        box->setStyleSheet(QStringLiteral("#vanStockRow { background: #F5F7FB; border-radius: 6px; }"));
        auto* bc = new QVBoxLayout(box);
        bc->setContentsMargins(8, 4, 8, 4);
        bc->setSpacing(2);
        bc->addWidget(reports_ui::label(q(row.name), QStringLiteral("vanStockName"), box, QColor(), true));
        auto* parts = reports_ui::label(partsHtml(row.parts), QStringLiteral("vanStockParts"), box);
        // partsHtml() delivers markup, so the format is set outright and not left to Qt's guess
        // from the text.
        parts->setTextFormat(Qt::RichText);
        parts->setWordWrap(true);
        bc->addWidget(parts);
        rc->addWidget(box);
    }
    rows->setVisible(stockOpen_);
    column->addWidget(rows);
    // The rows are built even when closed and are merely shown or hidden here. Going through
    // render() instead would close the opened day tables.
    connect(header, &QToolButton::clicked, this, [this, header, rows] {
        stockOpen_ = !stockOpen_;
        rows->setVisible(stockOpen_);
        header->setText(QStringLiteral("▣ ") + q(vr::stockTitle(report_)) +
                        (stockOpen_ ? QStringLiteral("  ▴") : QStringLiteral("  ▾")));
    });
    return card;
}

// Makes the header with its two lines; the table follows at the first click. The index is the
// day's place on the screen, 0 for the newest, and is left on the header as a property.
QWidget* VanStockReportScreen::dayCard(const vr::DailyVanStats& day, int index, QWidget* parent) {
    auto* card = reports_ui::card(QStringLiteral("vanDayCard"), parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 6, 12, 6);
    auto* header = new QPushButton(card);
    header->setObjectName(QStringLiteral("vanDayHeader"));
    header->setProperty("dayIndex", index);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    header->setCursor(Qt::PointingHandCursor);
    header->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #212121; "
                                         "text-align: left; padding: 4px 0; }"));
    // Two labels in the button's own layout: a button sized by a two-line
    // text of its own cuts the lines off under the style sheet.
    auto* lines = new QVBoxLayout(header);
    // Makes the header at least as high as its two labels need, also when the text wraps.
    lines->setSizeConstraint(QLayout::SetMinimumSize);
    lines->setContentsMargins(0, 4, 0, 4);
    lines->setSpacing(2);
    auto* title = reports_ui::label(q(vr::dayTitle(day)), QStringLiteral("vanDayTitle"), header, QColor(), true);
    auto* subtitle = reports_ui::label(q(vr::daySubtitle(day)), QStringLiteral("vanDaySubtitle"), header,
                                       reports_ui::kGreyText, false, 12);
    for (QLabel* l : {title, subtitle}) {
        l->setWordWrap(true);
        // Without this the labels would lie over the button and take the clicks meant for it.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(l);
    }
    column->addWidget(header);
    // The table is made when the day is first opened: a long history has
    // hundreds of days.
    const vr::DailyVanStats copy = day;
    // The first click builds the table and later ones find it by name and toggle it. The day is
    // captured as a copy because report_ may be replaced while the card exists. Display names come
    // from products_ as it stands at that first click.
    connect(header, &QPushButton::clicked, this, [this, card, column, copy]() {
        if (auto* table = card->findChild<QTableWidget*>(QStringLiteral("vanDayTable"))) {
            table->setVisible(!table->isVisible());
            return;
        }
        const auto rows = vr::dayRows(copy, products_);
        auto* table = new QTableWidget(static_cast<int>(rows.size()), 5, card);
        table->setObjectName(QStringLiteral("vanDayTable"));
        table->setHorizontalHeaderLabels({QStringLiteral("Product"), QStringLiteral("Load"), QStringLiteral("Sold"),
                                          QStringLiteral("Ret"), QStringLiteral("Rem")});
        table->horizontalHeader()->setStyleSheet(QStringLiteral(
            "QHeaderView::section { background: #ECEFF1; color: #212121; font-weight: bold; border: none; "
            "padding: 4px; }"));
        // Load, Sold and Ret in their colours; Rem bold, red below 0.
        const QColor columnColours[] = {QColor(0x21, 0x21, 0x21), QColor(kBlue), QColor(kGreen), QColor(kOrange)};
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionMode(QAbstractItemView::NoSelection);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The table is made as high as all its rows further down, so the page scrolls and the
        // table does not.
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        table->horizontalHeader()->setMinimumSectionSize(48);
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const auto& row = rows[static_cast<std::size_t>(r)];
            const QString cells[] = {q(row.name), QString::number(row.loaded), QString::number(row.sold),
                                     QString::number(row.returned), QString::number(row.remaining)};
            for (int c = 0; c < 5; ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                // columnColours has four entries; the fifth column must not index it and gets its
                // colour in the next block.
                if (c < 4) item->setForeground(columnColours[c]);
                if (c == 4) {
                    QFont f = item->font();
                    f.setBold(true);
                    item->setFont(f);
                    // A day's remainder counts that day's movements alone and can fall below 0:
                    // selling 3 pieces loaded the day before gives 0 - 3 - 0 = -3.
                    item->setForeground(row.remaining < 0 ? QColor(kRed) : QColor(Qt::black));
                }
                table->setItem(r, c, item);
            }
        }
        // The figure columns take the width of their contents, and the product column stretches
        // over what is left.
        table->resizeColumnsToContents();
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        table->setMinimumWidth(0);
        // Summed after the cells are filled, from the real row heights. A header of 30 and three
        // rows of 30 give 30 + 4 + 90 = 124, and in a wide window 2 more for the frame.
        int height = table->horizontalHeader()->sizeHint().height() + 4;
        for (int r = 0; r < table->rowCount(); ++r) height += table->rowHeight(r);
        // Room for the sideways scroll bar only where the columns may not fit.
        const bool narrow = window() && window()->width() < 600;
        table->setFixedHeight(height + (narrow ? table->horizontalScrollBar()->sizeHint().height() : 2));
        column->addWidget(table);
    });
    return card;
}

}  // namespace tallyvo

#include "moc_van_stock_report_screen.cpp"
