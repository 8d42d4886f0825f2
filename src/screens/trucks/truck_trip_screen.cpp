/*
 * Shows one truck trip as a form and turns what is typed into a stored record. The constructor
 * builds the page once; afterwards the expense cards, the figures and the error labels are
 * refreshed in place. expenses_ is the working list: the add dialog and removeExpense change it in
 * memory, renderExpenses redraws the cards from it and ends in renderFigures, which also runs when
 * quantity or rate changes. Nothing is written until saveTrip checks the fields, builds a record
 * from the widgets, expenses_ and existing_, and hands it to runAsync. saving_ keeps a second save
 * out while one is running, and saveEnded reports the outcome.
 */
#include "screens/trucks/truck_trip_screen.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/theme.h"
#include "screens/customers/customer_ui.h"
#include "screens/trucks/truck_rules.h"
#include "services/truck_service.h"
#include "utils/formats.h"
#include "utils/record_id.h"

namespace tallyvo {

using namespace customer_ui;

namespace {

// One colour drives both text and background, the latter as a tint of it. setStyleSheet replaces
// any earlier sheet of the label, so weight and size are stated again here.
QLabel* tripPill(const QString& text, const char* colour, const QString& name, QWidget* parent) {
    auto* p = label(text, name, parent, colour, true, 11);
    p->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 9px; padding: 2px 10px; "
                                    "font-weight: bold; font-size: 11px;")
                         .arg(QLatin1String(colour), tinted(QColor(QLatin1String(colour)), 40)));
    return p;
}

}  // namespace

