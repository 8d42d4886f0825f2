/*
 * Builds the form for adding or editing a vehicle and turns its contents into one stored
 * TruckModel. The constructor derives in_ from the given truck and staff and fills the widgets
 * from it. From then on the four dates live in in_ alone, while texts, driver and active flag stay
 * in their widgets until read() merges the two. save() checks the merged input, builds the record
 * and writes it asynchronously, with saving_ blocking a second save meanwhile. The dates are
 * addressed by string names that the constructor, dateOf and renderDates must spell alike.
 */
#include "screens/trucks/truck_form_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/async_call.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "screens/customers/customer_ui.h"
#include "services/truck_service.h"
#include "utils/formats.h"
#include "utils/record_id.h"

namespace tallyvo {

using namespace customer_ui;

namespace {

QPlainTextEdit* notesBox(const QString& name, const std::string& text, QWidget* parent) {
    auto* e = new QPlainTextEdit(q(text), parent);
    e->setObjectName(name);
    // Room for two lines of text plus 16 pixels: a line spacing of 15 gives a box 46 pixels high.
    // Longer notes scroll inside it.
    e->setFixedHeight(e->fontMetrics().lineSpacing() * 2 + 16);
    return e;
}


}  // namespace

// in_ is computed from the members truck_ and staff_, because the parameters have been moved from
// by then. This works since members are initialised in the order of their declaration, and the
// header declares both before in_; moving in_ above them would read unbuilt objects.
TruckFormDialog::TruckFormDialog(AppContext& ctx, std::optional<TruckModel> truck, std::vector<StaffMemberModel> staff,
                                 std::function<void(const TruckModel&)> onSaved, QWidget* parent)
    : AppDialog(parent, QStringLiteral("truckForm"),
                truck ? QStringLiteral("Edit Vehicle") : QStringLiteral("Add Vehicle")),
      ctx_(ctx),
      truck_(std::move(truck)),
      staff_(std::move(staff)),
      onSaved_(std::move(onSaved)),
      in_(truck_rules::inputOf(truck_, staff_)) {
    setMinimumWidth(420);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(520);
    auto* inner = new QWidget(scroll);
    auto* col = new QVBoxLayout(inner);
    scroll->setWidget(inner);
    contentLayout()->addWidget(scroll, 1);

    // Adds a caption with a text field under it and returns the field, so that read() can get at
    // it later. Parent and layout are separate arguments because the insurance and servicing
    // fields sit in widgets of their own.
    auto line = [&](const QString& caption, const QString& name, const std::string& text, QWidget* parent,
                    QVBoxLayout* into) {
        into->addWidget(label(caption, {}, parent, kGrey));
        auto* e = textField(name, q(text), parent);
        into->addWidget(e);
        return e;
    };
    name_ = line(QStringLiteral("Vehicle Name *"), QStringLiteral("truckNameField"), in_.name, inner, col);
    plate_ = line(QStringLiteral("Number Plate *"), QStringLiteral("numberPlateField"), in_.numberPlate, inner, col);
    col->addWidget(label(QStringLiteral("Assign Driver"), {}, inner, kGrey));
    driver_ = new QComboBox(inner);
    driver_->setObjectName(QStringLiteral("driverField"));
    driver_->addItem(QStringLiteral("No driver assigned"));
    // The staff id travels as item data, and read() finds the driver by it again. The first entry,
    // "No driver assigned", has no data and so reads back as an empty id.
    for (const auto& m : staff_)
        driver_->addItem(QStringLiteral("[%1]  %2").arg(q(truck_rules::staffRoleLabel(m.role)).toUpper(), q(m.name)),
                         q(m.id));
    // findData gives -1 for an id that is not in the list. The box then has no current item, which
    // read() takes as no driver.
    if (in_.driver) driver_->setCurrentIndex(driver_->findData(q(in_.driver->id)));
    col->addWidget(driver_);
    // Only an existing truck gets the switch. For a new one active_ stays null, and read() then
    // reports the truck as active.
    if (truck_) {
        active_ = new QCheckBox(QStringLiteral("Active"), inner);
        active_->setObjectName(QStringLiteral("activeSwitch"));
        active_->setChecked(in_.active);
        col->addWidget(active_);
    }

    auto* insurance = new QWidget(inner);
    auto* ins = new QVBoxLayout(insurance);
    ins->setContentsMargins(0, 0, 0, 0);
    provider_ = line(QStringLiteral("Insurance Provider"), QStringLiteral("insuranceProviderField"),
                     in_.insuranceProvider, insurance, ins);
    policy_ = line(QStringLiteral("Policy Number"), QStringLiteral("policyNumberField"), in_.policyNumber, insurance, ins);
    ins->addWidget(dateField(QStringLiteral("insuranceExpiry"), QStringLiteral("Insurance Expiry Date")));
    premium_ = line(QStringLiteral("Premium Amount"), QStringLiteral("premiumField"), in_.premium, insurance, ins);
    // The section starts open when the truck already has an expiry date or a provider. For a new
    // truck all three sections start closed.
    col->addWidget(section(QStringLiteral("insuranceSection"), QStringLiteral("🛡️ Insurance"),
                           truck_ && (truck_->insuranceExpiryDate || !truck_->insuranceProvider.empty()), insurance));

    auto* renewal = new QWidget(inner);
    auto* ren = new QVBoxLayout(renewal);
    ren->setContentsMargins(0, 0, 0, 0);
    ren->addWidget(dateField(QStringLiteral("renewalExpiry"), QStringLiteral("Renewal Expiry Date")));
    ren->addWidget(label(QStringLiteral("Notes"), {}, renewal, kGrey));
    renewalNotes_ = notesBox(QStringLiteral("renewalNotesField"), in_.renewalNotes, renewal);
    ren->addWidget(renewalNotes_);
    col->addWidget(section(QStringLiteral("renewalSection"), QStringLiteral("📋 Vehicle Renewal"),
                           truck_ && truck_->renewalExpiryDate, renewal));

    auto* servicing = new QWidget(inner);
    auto* ser = new QVBoxLayout(servicing);
    ser->setContentsMargins(0, 0, 0, 0);
    ser->addWidget(dateField(QStringLiteral("lastService"), QStringLiteral("Last Service Date")));
    ser->addWidget(dateField(QStringLiteral("nextService"), QStringLiteral("Next Service Date")));
    cost_ = line(QStringLiteral("Last Service Cost"), QStringLiteral("lastServiceCostField"), in_.lastServiceCost,
                 servicing, ser);
    interval_ = line(QStringLiteral("Service Interval (days)"), QStringLiteral("serviceIntervalField"),
                     in_.serviceInterval, servicing, ser);
    ser->addWidget(label(QStringLiteral("Notes"), {}, servicing, kGrey));
    servicingNotes_ = notesBox(QStringLiteral("servicingNotesField"), in_.servicingNotes, servicing);
    ser->addWidget(servicingNotes_);
    col->addWidget(section(QStringLiteral("servicingSection"), QStringLiteral("🔧 Servicing"),
                           truck_ && (truck_->lastServiceDate || truck_->nextServiceDate), servicing));
    col->addStretch();
    // The hint steers on-screen keyboards and does not filter what a physical keyboard types, so
    // these texts can hold anything when save() passes them to truckError.
    for (QLineEdit* number : {premium_, cost_, interval_}) number->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    premium_->setPlaceholderText(QStringLiteral("Rs. "));
    cost_->setPlaceholderText(QStringLiteral("Rs. "));

    connect(addButton(QStringLiteral("dialogCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked, this,
            &QDialog::reject);
    save_ = addButton(QStringLiteral("saveTruckButton"), truck_ ? QStringLiteral("Update") : QStringLiteral("Add"));
    connect(save_, &QPushButton::clicked, this, &TruckFormDialog::save);
    // Runs last because it looks up the buttons of all four dates by object name, and they must
    // exist by then.
    renderDates();
}

// Puts `fields` into a bordered frame under a button that shows or hides it. The frame is created
// under the present parent of `fields` and then takes `fields` over, so callers can build the
// fields first and wrap them afterwards.
QWidget* TruckFormDialog::section(const QString& name, const QString& title, bool open, QWidget* fields) {
    auto* frame = new QFrame(fields->parentWidget());
    frame->setObjectName(name);
    // The object name in the selector keeps the border on this frame. A bare QFrame rule would
    // also draw it around the labels inside, since QLabel is a QFrame.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid #E0E0E0; border-radius: 8px; }").arg(name));
    auto* col = new QVBoxLayout(frame);
    auto* head = new QPushButton(frame);
    head->setObjectName(name + QStringLiteral("Toggle"));
    head->setProperty("flat", true);
    head->setStyleSheet(QStringLiteral("text-align: left; font-weight: bold;"));
    col->addWidget(head);
    fields->setParent(frame);
    col->addWidget(fields);
    fields->setVisible(open);
    // Asks for visibility relative to the parent, because the first caption is set before the
    // dialog is on screen. isVisible() would be false for an open section then, and its arrow
    // would point the wrong way.
    auto caption = [head, title, fields] {
        head->setText(title + (fields->isVisibleTo(fields->parentWidget()) ? QStringLiteral("   ▲")
                                                                          : QStringLiteral("   ▼")));
    };
    caption();
    connect(head, &QPushButton::clicked, this, [fields, caption] {
        // A closed section keeps its entries; they are saved all the same.
        fields->setVisible(!fields->isVisibleTo(fields->parentWidget()));
        caption();
    });
    return frame;
}

// Gives a pointer into in_, so callers read and write the date through it. A name that matches
// none of the first three means nextService; a further date therefore needs its own line here, or
// it would overwrite the next service date.
std::optional<DateTime>* TruckFormDialog::dateOf(const QString& field) {
    if (field == QLatin1String("insuranceExpiry")) return &in_.insuranceExpiry;
    if (field == QLatin1String("renewalExpiry")) return &in_.renewalExpiry;
    if (field == QLatin1String("lastService")) return &in_.lastService;
    return &in_.nextService;
}

// Builds a caption, a button that opens the picker and a button that clears the date. For
// "lastService" the buttons are named "lastServiceField" and "lastServiceClear", the names
// renderDates() searches for. Text and colour are left to renderDates(). The box begins as a child
// of the dialog and moves to the section when its layout takes it.
QWidget* TruckFormDialog::dateField(const QString& name, const QString& caption) {
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(label(caption, {}, box, kGrey));
    auto* row = new QHBoxLayout;
    auto* button = new QPushButton(box);
    button->setObjectName(name + QStringLiteral("Field"));
    connect(button, &QPushButton::clicked, this, [this, name] { pickDate(name); });
    row->addWidget(button, 1);
    auto* clear = new QToolButton(box);
    clear->setObjectName(name + QStringLiteral("Clear"));
    clear->setText(QStringLiteral("✕"));
    connect(clear, &QToolButton::clicked, this, [this, name] { setDate(name, std::nullopt); });
    row->addWidget(clear);
    col->addLayout(row);
    return box;
}

// Redraws all four dates from in_, whichever one changed. A name listed here must have gone
// through dateField() before, since the buttons found are used straight away. The clear button
// shows only where there is a date to clear.
void TruckFormDialog::renderDates() {
    for (const QString& name : {QStringLiteral("insuranceExpiry"), QStringLiteral("renewalExpiry"),
                               QStringLiteral("lastService"), QStringLiteral("nextService")}) {
        const std::optional<DateTime>& date = *dateOf(name);
        auto* button = findChild<QPushButton*>(name + QStringLiteral("Field"));
        auto* clear = findChild<QToolButton*>(name + QStringLiteral("Clear"));
        button->setText(QStringLiteral("📅  ") + (date ? q(fmt::ddMMyyyy(*date)) : QStringLiteral("Tap to select")));
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: white; color: %1; "
                                             "border: 1px solid #BDBDBD; border-radius: 4px; padding: 6px; }")
                                  .arg(date ? QStringLiteral("#212121") : QStringLiteral("#9E9E9E")));
        clear->setVisible(date.has_value());
    }
}

// Both the picker and the clear button end here. The value has to be stored before the redraw,
// which reads it back from in_.
void TruckFormDialog::setDate(const QString& field, const std::optional<DateTime>& date) {
    *dateOf(field) = date;
    renderDates();
}

// Opens the picker on the stored date, or on today if there is none, with 1 January 2020 and 1
// January 2040 as limits. The chosen day arrives through a callback, so a QPointer checks that the
// dialog still exists.
void TruckFormDialog::pickDate(const QString& field) {
    QPointer<TruckFormDialog> self(this);
    pickDay(this, QStringLiteral("truckDatePicker"), QStringLiteral("Select Date"), dateOf(field)->value_or(clock::now()),
            DateTime::local(2020, 1, 1), DateTime::local(2040, 1, 1), [self, field](const DateTime& d) {
                if (self) self->setDate(field, d);
            });
}

// Starts from a copy of in_, which brings the four dates along, and then overwrites what the
// widgets hold. in_ itself stays unchanged, so a failed check or write loses nothing.
truck_rules::TruckInput TruckFormDialog::read() const {
    truck_rules::TruckInput in = in_;
    in.name = s(name_->text());
    in.numberPlate = s(plate_->text());
    // Cleared first, or the driver the form opened with would survive a change to "No driver
    // assigned".
    in.driver.reset();
    const QString driverId = driver_->currentData().toString();
    // The test for an empty id keeps a staff member without an id from matching the "No driver
    // assigned" entry.
    for (const auto& m : staff_)
        if (!driverId.isEmpty() && q(m.id) == driverId) in.driver = m;
    in.active = active_ ? active_->isChecked() : true;
    in.insuranceProvider = s(provider_->text());
    in.policyNumber = s(policy_->text());
    in.premium = s(premium_->text());
    in.renewalNotes = s(renewalNotes_->toPlainText());
    in.lastServiceCost = s(cost_->text());
    in.serviceInterval = s(interval_->text());
    in.servicingNotes = s(servicingNotes_->toPlainText());
    return in;
}

// An attempt that passes the saving_ guard ends in one saveEnded signal, unless the dialog is gone
// before the write finishes. The input check comes before saving_ is set, so a rejected input
// leaves the form usable without any unlocking.
void TruckFormDialog::save() {
    if (saving_) return;
    const truck_rules::TruckInput in = read();
    if (const auto error = truck_rules::truckError(in)) {
        showError(this, q(*error));
        emit saveEnded(false);
        return;
    }
    // A new truck's id is made at the first valid attempt and kept. If that write fails and the
    // user tries again, both attempts carry the same id and so name one record, not two.
    if (!truck_ && newId_.empty()) newId_ = makeRecordId();
    // The record is complete before the call starts. The work below uses only copies and touches
    // no widget, which Qt allows on the GUI thread alone.
    const TruckModel record = truck_rules::truckRecord(in, truck_, newId_, clock::now());
    const bool isNew = !truck_.has_value();
    saving_ = true;
    save_->setEnabled(false);
    FirestoreService* fs = ctx_.firestore;
    QPointer<TruckFormDialog> self(this);
    runAsync(
        this,
        [fs, record, isNew] {
            // Thrown inside the work and not checked earlier, so that a missing database ends in
            // the same error handler as a failed write.
            if (fs == nullptr) throw std::runtime_error("the database is not available");
            TruckService trucks(*fs);
            if (isNew) trucks.createTruck(record);
            else trucks.updateTruck(record);
        },
        [self, record] {
            if (!self) return;
            // Copied out before the dialog closes, so the callback can still run if closing
            // destroys the dialog; nothing after accept() uses self. saving_ stays true on this
            // path, which blocks another save while the dialog goes away.
            auto onSaved = self->onSaved_;
            emit self->saveEnded(true);
            self->accept();
            if (onSaved) onSaved(record);
        },
        [self](const QString& e) {
            if (!self) return;
            // Unlocks the form with its entries intact, so the user can correct them or simply
            // press the button again.
            self->saving_ = false;
            self->save_->setEnabled(true);
            showError(self.data(), QStringLiteral("Error: ") + e);
            emit self->saveEnded(false);
        },
        AsyncOptions{.busy = false});
}

}  // namespace tallyvo

#include "moc_truck_form_dialog.cpp"
