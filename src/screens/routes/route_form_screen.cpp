/*
 * Builds the form that creates a route or edits an existing one, and sends the result to the route
 * service. The constructor lays out all the widgets first, then either refuses the user or starts
 * loadData(), which reads salesmen and customers and swaps the busy page for the form. Choices
 * made in the widgets go straight into salesman_, customerIds_ and days_, while name, description
 * and the active tick are read from their widgets when save() runs. The flags loading_ and
 * refused_ decide whether save() may act.
 */
#include "screens/routes/route_form_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/form_completion.h"
#include "components/form_keys.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "core/access_policy.h"
#include "core/app_context.h"
#include "core/theme.h"
#include "services/firestore_service.h"
#include "services/route_service.h"
#include "services/session.h"

namespace tallyvo {

namespace {

QLabel* routeFormHeading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px; color: #212121;"));
    return l;
}

// What the opening read gives: each list with whether it was read.
struct RouteFormData {
    std::vector<UserModel> salesmen;
    // Tells an empty list that was read from one that could not be read; initialSalesman() is
    // given this flag along with the list.
    bool salesmenRead = false;
    std::vector<CustomerModel> customers;
    std::optional<std::string> error;
};

}  // namespace

// An empty route means a new one. The title reads the parameter before route_ takes it by move,
// since the base is initialised first; the body must use route_, because the parameter is moved
// from by then.
RouteFormScreen::RouteFormScreen(AppContext& ctx, std::optional<RouteModel> route, QWidget* parent)
    : PageScaffold(ctx, route ? QStringLiteral("Edit Route") : QStringLiteral("New Route"), parent),
      route_(std::move(route)) {
    setObjectName(QStringLiteral("routeFormScreen"));
    UnsavedInput::watch(this);
    if (route_) {
        customerIds_ = route_->customerIds;
        days_ = route_->scheduleDays;
    }
    saveAction_ = appBar()->addIconAction(QStringLiteral("routeSaveAction"), QStringLiteral("💾"), QStringLiteral("Save"),
                                          [this] { save(); });
    bodyLayout()->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(body());
    // The busy page has to be added first: setLoading() picks pages by index, 0 for busy and 1 for
    // the form.
    stack_->addWidget(makeBusyPage(stack_));
    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    column->addWidget(new QLabel(QStringLiteral("Route Name *"), inner));
    name_ = new QLineEdit(route_ ? q(route_->name) : QString(), inner);
    name_->setObjectName(QStringLiteral("routeNameField"));
    column->addWidget(name_);
    nameError_ = new QLabel(inner);
    nameError_->setObjectName(QStringLiteral("routeNameError"));
    nameError_->setStyleSheet(QStringLiteral("color: %1;").arg(kRed));
    nameError_->hide();
    column->addWidget(nameError_);
    // Typing takes back the error that save() put on the field; the name is not checked again
    // until the next save.
    connect(name_, &QLineEdit::textChanged, this, [this] {
        nameError_->hide();
        theme::setFieldError(name_, false);
    });
    column->addWidget(new QLabel(QStringLiteral("Description"), inner));
    description_ = new QPlainTextEdit(route_ ? q(route_->description) : QString(), inner);
    description_->setObjectName(QStringLiteral("routeDescriptionField"));
    description_->setFixedHeight(60);
    column->addWidget(description_);

    column->addWidget(routeFormHeading(QStringLiteral("Assign Salesman"), inner));
    salesmanBox_ = new QComboBox(inner);
    salesmanBox_->setObjectName(QStringLiteral("routeSalesman"));
    salesmanBox_->setPlaceholderText(QStringLiteral("Select Salesman (Optional)"));
    // The activated signal comes only from a choice by the user, so the setCurrentIndex() in
    // fillSalesmen() does not write back into salesman_.
    connect(salesmanBox_, &QComboBox::activated, this, [this](int index) {
        const QString id = salesmanBox_->itemData(index).toString();
        // The "Unassigned" row carries an empty id; choosing it clears both the id and the name.
        if (id.isEmpty())
            salesman_ = {};
        else
            salesman_ = {id.toStdString(), salesmanBox_->itemText(index).toStdString()};
    });
    column->addWidget(salesmanBox_);

    column->addWidget(routeFormHeading(QStringLiteral("Customers"), inner));
    auto* pick = new QPushButton(inner);
    pick->setObjectName(QStringLiteral("routeCustomersButton"));
    pick->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #212121; border: 1px solid #E0E0E0;"
                                       " border-radius: 8px; text-align: left; padding: 10px; }"));
    auto* pickRow = new QHBoxLayout(pick);
    // A push button sizes itself from its own text and icon, and this one has neither. The layout
    // therefore imposes its minimum size on the button, or the labels inside could be cut off.
    pickRow->setSizeConstraint(QLayout::SetMinimumSize);
    pickRow->setContentsMargins(12, 6, 12, 6);
    auto* people = new QLabel(QStringLiteral("👥"), pick);
    // Mouse events pass through the labels to the button, so a click on the icon, the count or the
    // chevron opens the selection too.
    people->setAttribute(Qt::WA_TransparentForMouseEvents);
    pickRow->addWidget(people);
    customerCount_ = new QLabel(pick);
    customerCount_->setObjectName(QStringLiteral("routeCustomerCount"));
    // Labels on a button take its white text unless told otherwise.
    customerCount_->setStyleSheet(QStringLiteral("color: #212121;"));
    customerCount_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pickRow->addWidget(customerCount_, 1);
    auto* chevron = new QLabel(QStringLiteral("›"), pick);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    pickRow->addWidget(chevron);
    pick->setMinimumHeight(44);
    connect(pick, &QPushButton::clicked, this, [this] { openCustomerSelection(); });
    column->addWidget(pick);

    column->addWidget(routeFormHeading(QStringLiteral("Schedule (Days of Week)"), inner));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    // Days run from 1 to 7 while kDayNames starts at 0: day 3 takes kDayNames[2] and is named
    // dayChip3. The number kept in days_ is the day, not the index.
    for (int day = 1; day <= 7; ++day) {
        auto* chip = new QPushButton(QString::fromLatin1(route_rules::kDayNames[day - 1]), inner);
        chip->setObjectName(QStringLiteral("dayChip%1").arg(day));
        chip->setCheckable(true);
        // The stored state is set before the toggled signal is connected, so showing the saved
        // days does not change days_.
        chip->setChecked(std::find(days_.begin(), days_.end(), day) != days_.end());
        chip->setStyleSheet(QStringLiteral("QPushButton { background: #EEEEEE; color: #424242; border-radius: 14px;"
                                           " padding: 4px 10px; } QPushButton:checked { background: %1; color: white; }")
                                .arg(kBlue));
        connect(chip, &QPushButton::toggled, this,
                [this, day](bool on) { days_ = route_rules::toggled(days_, day, on); });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    active_ = new QCheckBox(QStringLiteral("Active Route"), inner);
    active_->setObjectName(QStringLiteral("routeActive"));
    active_->setChecked(route_ ? route_->isActive : true);
    column->addWidget(active_);
    auto* sub = new QLabel(QStringLiteral("Route will be available for selection"), inner);
    sub->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
    column->addWidget(sub);

    saveButton_ = new QPushButton(route_ ? QStringLiteral("Update Route") : QStringLiteral("Create Route"), inner);
    saveButton_->setObjectName(QStringLiteral("routeSaveButton"));
    setEnterButton(this, saveButton_);
    saveButton_->setMinimumHeight(44);
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
    column->addWidget(saveButton_);
    column->addStretch(1);
    scroll->setWidget(inner);
    stack_->addWidget(scroll);
    bodyLayout()->addWidget(stack_);

    // The first fill works without a list, so the box already has its rows before anything is
    // read. salesman_ must be set before fillSalesmen(), which selects the row from it; loadData()
    // repeats both steps in the same order.
    salesman_ = route_rules::initialSalesman(route_, {}, false);
    fillSalesmen();
    updateCustomerCount();
    // Comes after the layout because refuse() disables stack_ and saveAction_, which must exist by
    // then. A refused user causes no reads.
    if (!allowed()) {
        refuse();
        return;
    }
    loadData();
}