// The base class is initialised before the members, so the title can still test existingTrip
// before it is moved into existing_. The body must use existing_ and truck_, as both parameters
// are moved from by then.
TruckTripScreen::TruckTripScreen(AppContext& ctx, TruckModel truck, std::optional<TruckTripModel> existingTrip,
                                 QWidget* parent)
    : PageScaffold(ctx, existingTrip ? QStringLiteral("Trip Details") : QStringLiteral("New Truck Trip"), parent),
      truck_(std::move(truck)),
      existing_(std::move(existingTrip)) {
    setObjectName(QStringLiteral("truckTripScreen"));
    // A copy, so that adding and removing expenses leaves the trip in existing_ as it was opened.
    if (existing_) expenses_ = existing_->expenses;
    // One reading is enough for the whole page, because existing_ is not changed after
    // construction.
    const bool readOnly = isCompleted();

    QVBoxLayout* col = nullptr;
    // Truck and trip arrive through the constructor, so there is nothing to wait for and the stack
    // goes straight to index 1. busyOrScroll hands back the column layout through col, and the
    // widget carrying that layout becomes the parent of the form's parts.
    auto* stack = busyOrScroll(body(), QStringLiteral("loadingSpinner"), &col);
    stack->setCurrentIndex(1);
    bodyLayout()->addWidget(stack, 1);
    QWidget* page = col->parentWidget();

    auto* header = card(QStringLiteral("tripHeader"), page);
    auto* h = new QHBoxLayout(header);
    h->addWidget(label(QStringLiteral("🚚"), {}, header, nullptr, false, 26));
    auto* names = new QVBoxLayout;
    names->addWidget(label(q(truck_.name), QStringLiteral("tripTruckName"), header, nullptr, true, 16));
    names->addWidget(label(q(truck_.numberPlate), {}, header, kGrey));
    h->addLayout(names, 1);
    if (existing_)
        h->addWidget(readOnly ? tripPill(QStringLiteral("Completed"), kGreen, QStringLiteral("tripStatus"), header)
                              : tripPill(QStringLiteral("Active"), kOrange, QStringLiteral("tripStatus"), header));
    col->addWidget(header);

    // Adds caption, input and, if asked for, an error label to a column, and returns the input. A
    // null error pointer means the field is not validated and has no message label. Read-only
    // blocks only the user's edits, so setText below still fills the fields of a completed trip.
    auto field = [&](const QString& caption, const char* name, const char* errorName, QLabel** error,
                     QVBoxLayout* into, QWidget* parent) {
        into->addWidget(label(caption, {}, parent, kGrey));
        auto* e = textField(QString::fromLatin1(name), {}, parent);
        e->setReadOnly(readOnly);
        into->addWidget(e);
        if (error) {
            *error = fieldErrorLabel(QString::fromLatin1(errorName), parent);
            into->addWidget(*error);
        }
        return e;
    };
    // Makes a heading and two boxes of equal width, handed back through the pointers. The boxes
    // come without a layout, so the caller must install one in each before calling field. An empty
    // between leaves out the separator.
    auto pair = [&](const QString& heading, QWidget** leftBox, QWidget** rightBox, const QString& between) {
        col->addWidget(label(heading, {}, page, nullptr, true, 15));
        auto* row = new QHBoxLayout;
        *leftBox = new QWidget(page);
        *rightBox = new QWidget(page);
        row->addWidget(*leftBox, 1);
        if (!between.isEmpty()) row->addWidget(label(between, {}, page, kGrey, false, 18));
        row->addWidget(*rightBox, 1);
        col->addLayout(row);
    };
    QWidget *fromBox, *toBox, *qtyBox, *rateBox;
    pair(QStringLiteral("Route"), &fromBox, &toBox, QStringLiteral("→"));
    auto* fromCol = new QVBoxLayout(fromBox);
    // A layout set on a widget takes the style's margins by default; zero keeps the fields flush
    // with the heading above.
    fromCol->setContentsMargins(0, 0, 0, 0);
    auto* toCol = new QVBoxLayout(toBox);
    toCol->setContentsMargins(0, 0, 0, 0);
    from_ = field(QStringLiteral("From *"), "fromField", "fromError", &fromError_, fromCol, fromBox);
    to_ = field(QStringLiteral("To *"), "toField", "toError", &toError_, toCol, toBox);
    pair(QStringLiteral("Goods & Market Rate"), &qtyBox, &rateBox, {});
    auto* qtyCol = new QVBoxLayout(qtyBox);
    qtyCol->setContentsMargins(0, 0, 0, 0);
    auto* rateCol = new QVBoxLayout(rateBox);
    rateCol->setContentsMargins(0, 0, 0, 0);
    qty_ = field(QStringLiteral("Total Qty (Kg) *"), "qtyField", "qtyError", &qtyError_, qtyCol, qtyBox);
    rate_ = field(QStringLiteral("Rate (Rs/Kg) *"), "rateField", "rateError", &rateError_, rateCol, rateBox);
    // The hint only guides on-screen keyboards and rejects nothing, so letters can still be typed
    // and saveTrip has to check the text.
    qty_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    rate_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (existing_) {
        from_->setText(q(existing_->fromLocation));
        to_->setText(q(existing_->toLocation));
        // A save reads this text back, even when the user did not touch the field, so the number
        // stored again is the formatted one and the format must stay readable to truck_rules.
        qty_->setText(q(fmt::quantity(existing_->totalQtyKg)));
        rate_->setText(q(fmt::quantity(existing_->marketRatePerKg)));
    }
    // Connected only after the fields are filled: setText would otherwise run renderFigures while
    // incomeBox_ and the result labels are still uninitialised pointers.
    connect(qty_, &QLineEdit::textChanged, this, &TruckTripScreen::renderFigures);
    connect(rate_, &QLineEdit::textChanged, this, &TruckTripScreen::renderFigures);

    auto* income = new QFrame(page);
    income->setObjectName(QStringLiteral("incomeFrame"));
    // The selector names the frame because QLabel is itself a QFrame; a plain QFrame rule would
    // draw the border around both labels inside too.
    income->setStyleSheet(QStringLiteral("QFrame#incomeFrame { background: rgba(56,142,60,25); border: 1px solid %1; "
                                         "border-radius: 8px; }")
                              .arg(kGreen));
    auto* ib = new QHBoxLayout(income);
    auto* incomeCaption = label(QStringLiteral("Truck Income (Market Rate × Qty)"), {}, income, kGreen);
    incomeCaption->setWordWrap(true);
    ib->addWidget(incomeCaption, 1);
    incomeBox_ = label({}, QStringLiteral("incomeBox"), income, kGreen, true, 17);
    ib->addWidget(incomeBox_);
    col->addWidget(income);

    auto* expHead = new QHBoxLayout;
    expHead->addWidget(label(QStringLiteral("Trip Expenses"), {}, page, nullptr, true, 15), 1);
    if (!readOnly) {
        auto* add = new QPushButton(QStringLiteral("+ Add"), page);
        add->setObjectName(QStringLiteral("addTripExpenseButton"));
        add->setProperty("flat", true);
        connect(add, &QPushButton::clicked, this, &TruckTripScreen::showAddExpenseDialog);
        expHead->addWidget(add);
    }
    col->addLayout(expHead);
    // The cards have a container of their own, so renderExpenses can empty its layout without
    // touching the rest of the page.
    expenseBox_ = new QWidget(page);
    expenseLayout_ = new QVBoxLayout(expenseBox_);
    expenseLayout_->setContentsMargins(0, 0, 0, 0);
    expenseLayout_->setSpacing(6);
    col->addWidget(expenseBox_);

    resultBox_ = new QFrame(page);
    resultBox_->setObjectName(QStringLiteral("resultBox"));
    auto* rb = new QVBoxLayout(resultBox_);
    // Creates the value label with no text and passes it out through value; renderFigures fills
    // it.
    auto resultRow = [&](const QString& caption, QLabel** value, const char* name) {
        auto* row = new QHBoxLayout;
        auto* c = label(caption, {}, resultBox_);
        row->addWidget(c, 1);
        *value = label({}, QString::fromLatin1(name), resultBox_, nullptr, true);
        row->addWidget(*value);
        rb->addLayout(row);
        return c;
    };
    resultRow(QStringLiteral("Income"), &resultIncome_, "resultIncome");
    resultRow(QStringLiteral("Expenses"), &resultExpenses_, "resultExpenses");
    auto* line = new QFrame(resultBox_);
    line->setFrameShape(QFrame::HLine);
    rb->addWidget(line);
    auto* last = new QHBoxLayout;
    // The caption is kept as a member as well, because its wording depends on the profit and is
    // set anew with each change of the figures.
    resultLabel_ = label({}, QStringLiteral("resultLabel"), resultBox_, nullptr, true, 16);
    resultAmount_ = label({}, QStringLiteral("resultAmount"), resultBox_, nullptr, true, 16);
    last->addWidget(resultLabel_, 1);
    last->addWidget(resultAmount_);
    rb->addLayout(last);
    col->addWidget(resultBox_);

    auto* notesCol = new QVBoxLayout;
    // Notes are never validated: the null error pointer means the empty error name is not used.
    notes_ = field(QStringLiteral("Notes (optional)"), "notesField", "", nullptr, notesCol, page);
    if (existing_) notes_->setText(q(existing_->notes.value_or("")));
    col->addLayout(notesCol);

    // For a completed trip save_ and complete_ stay null. saveTrip relies on its isCompleted check
    // to return before it uses save_.
    if (!readOnly) {
        auto* buttons = new QHBoxLayout;
        save_ = new QPushButton(existing_ ? QStringLiteral("💾 Save Trip") : QStringLiteral("▶ Start Trip"), page);
        save_->setObjectName(existing_ ? QStringLiteral("saveTripButton") : QStringLiteral("startTripButton"));
        save_->setMinimumHeight(44);
        // The lambda is needed because clicked carries a bool of its own: connected directly, the
        // button's checked state would arrive as the complete argument.
        connect(save_, &QPushButton::clicked, this, [this] { saveTrip(false); });
        buttons->addWidget(save_, 1);
        // Completing is offered only for a trip that already exists; a new one has just the start
        // button, and complete_ stays null.
        if (existing_) {
            complete_ = new QPushButton(QStringLiteral("✔ Complete Trip"), page);
            complete_->setObjectName(QStringLiteral("completeTripButton"));
            complete_->setMinimumHeight(44);
            // The disabled rule is needed because the sheet's green would otherwise remain while a
            // save is running.
            complete_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; "
                                                    "font-weight: bold; } QPushButton:disabled { background: #BDBDBD; }")
                                         .arg(kGreen));
            connect(complete_, &QPushButton::clicked, this, [this] { saveTrip(true); });
            buttons->addWidget(complete_, 1);
        }
        col->addLayout(buttons);
    }
    col->addStretch();
    // Has to come last: it fills the expense box and then runs renderFigures, which writes to
    // labels created throughout the constructor.
    renderExpenses();
}

