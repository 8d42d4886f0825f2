/*
 * Shows products and customers in two headed sections, each record as a card with its English and
 * Nepali name lines. The constructor builds a spinner and a hidden scroll area, then load() starts
 * two background queries. Each answer goes to its own holding vector and calls finishOne(), which
 * counts down waiting_ and, at zero, publishes both lists or shows the first error. render() then
 * swaps the spinner for the scroll area and appends the cards. It does not clear earlier ones, so
 * it relies on running once per page.
 */
#include "components/qt_text.h"
#include "screens/maintenance/list_names_screen.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "services/firestore_service.h"

namespace tallyvo {
namespace {


// The object name is set so that the widget can be found by name; the two section headings differ
// only in text, colour and this name.
QLabel* heading(const QString& text, const QString& colour, const QString& name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: bold;").arg(colour));
    return l;
}

QFrame* thickDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(2);
    line->setStyleSheet(QStringLiteral("background: #9E9E9E; border: none;"));
    return line;
}

// "English:" / "नेपाली:" lines with the labels in an 80-pixel column.
void nameLines(QGridLayout* grid, int& row, const std::string& english, const std::string& nepali,
               QWidget* card) {
    // The fixed width keeps the second column at the same offset in each card, although every card
    // has a grid of its own.
    auto label = [card](const QString& text) {
        auto* l = new QLabel(text, card);
        l->setFixedWidth(80);
        l->setStyleSheet(QStringLiteral("color: #616161;"));
        return l;
    };
    grid->addWidget(label(QStringLiteral("English:")), row, 0);
    auto* en = new QLabel(q(english), card);
    en->setObjectName(QStringLiteral("englishName"));
    en->setStyleSheet(QStringLiteral("font-weight: 600;"));
    // row belongs to the caller and moves on by one per name, so two in total. In a product card
    // the tag takes row 0, the names take 1 and 2, and row ends at 3.
    grid->addWidget(en, row++, 1);
    grid->addWidget(label(QStringLiteral("नेपाली:")), row, 0);
    // An empty Nepali name is replaced by a red italic note, so the gap catches the eye while
    // scrolling.
    auto* ne = new QLabel(nepali.empty() ? QStringLiteral("(Not set)") : q(nepali), card);
    ne->setObjectName(QStringLiteral("nepaliName"));
    ne->setStyleSheet(nepali.empty() ? QStringLiteral("color: #F44336; font-style: italic;")
                                     : QStringLiteral("font-weight: 600;"));
    grid->addWidget(ne, row++, 1);
}

// Returns the frame and hands its grid back through the out parameter; the frame owns the grid, so
// callers must not delete it. Column 1 takes the spare width, which leaves the label column
// narrow.
QWidget* card(const QString& name, QWidget* parent, QGridLayout** grid) {
    auto* c = new QFrame(parent);
    c->setObjectName(name);
    c->setProperty("card", true);
    // Selecting by object name keeps the white background and rounded corners to the frame itself;
    // a bare QFrame rule would also reach the labels inside, since QLabel derives from QFrame.
    c->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: 8px; }").arg(name));
    *grid = new QGridLayout(c);
    (*grid)->setContentsMargins(12, 10, 12, 10);
    (*grid)->setHorizontalSpacing(8);
    (*grid)->setVerticalSpacing(4);
    (*grid)->setColumnStretch(1, 1);
    return c;
}

}  // namespace

ListNamesScreen::ListNamesScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("English / Nepali Names List"), parent) {
    setObjectName(QStringLiteral("listNamesScreen"));
    spinner_ = new Spinner(QColor(0x19, 0x76, 0xD2), 36, body());
    spinner_->setObjectName(QStringLiteral("namesSpinner"));
    bodyLayout()->addWidget(spinner_, 1, Qt::AlignCenter);

    auto* scroll = new QScrollArea(body());
    scroll->setObjectName(QStringLiteral("namesScroll"));
    // Lets the list follow the width of the viewport instead of staying at its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(8);
    scroll->setWidget(list_);
    scroll->hide();
    scroll_ = scroll;
    bodyLayout()->addWidget(scroll, 1);

    // Must stay last: without a database load() goes straight through finishOne() to render(),
    // which already uses the spinner, the scroll area and the list layout.
    load();
}