// Asks the session afresh on every call instead of keeping the answer, so save() notices a user or
// role that changed while the form was open. Without a session the rule is asked about no user.
bool RouteFormScreen::allowed() const {
    return mayPerform(action::editRoutes, ctx_.session ? ctx_.session->currentUser() : std::nullopt);
}

// Once set, refused_ is not cleared again: save() returns at once, and setLoading() keeps the app
// bar action disabled.
void RouteFormScreen::refuse() {
    refused_ = true;
    stack_->setEnabled(false);
    saveAction_->setEnabled(false);
    // Once the opener has placed the page: the message then shows in its
    // window, and the form can close itself.
    QTimer::singleShot(0, this, [this] {
        showError(this, QStringLiteral("Only the owner or the storekeeper can create or edit routes."));
        finishForm(ctx_, this);
    });
}

// Only saveAction_ needs the refused_ test. It sits in the app bar, outside the stack that
// refuse() disables, whereas saveButton_ is inside it.
void RouteFormScreen::setLoading(bool loading) {
    loading_ = loading;
    stack_->setCurrentIndex(loading ? 0 : 1);
    saveButton_->setEnabled(!loading);
    saveAction_->setEnabled(!loading && !refused_);
}

// Rebuilds the box from salesmen_ and selects the row of salesman_. With two salesmen read, rows 0
// to 2 are "Unassigned" and the two names; a stored id matching neither is added as row 3 and
// selected, so saving does not silently drop the assignment.
void RouteFormScreen::fillSalesmen() {
    salesmanBox_->clear();
    salesmanBox_->addItem(QStringLiteral("Unassigned"), QString());
    // No assigned salesman counts as listed. If this is still false after the loop, salesman_.id
    // is known to hold a value, which the dereferences below rely on.
    bool chosenListed = !salesman_.id;
    for (const auto& u : salesmen_) {
        salesmanBox_->addItem(q(u.name), q(u.id));
        if (salesman_.id && u.id == *salesman_.id) chosenListed = true;
    }
    // The stored salesman when the list could not be read.
    if (!chosenListed) salesmanBox_->addItem(q(salesman_.name.value_or(*salesman_.id)), q(*salesman_.id));
    const int at = salesman_.id ? salesmanBox_->findData(q(*salesman_.id)) : 0;
    salesmanBox_->setCurrentIndex(at < 0 ? 0 : at);
}