// Judges the trip as it was opened. A new trip is never completed here, and a save does not change
// the answer, since existing_ stays as it is.
bool TruckTripScreen::isCompleted() const {
    return existing_ && existing_->status == TruckTripStatus::completed;
}

// Works out the figures from the current text and expenses_ each time, with no cached numbers to
// keep in step. It runs during typing, so tripFigures also gets empty and half-typed text that
// saveTrip has not checked.
void TruckTripScreen::renderFigures() {
    const auto f = truck_rules::tripFigures(s(qty_->text()), s(rate_->text()), expenses_);
    incomeBox_->setText(q(truck_rules::incomeBoxText(f.income)));
    resultIncome_->setText(q(truck_rules::moneyText(f.income)));
    resultExpenses_->setText(q("- " + truck_rules::moneyText(f.expenses)));
    resultLabel_->setText(q(truck_rules::resultLabel(f.profit)));
    resultAmount_->setText(q(truck_rules::resultAmount(f.profit)));
    // Breaking even counts as a gain: a profit of 0 is blue, -1 is red. A profit that is not a
    // number fails the comparison and is red too.
    const char* colour = f.profit >= 0 ? kBlue : kRed;
    // The QLabel rule reaches the labels inside the box, so captions and amounts change colour
    // together with the border.
    resultBox_->setStyleSheet(QStringLiteral("QFrame#resultBox { background: %1; border: 1px solid %2; "
                                             "border-radius: 8px; } QLabel { color: %2; }")
                                  .arg(tinted(QColor(QLatin1String(colour)), 25), QLatin1String(colour)));
}