void ListNamesScreen::load() {
    loading_ = true;
    FirestoreService* fs = ctx_.firestore;
    if (!fs) {
        // No query is started here, so the count is zero and the direct finishOne() call finishes
        // the page at once with this error.
        error_ = QStringLiteral("no database");
        waiting_ = 0;
        finishOne();
        return;
    }
    // Both queries run at once; the page shows when the later one answers.
    waiting_ = 2;
    const AsyncOptions quiet{false};
    runAsync(
        this, [fs] { return fs->getProducts(); },
        [this](std::vector<ProductModel> list) {
            // The result is parked rather than shown, because the other query may still fail.
            loadedProducts_ = std::move(list);
            finishOne();
        },
        [this](const QString& e) {
            // Only the first failure is kept, so two failed queries give one message.
            if (error_.isEmpty()) error_ = e;
            finishOne();
        },
        quiet);
    runAsync(
        this, [fs] { return fs->getCustomers(); },
        [this](std::vector<CustomerModel> list) {
            loadedCustomers_ = std::move(list);
            finishOne();
        },
        [this](const QString& e) {
            if (error_.isEmpty()) error_ = e;
            finishOne();
        },
        quiet);
}

// Both success and failure callbacks end here, so each query must call it exactly once: 2 becomes
// 1 and returns, then 1 becomes 0 and the page is drawn.
void ListNamesScreen::finishOne() {
    if (waiting_ > 0) --waiting_;
    if (waiting_ > 0) return;
    loading_ = false;
    if (error_.isEmpty()) {
        // Both lists are published together. After any failure neither is, so the page is drawn
        // with both headings at 0 beneath the error message.
        products_ = std::move(loadedProducts_);
        customers_ = std::move(loadedCustomers_);
    } else {
        showError(this, QStringLiteral("Error: ") + error_);
    }
    render();
}

void ListNamesScreen::render() {
    spinner_->hide();
    scroll_->show();

    listLayout_->addWidget(heading(QStringLiteral("PRODUCTS (%1)").arg(products_.size()),
                                   QStringLiteral("#1976D2"), QStringLiteral("productsHeading"),
                                   list_));
    listLayout_->addWidget(thickDivider(list_));
    for (const ProductModel& p : products_) {
        QGridLayout* grid = nullptr;
        QWidget* c = card(QStringLiteral("productCard"), list_, &grid);
        auto* tag = new QLabel(p.category.empty() ? QStringLiteral("General") : q(p.category), c);
        tag->setObjectName(QStringLiteral("categoryTag"));
        tag->setStyleSheet(QStringLiteral(
            "background: #EEEEEE; color: #616161; font-size: 11px; border-radius: 4px; padding: 2px 6px;"));
        int row = 0;
        grid->addWidget(tag, row++, 0, 1, 2, Qt::AlignLeft);
        nameLines(grid, row, p.name, p.nameNepali, c);
        listLayout_->addWidget(c);
    }

    listLayout_->addSpacing(24);
    listLayout_->addWidget(heading(QStringLiteral("CUSTOMERS (%1)").arg(customers_.size()),
                                   QStringLiteral("#388E3C"), QStringLiteral("customersHeading"),
                                   list_));
    listLayout_->addWidget(thickDivider(list_));
    for (const CustomerModel& cu : customers_) {
        QGridLayout* grid = nullptr;
        QWidget* c = card(QStringLiteral("customerCard"), list_, &grid);
        int row = 0;
        nameLines(grid, row, cu.name, cu.nameNepali, c);
        if (!cu.address.empty()) {
            auto* address = new QLabel(QStringLiteral("Address: ") + q(cu.address), c);
            address->setObjectName(QStringLiteral("customerAddress"));
            address->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
            // Placed in the value column at row 2, under the Nepali name; a customer without an
            // address gets no empty row.
            grid->addWidget(address, row++, 1);
        }
        listLayout_->addWidget(c);
    }
    // The stretch takes up leftover height, so a short list stays packed at the top.
    listLayout_->addStretch(1);
}

}  // namespace tallyvo

#include "moc_list_names_screen.cpp"