// The label does not follow customerIds_ by itself, so this has to be called after each change to
// the list.
void RouteFormScreen::updateCustomerCount() {
    customerCount_->setText(q(route_rules::customerCountText(static_cast<std::int64_t>(customerIds_.size()))) +
                            QStringLiteral(" selected"));
}

// Reads both lists and then shows the form, even after an error. The work holds only the database
// service and returns what it read; the form's members are changed in the callback that receives
// the result.
void RouteFormScreen::loadData() {
    setLoading(true);
    runAsync(
        this,
        [fs = ctx_.firestore] {
            RouteFormData d;
            try {
                // A missing database takes the same path as a failed read, so the user gets a
                // message and the form still opens.
                if (!fs) throw std::runtime_error("no database");
                d.salesmen = fs->getUsersByRole(UserRole::salesman);
                // Set before the customers are read: if that second read throws, the salesmen
                // already fetched are still returned and used.
                d.salesmenRead = true;
                d.customers = fs->getCustomers();
            } catch (const std::exception& e) {
                d.error = e.what();
            }
            return d;
        },
        [this](RouteFormData d) {
            salesmen_ = std::move(d.salesmen);
            customers_ = std::move(d.customers);
            // Replaces the value the constructor set, now that the list is known. No choice by the
            // user is lost, as the busy page has covered the box until now.
            salesman_ = route_rules::initialSalesman(route_, salesmen_, d.salesmenRead);
            fillSalesmen();
            // A failed read leaves customerIds_ untouched, so a route edited after it keeps its
            // customers.
            if (d.error) showError(this, QStringLiteral("Error loading data: ") + q(*d.error));
            setLoading(false);
            // Sent after success and failure alike, once the form is visible and saving is
            // enabled.
            emit loaded();
        },
        {}, AsyncOptions{.busy = false});
}