// Rebuilds all cards from expenses_. It must run after each change to the list, because the remove
// buttons hold positions that a change shifts.
void TruckTripScreen::renderExpenses() {
    // takeAt gives up the item but does not delete its widget, so both are deleted here. The
    // widgets go at once, so this must not run from inside a click on one of them.
    while (QLayoutItem* item = expenseLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (expenses_.empty()) {
        // The placeholder sits in the same layout as the cards, so the next rebuild clears it like
        // a card.
        expenseLayout_->addWidget(label(QStringLiteral("No expenses added yet"), QStringLiteral("noTripExpenses"),
                                        expenseBox_, kGrey));
    }
    for (std::size_t i = 0; i < expenses_.size(); ++i) {
        const TruckTripExpense& e = expenses_[i];
        auto* c = card(QStringLiteral("tripExpenseCard"), expenseBox_);
        auto* row = new QHBoxLayout(c);
        row->addWidget(label(q(std::string(truck_rules::tripCategoryIcon(e.category))), {}, c, nullptr, false, 18));
        auto* mid = new QVBoxLayout;
        mid->addWidget(label(q(TruckTripExpense::categoryLabel(e.category)), QStringLiteral("tripExpenseLabel"), c,
                             nullptr, true));
        if (e.note) mid->addWidget(label(q(*e.note), QStringLiteral("tripExpenseNote"), c, kGrey, false, 12));
        row->addLayout(mid, 1);
        row->addWidget(label(q(truck_rules::moneyText(e.amount)), QStringLiteral("tripExpenseAmount"), c, kRed, true));
        if (!isCompleted()) {
            auto* remove = new QToolButton(c);
            remove->setObjectName(QStringLiteral("removeExpenseButton"));
            remove->setText(QStringLiteral("✕"));
            // The position is captured by value. After the first of three expenses is removed, the
            // one at 2 is at 1, and only the rebuilt card carries the new number.
            connect(remove, &QToolButton::clicked, this, [this, i] { removeExpense(i); });
            row->addWidget(remove);
        }
        expenseLayout_->addWidget(c);
    }
    // The totals depend on the expenses, so a redraw of the cards always refreshes them.
    renderFigures();
}

// Takes the expense out of the working list only; the stored trip changes with the next save. A
// position past the end is ignored: with two expenses, 0 and 1 are removed and 2 does nothing. The
// list is changed on return, while cards and totals follow once the event loop runs the queued
// redraw.
void TruckTripScreen::removeExpense(std::size_t index) {
    if (index >= expenses_.size()) return;
    expenses_.erase(expenses_.begin() + static_cast<std::ptrdiff_t>(index));
    // The button that asked is inside the cards rebuilt here.
    QMetaObject::invokeMethod(this, &TruckTripScreen::renderExpenses, Qt::QueuedConnection);
}

// Collects one expense and appends it to expenses_; like a removal, it is stored only with the
// next save of the trip.
void TruckTripScreen::showAddExpenseDialog() {
    auto* dialog = new AppDialog(this, QStringLiteral("tripExpenseDialog"), QStringLiteral("Add Expense"));
    dialog->setMinimumWidth(360);
    dialog->contentLayout()->addWidget(label(QStringLiteral("Category"), {}, dialog, kGrey));
    auto* category = new QComboBox(dialog);
    category->setObjectName(QStringLiteral("expenseCategoryField"));
    // Each entry shows icon and label but carries the category code as its data. The code is what
    // gets stored, so the displayed text can change freely.
    for (const auto& c : truck_rules::kTripCategories)
        category->addItem(q(std::string(c.icon) + "  " + TruckTripExpense::categoryLabel(c.code)),
                          q(std::string(c.code)));
    dialog->contentLayout()->addWidget(category);
    dialog->contentLayout()->addWidget(label(QStringLiteral("Amount *"), {}, dialog, kGrey));
    auto* amount = textField(QStringLiteral("expenseAmountField"), {}, dialog);
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    dialog->contentLayout()->addWidget(amount);
    dialog->contentLayout()->addWidget(label(QStringLiteral("Note (optional)"), {}, dialog, kGrey));
    auto* note = textField(QStringLiteral("expenseNoteField"), {}, dialog);
    dialog->contentLayout()->addWidget(note);
    connect(dialog->addButton(QStringLiteral("dialogCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    // The dialog is the connection's context, so the lambda cannot run once the dialog and the
    // inputs it points to are gone.
    connect(dialog->addButton(QStringLiteral("addExpenseConfirm"), QStringLiteral("Add")), &QPushButton::clicked,
            dialog, [this, dialog, category, amount, note] {
                // Returning without accept leaves the dialog open with the typed text, so the
                // amount can be corrected.
                if (const auto error = truck_rules::tripExpenseError(s(amount->text()))) {
                    showError(this, q(*error));
                    return;
                }
                // The inputs are read before accept ends the dialog. The expense gets its id and
                // time now, when it is added, not when the trip is saved.
                expenses_.push_back(truck_rules::tripExpense(s(category->currentData().toString()),
                                                             s(amount->text()), s(note->text()), makeRecordId(),
                                                             clock::now()));
                dialog->accept();
                // A direct call is fine here, unlike in removeExpense: the clicked button belongs
                // to the dialog, not to the cards being deleted.
                renderExpenses();
            });
    dialog->openWith({});
    amount->setFocus();
}

void TruckTripScreen::saveTrip(bool complete) {
    // This return emits no saveEnded, so a caller waiting for the signal gets none for a call made
    // during a save or on a completed trip.
    if (saving_ || isCompleted()) return;
    // Shows or clears one field's error and returns true when there is none. Clearing matters on a
    // second attempt, when a message from the first may still be visible.
    auto mark = [](QLineEdit* field, QLabel* message, const std::optional<std::string>& error) {
        message->setText(q(error.value_or("")));
        message->setVisible(error.has_value());
        theme::setFieldError(field, error.has_value());
        return !error;
    };
    bool ok = mark(from_, fromError_, truck_rules::routeError(s(from_->text())));
    // mark stands before && so that it runs whatever came earlier. Written the other way round, a
    // bad From would skip the remaining fields and the user would see one error at a time.
    ok = mark(to_, toError_, truck_rules::routeError(s(to_->text()))) && ok;
    ok = mark(qty_, qtyError_, truck_rules::numberError(s(qty_->text()), "Total Qty (Kg)")) && ok;
    ok = mark(rate_, rateError_, truck_rules::numberError(s(rate_->text()), "Rate (Rs/Kg)")) && ok;
    if (!ok) {
        emit saveEnded(false);
        return;
    }
    // Quantity x rate may overflow: a trip whose figures are not numbers is
    // never stored.
    if (!truck_rules::tripFigures(s(qty_->text()), s(rate_->text()), expenses_).finite()) {
        // Each number has passed its own check and only the figures together fail, so both fields
        // are marked. The results are ignored because the save is given up anyway.
        mark(qty_, qtyError_, "Invalid");
        mark(rate_, rateError_, "Invalid");
        emit saveEnded(false);
        return;
    }
    // Only a new trip gets an id here; for an existing one newId_ stays empty and tripRecord
    // receives existing_ beside it.
    if (!existing_ && newId_.empty()) newId_ = makeRecordId();
    const truck_rules::TripInput in{s(from_->text()), s(to_->text()), s(qty_->text()), s(rate_->text()),
                                    s(notes_->text()), expenses_};
    const TruckTripModel trip = truck_rules::tripRecord(in, truck_, existing_, newId_, complete, clock::now());
    const bool isNew = !existing_.has_value();
    // The flag is needed besides the disabled buttons because saveTrip is public and can be called
    // without a click.
    saving_ = true;
    save_->setEnabled(false);
    if (complete_) complete_->setEnabled(false);
    // The pointer is taken out of ctx_ and the trip is captured by value, so the work handed to
    // runAsync touches neither this page nor its widgets.
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs, trip, isNew] {
            // Thrown rather than returned, as a plain return would count as a stored trip.
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            TruckService(*fs).saveTruckTrip(trip, isNew);
        },
        [this, complete, isNew] {
            // The buttons stay disabled after a success because the page closes; saveEnded goes
            // out before that, while the page is still open.
            saving_ = false;
            showSuccess(this, complete ? QStringLiteral("Trip completed successfully!")
                              : isNew  ? QStringLiteral("Trip started!")
                                       : QStringLiteral("Trip updated!"));
            emit saveEnded(true);
            close(true);
        },
        [this](const QString& e) {
            // After a failure the page stays open with its fields and expenses untouched, and both
            // the flag and the buttons are released so the user can try again.
            saving_ = false;
            save_->setEnabled(true);
            if (complete_) complete_->setEnabled(true);
            showError(this, QStringLiteral("Error: ") + e);
            emit saveEnded(false);
        },
        AsyncOptions{.busy = false});
}

}  // namespace tallyvo

#include "moc_truck_trip_screen.cpp"