// Ticks change a copy of customerIds_, which is written back only by the select button; cancelling
// leaves the route's customers as they were.
void RouteFormScreen::openCustomerSelection() {
    auto* dialog = new AppDialog(this, QStringLiteral("customerSelectDialog"), QStringLiteral("Select Customers"));
    dialog->setMinimumSize(380, 460);
    // Shared because several handlers work on the same list after this function's locals are gone;
    // each handler keeps it alive.
    auto selected = std::make_shared<std::vector<std::string>>(customerIds_);
    auto* search = new QLineEdit(dialog);
    search->setObjectName(QStringLiteral("customerDialogSearch"));
    search->setPlaceholderText(QStringLiteral("Search customers..."));
    search->addAction(QIcon(), QLineEdit::LeadingPosition)->setText(QStringLiteral("🔍"));
    dialog->contentLayout()->addWidget(search);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("customerDialogList"));
    dialog->contentLayout()->addWidget(list, 1);
    connect(dialog->addButton(QStringLiteral("customerDialogCancel"), QStringLiteral("Cancel"), true),
            &QPushButton::clicked, dialog, &QDialog::reject);
    QPushButton* select = dialog->addButton(QStringLiteral("customerDialogSelect"), QString());
    // Rebuilds the rows for the current search text. Ticks come from the shared selection and not
    // from the old rows, so a customer ticked earlier stays selected while a search hides him.
    const auto fill = [this, list, search, selected, select] {
        // Setting an item's data, flags or tick emits itemChanged. Without the blocker, a row
        // whose tick is not yet set would be taken by the handler below for one the user had just
        // unticked.
        const QSignalBlocker quiet(list);
        list->clear();
        for (const auto& c : route_rules::filterForDialog(customers_, search->text().toStdString())) {
            auto* item = new QListWidgetItem(q(c.name) + (c.address.empty() ? QString() : QStringLiteral("\n") + q(c.address)),
                                             list);
            item->setData(Qt::UserRole, q(c.id));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(std::find(selected->begin(), selected->end(), c.id) != selected->end() ? Qt::Checked
                                                                                                       : Qt::Unchecked);
        }
        // Counts the whole selection, not the visible rows: with 3 ticked and a search that shows
        // 1 of them, the button still reads "Select (3)".
        select->setText(QStringLiteral("Select (%1)").arg(selected->size()));
    };
    connect(search, &QLineEdit::textChanged, dialog, fill);
    connect(list, &QListWidget::itemChanged, dialog, [selected, select](QListWidgetItem* item) {
        *selected = route_rules::toggled(*selected, item->data(Qt::UserRole).toString().toStdString(),
                                         item->checkState() == Qt::Checked);
        select->setText(QStringLiteral("Select (%1)").arg(selected->size()));
    });
    connect(select, &QPushButton::clicked, dialog, [this, dialog, selected] {
        customerIds_ = *selected;
        updateCustomerCount();
        dialog->accept();
    });
    // The first fill gives the list its rows and the button its text; otherwise both would stay
    // empty until the search text changed.
    fill();
    dialog->openWith({});
}

// Checks state, right and name in that order before anything is sent. The loading_ test stops a
// second click from saving the same route twice while the first save is running.
void RouteFormScreen::save() {
    if (loading_ || refused_) return;
    if (!allowed()) {
        refuse();
        return;
    }
    if (const auto error = route_rules::nameError(name_->text().toStdString())) {
        nameError_->setText(q(*error));
        nameError_->show();
        theme::setFieldError(name_, true);
        return;
    }
    if (!ctx_.routes) return;
    // The values are given by position, so their order must match the fields of RouteForm.
    const route_rules::RouteForm form{name_->text().toStdString(),
                                      description_->toPlainText().toStdString(),
                                      salesman_,
                                      customerIds_,
                                      days_,
                                      active_->isChecked()};
    const RouteModel record = route_rules::routeFromForm(route_, form, clock::now());
    const bool editing = route_.has_value();
    setLoading(true);
    // The work gets its own copy of the record and does not read the widgets. Whether it updates
    // or creates depends on route_ having been given when the form opened.
    runAsync(
        this,
        [routes = ctx_.routes, record, editing] {
            if (editing)
                routes->updateRoute(record);
            else
                routes->createRoute(record);
        },
        [this, editing] {
            // The signal goes out before finishForm(), while the form is still in place for its
            // listeners.
            setLoading(false);
            showSuccess(this, editing ? QStringLiteral("Route updated") : QStringLiteral("Route created"));
            emit saveEnded(true);
            finishForm(ctx_, this, true);
        },
        [this](const QString& error) {
            // A failed save brings the form back with everything the user entered, so he can try
            // again.
            setLoading(false);
            showError(this, QStringLiteral("Error: ") + error);
            emit saveEnded(false);
        },
        AsyncOptions{.busy = false});
}

}  // namespace tallyvo

#include "moc_route_form_screen.cpp"
