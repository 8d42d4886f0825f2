/*
 * Shows the salesmen with their bonus tiers for a chosen month and year, and lets a permitted user
 * set, edit or delete those tiers. Picking a month or year calls loadData, which fetches salesmen
 * and configs together; showList then builds a card per salesman, matched to a config by
 * configFor. Tapping a card opens a TierDialog, which edits the tiers as text, checks them and
 * hands a finished config to the screen's callback for writing. A successful write or delete loads
 * the month again rather than patching the list. generation_ keeps a late answer for an earlier
 * choice from replacing the current one.
 */
#include "screens/staff/incentive_config_screen.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/dialogs.h"
#include "components/snack_bar.h"
#include "core/access_policy.h"
#include "core/app_context.h"
#include "screens/customers/customer_ui.h"
#include "screens/staff/staff_ui.h"
#include "services/firestore_service.h"
#include "utils/formats.h"
#include "utils/staff_rules.h"

namespace tallyvo {

using customer_ui::kGrey;
using customer_ui::label;
using staff_rules::TierInput;

namespace {

// Carries both lists out of one load, so salesmen_ and configs_ are replaced together and the
// cards are not built from two different months.
struct MonthData {
    std::vector<UserModel> salesmen;
    std::vector<IncentiveConfigModel> configs;
};

// The ladder of one salesman for one month; the screen writes it and closes
// the dialog once the write succeeded.
class TierDialog final : public AppDialog {
public:
    using Save = std::function<void(TierDialog*, IncentiveConfigModel)>;

    // existing may be null, meaning no targets are set yet. It is read only during construction
    // and what is needed is copied, because it points into the screen's list, which a reload
    // replaces.
    TierDialog(QWidget* parent, const UserModel& salesman, int month, int year,
               const IncentiveConfigModel* existing, Save onSave)
        : AppDialog(parent, QStringLiteral("incentiveDialog"),
                    existing ? QStringLiteral("🏆 Edit Targets") : QStringLiteral("🏆 Set Targets")),
          salesman_(salesman),
          month_(month),
          year_(year),
          save_(std::move(onSave)) {
        if (existing) {
            // Keeping the stored id makes saving an edit address the same record. A new config
            // gets an id built from salesman, month and year, and its businessId_ stays empty.
            id_ = existing->id;
            businessId_ = existing->businessId;
        } else {
            id_ = staff_rules::configId(salesman.id, month, year);
        }
        // The tiers are held as text while edited, so half-typed or invalid entries can be kept
        // until checkTiers turns them into figures. A salesman without targets starts from the
        // default ladder instead of an empty dialog.
        tiers_ = staff_rules::tierInputsOf(existing ? existing->tiers : staff_rules::defaultTiers());
        // 500 wide, or the window's width less a margin on a narrow window.
        const QWidget* over = parent ? parent->window() : nullptr;
        // A window 400 wide gives 384, and one of 516 or more gives the full 500. With no parent
        // there is nothing to measure, so 500 is used.
        const int width = over ? std::min(500, over->width() - 16) : 500;
        setFixedWidth(width);
        setMaximumHeight(600);
        contentLayout()->addWidget(label(QStringLiteral("%1 • %2 %3")
                                             .arg(q(salesman.name), q(staff_rules::monthName(month)))
                                             .arg(year),
                                         QStringLiteral("incentiveDialogSubtitle"), this, kGrey));
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("tierScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* middle = new QWidget(scroll);
        auto* middleCol = new QVBoxLayout(middle);
        middleCol->setContentsMargins(0, 0, 0, 0);
        cards_ = new QVBoxLayout;
        middleCol->addLayout(cards_);
        auto* add = new QPushButton(QStringLiteral("+ Add Tier"), middle);
        add->setObjectName(QStringLiteral("addTierButton"));
        add->setProperty("flat", true);
        // This button sits outside cards_, so showTiers can delete the cards at once here, unlike
        // in the remove handler of tierCard.
        connect(add, &QPushButton::clicked, this, [this] {
            staff_rules::addTier(tiers_);
            showTiers();
        });
        middleCol->addWidget(add);
        middleCol->addStretch(1);
        scroll->setWidget(middle);
        contentLayout()->addWidget(scroll, 1);
        error_ = label({}, QStringLiteral("tierError"), this, kRed);
        error_->setWordWrap(true);
        error_->hide();
        contentLayout()->addWidget(error_);
        connect(addButton(QStringLiteral("dialogCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked, this,
                &QDialog::reject);
        saveButton_ = addButton(QStringLiteral("saveTargetsButton"), QStringLiteral("Save Targets"));
        connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
        showTiers();
        resize(width, 600);
    }

    // Called by the screen when the write fails. The dialog stays open with its tiers as typed and
    // can be saved again.
    void saveFailed(const QString& message) {
        setSaving(false);
        showError(message);
    }

private:
    // An empty message hides the label, so passing on the error of a successful check also clears
    // an earlier refusal.
    void showError(const QString& message) {
        error_->setText(message);
        error_->setVisible(!message.isEmpty());
    }

    // saving_ does more than guard the button: while it is set, typing does not run the recheck in
    // tierCard.
    void setSaving(bool saving) {
        saving_ = saving;
        saveButton_->setEnabled(!saving);
        saveButton_->setText(saving ? QStringLiteral("Saving...") : QStringLiteral("Save Targets"));
    }

    // Builds the cards anew from tiers_ after a tier is added or removed. Reusing them would be
    // wrong, because their handlers hold an index: with tiers 0, 1 and 2, removing 1 makes the old
    // 2 the new 1.
    void showTiers() {
        // takeAt only detaches the layout item and leaves its widget alive under the dialog, so
        // both are deleted here. Otherwise old cards would remain visible behind the new ones.
        while (QLayoutItem* item = cards_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (std::size_t i = 0; i < tiers_.size(); ++i) cards_->addWidget(tierCard(i));
    }

    // Builds the editor for tiers_[index]. Its handlers keep the index and not a reference, since
    // adding or removing a tier can move the vector's elements.
    QWidget* tierCard(std::size_t index) {
        const QString n = QString::number(index);
        auto* c = customer_ui::card(QStringLiteral("tierCard_") + n, this);
        auto* col = new QVBoxLayout(c);
        auto* head = new QHBoxLayout;
        auto* name = label(q(tiers_[index].name), QStringLiteral("tierName"), c, nullptr, true);
        name->setStyleSheet(name->styleSheet() +
                            QStringLiteral("background: #FFF3E0; color: #E65100; border-radius: 4px; padding: 2px 8px;"));
        head->addWidget(name);
        head->addStretch(1);
        // The last remaining tier has no remove button, so a ladder cannot be emptied from here.
        if (tiers_.size() > 1) {
            auto* remove = new QToolButton(c);
            remove->setObjectName(QStringLiteral("removeTier_") + n);
            remove->setText(QStringLiteral("⊖"));
            remove->setToolTip(QStringLiteral("Remove"));
            remove->setAutoRaise(true);
            remove->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; }").arg(kRed));
            connect(remove, &QToolButton::clicked, this, [this, index] {
                staff_rules::removeTier(tiers_, index);
                // The rebuild deletes the card that holds the clicked button, so it is queued
                // until the click has been handled. Calling showTiers directly would destroy the
                // button while its own signal is still running.
                QMetaObject::invokeMethod(this, [this] { showTiers(); }, Qt::QueuedConnection);
            });
            head->addWidget(remove);
        }
        col->addLayout(head);
        auto* grid = new QGridLayout;
        // The pointer to member lets one lambda bind three edits to three fields of TierInput. The
        // index in the object name keeps the edits of different cards apart.
        const auto field = [&](const QString& caption, const QString& name, std::string TierInput::*member, int row,
                               int column, int span) {
            auto* box = new QVBoxLayout;
            box->addWidget(label(caption, {}, c, kGrey, false, 11));
            // The text is set in the constructor, before textChanged is connected, so filling the
            // field does not count as an edit.
            auto* edit = new QLineEdit(q(tiers_[index].*member), c);
            edit->setObjectName(name + n);
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            connect(edit, &QLineEdit::textChanged, this,
                    [this, index, member](const QString& t) {
                        // Stored at each keystroke, so tiers_ is always current and the text
                        // survives when showTiers throws the cards away.
                        tiers_[index].*member = t.toStdString();
                        // A refusal shown is checked again at each edit, and goes once the tiers read right.
                        if (!saving_ && error_->isVisibleTo(this)) showError(q(staff_rules::checkTiers(tiers_).error));
                    });
            box->addWidget(edit);
            grid->addLayout(box, row, column, 1, span);
        };
        field(QStringLiteral("Sales Target (Rs.)"), QStringLiteral("salesTarget_"), &TierInput::salesTarget, 0, 0, 1);
        field(QStringLiteral("Commission Target (Rs.)"), QStringLiteral("commissionTarget_"),
              &TierInput::commissionTarget, 0, 1, 1);
        // Row 1 with a span of 2 puts the bonus under both targets, which share row 0.
        field(QStringLiteral("🏆 Bonus Amount (Rs.)"), QStringLiteral("bonusAmount_"), &TierInput::bonusAmount, 1, 0, 2);
        col->addLayout(grid);
        return c;
    }

    // Checks the tiers, builds the config and passes it to the screen. Nothing is written here:
    // the screen answers by accepting the dialog or by calling saveFailed.
    void save() {
        if (saving_) return;
        const staff_rules::TierCheck check = staff_rules::checkTiers(tiers_);
        showError(q(check.error));
        if (!check.error.empty()) return;
        IncentiveConfigModel config;
        config.id = id_;
        config.salesmanId = salesman_.id;
        config.salesmanName = salesman_.name;
        config.month = month_;
        config.year = year_;
        // Takes the parsed tiers from the check, not the text in tiers_.
        config.tiers = check.tiers;
        config.createdAt = clock::now();
        config.updatedAt = config.createdAt;
        config.businessId = businessId_;
        // Locks the button before the callback, so a second click cannot start another write, and
        // a failure reported straight away still finds the state it has to undo.
        setSaving(true);
        save_(this, config);
    }

    UserModel salesman_;
    int month_;
    int year_;
    std::string id_;
    std::string businessId_;
    Save save_;
    std::vector<TierInput> tiers_;
    bool saving_ = false;
    QVBoxLayout* cards_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

}  // namespace

IncentiveConfigScreen::IncentiveConfigScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Salesman Targets & Tiers"), parent) {
    setObjectName(QStringLiteral("incentiveConfigScreen"));
    allowed_ = staff_ui::allowed(ctx, action::incentiveSettings);
    // A refused user gets just this page. The pickers, the list and the info label are not built,
    // so loadData has to return early as well.
    if (!allowed_) {
        bodyLayout()->addWidget(staff_ui::refusedPage(body(), staff_ui::kOwnerOnly), 1);
        return;
    }
    const DateTime today = clock::now();
    month_ = today.month();
    year_ = today.year();

    auto* pickers = new QHBoxLayout;
    // Adds a captioned combo box to the picker row and returns it. The stretch of 1 gives month
    // and year equal shares of the width.
    const auto picker = [&](const QString& caption, const QString& name) {
        auto* box = new QVBoxLayout;
        box->addWidget(label(caption, {}, body(), kGrey));
        auto* combo = new QComboBox(body());
        combo->setObjectName(name);
        box->addWidget(combo);
        pickers->addLayout(box, 1);
        return combo;
    };
    monthBox_ = picker(QStringLiteral("Month"), QStringLiteral("monthCombo"));
    // The month number travels as item data, so handlers need not work from the position. Position
    // is month less one: March is 3 at index 2, hence the subtraction below.
    for (int m = 1; m <= 12; ++m) monthBox_->addItem(q(staff_rules::monthName(m)), m);
    monthBox_->setCurrentIndex(month_ - 1);
    yearBox_ = picker(QStringLiteral("Year"), QStringLiteral("yearCombo"));
    for (int y : staff_rules::yearChoices(year_)) yearBox_->addItem(QString::number(y), y);
    // Looks the year up by its data, so the order in which yearChoices lists the years does not
    // matter.
    yearBox_->setCurrentIndex(yearBox_->findData(year_));
    bodyLayout()->addLayout(pickers);
    // activated fires when the user picks an entry, not when code sets the index, so preselecting
    // the current month starts no load.
    connect(monthBox_, &QComboBox::activated, this, [this] {
        month_ = monthBox_->currentData().toInt();
        loadData();
    });
    connect(yearBox_, &QComboBox::activated, this, [this] {
        year_ = yearBox_->currentData().toInt();
        loadData();
    });

    info_ = label({}, QStringLiteral("incentiveInfo"), body(), kBlue);
    info_->setWordWrap(true);
    info_->setStyleSheet(info_->styleSheet() + QStringLiteral("background: #E3F2FD; border-radius: 8px; padding: 10px;"));
    bodyLayout()->addWidget(info_);

    stack_ = new QStackedWidget(body());
    stack_->addWidget(makeBusyPage(stack_));
    list_ = new CardList(QStringLiteral("👤\nNo salesmen found"), stack_);
    list_->setObjectName(QStringLiteral("salesmanList"));
    stack_->addWidget(list_);
    bodyLayout()->addWidget(stack_, 1);
    loadData();
}

// Loads the chosen month and shows it. Called at the end of construction, after a picker changes
// and after a successful save or delete.
void IncentiveConfigScreen::loadData() {
    if (!allowed_) return;
    // Set before any check, so the text names the picked month even if the load then fails.
    info_->setText(QStringLiteral("Set sales & commission targets for %1 %2. Salesmen who meet targets earn bonus "
                                  "incentives.")
                       .arg(q(staff_rules::monthName(month_)))
                       .arg(year_));
    if (staff_ui::currentBusiness(ctx_).empty()) {
        showList();
        showError(this, QStringLiteral("Error: ") + staff_ui::kNoBusiness);
        return;
    }
    stack_->setCurrentIndex(0);
    // Numbers this load. If March is load 4 and the user switches to April, load 5, a March answer
    // arriving late finds 4 against 5 and is dropped.
    const int generation = ++generation_;
    FirestoreService* fs = ctx_.firestore;
    // The work uses copies, because the pickers can change month_ and year_ while it runs.
    const int month = month_;
    const int year = year_;
    runAsync(
        this,
        [fs, month, year] {
            if (!fs) throw std::runtime_error("no database");
            if (fs->_currentBusinessId().empty()) throw std::runtime_error("no business is selected");
            MonthData d;
            d.salesmen = fs->getUsersByRole(UserRole::salesman);
            d.configs = fs->getAllIncentiveConfigs(month, year);
            return d;
        },
        [this, generation](MonthData d) {
            if (generation != generation_) return;
            salesmen_ = std::move(d.salesmen);
            configs_ = std::move(d.configs);
            showList();
        },
        [this, generation](const QString& e) {
            // The error of an outdated load is dropped too, as it would be reported against a
            // month the user has already left.
            if (generation != generation_) return;
            showList();
            showError(this, QStringLiteral("Error: ") + e);
        },
        AsyncOptions{.busy = false});
}

// Returns the first config of that salesman, or null when he has no targets. The pointer leads
// into configs_, so it must not be kept beyond the next loadData.
const IncentiveConfigModel* IncentiveConfigScreen::configFor(const std::string& salesmanId) const {
    for (const auto& c : configs_)
        if (c.salesmanId == salesmanId) return &c;
    return nullptr;
}

// Swaps the busy page, index 0, for the list, index 1. The failure paths call it too, otherwise
// the busy page would stay up.
void IncentiveConfigScreen::showList() {
    list_->clear(salesmen_.empty());
    for (const UserModel& s : salesmen_) list_->add(salesmanCard(s, list_->host()));
    stack_->setCurrentIndex(1);
}

// A config decides the card's look: with one it gets a thick green border, a tier count, a delete
// button and chips; without one a thin grey border and an orange badge.
QWidget* IncentiveConfigScreen::salesmanCard(const UserModel& salesman, QWidget* parent) {
    const IncentiveConfigModel* config = configFor(salesman.id);
    const QString id = q(salesman.id);
    // The salesman is captured by value, so the tap does not depend on an element of salesmen_,
    // which a reload replaces.
    auto* c = new customer_ui::TapFrame([this, salesman] { showConfigDialog(salesman); }, parent);
    c->setObjectName(QStringLiteral("salesmanCard_") + id);
    // The selector names this one frame, so the border is not inherited by the labels inside. It
    // has to match the object name set above.
    c->setStyleSheet(QStringLiteral("QFrame#salesmanCard_%1 { background: white; border-radius: 8px; border: %2 solid %3; }")
                         .arg(id, config ? QStringLiteral("2px") : QStringLiteral("1px"),
                              config ? QString::fromLatin1(kGreen) : QStringLiteral("#E0E0E0")));
    auto* col = new QVBoxLayout(c);
    auto* top = new QHBoxLayout;
    top->addWidget(customer_ui::avatar(QStringLiteral("👤"), config ? kGreen : "#9E9E9E", 40, c));
    auto* names = new QVBoxLayout;
    names->addWidget(label(q(salesman.name), QStringLiteral("salesmanName"), c, nullptr, true));
    // The phone number stands in when there is no staff code, so salesmen of the same name can
    // still be told apart.
    names->addWidget(label(q(salesman.staffCode.empty() ? salesman.phone : salesman.staffCode),
                           QStringLiteral("salesmanCode"), c, kGrey));
    top->addLayout(names, 1);
    auto* badge = label(config ? QStringLiteral("%1 Tiers").arg(config->tiers.size()) : QStringLiteral("No Target Set"),
                        QStringLiteral("tierBadge"), c);
    badge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 10px; padding: 2px 10px;"
                                        " font-weight: bold;")
                             .arg(config ? kGreen : kOrange));
    top->addWidget(badge);
    if (config) {
        auto* remove = new QToolButton(c);
        remove->setObjectName(QStringLiteral("deleteConfig_") + id);
        remove->setText(QStringLiteral("🗑"));
        remove->setToolTip(QStringLiteral("Delete"));
        remove->setAutoRaise(true);
        remove->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; }").arg(kRed));
        // config points into configs_, so the click handler keeps its own copy.
        const IncentiveConfigModel copy = *config;
        connect(remove, &QToolButton::clicked, this, [this, copy] { deleteConfig(copy); });
        top->addWidget(remove);
    }
    col->addLayout(top);
    if (config) {
        auto* line = new QFrame(c);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
        col->addWidget(line);
        auto* chips = new QHBoxLayout;
        for (const IncentiveTierConfig& t : config->tiers) {
            // The chip is shown as rich text, so the tier name is escaped; a name such as A<B
            // would otherwise be read as markup.
            QString text = QStringLiteral("<b>%1</b><br>Sales: %2").arg(q(t.tierName).toHtmlEscaped(),
                                                                        q(fmt::moneyWhole(t.salesTarget)));
            // A commission target of zero is left out, while sales and bonus are shown even at
            // zero.
            if (t.commissionTarget > 0) text += QStringLiteral("<br>Comm: ") + q(fmt::moneyWhole(t.commissionTarget));
            text += QStringLiteral("<br>Bonus: ") + q(fmt::moneyWhole(t.bonusAmount));
            auto* chip = label(text, QStringLiteral("tierChip"), c);
            chip->setTextFormat(Qt::RichText);
            chip->setStyleSheet(QStringLiteral("background: #F1F8E9; border-radius: 6px; padding: 6px; font-size: 11px;"));
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        col->addLayout(chips);
    }
    return c;
}

// Opens the tier dialog for the shown month and supplies the callback that does the writing. The
// dialog knows nothing of the database and learns the outcome through accept or saveFailed.
void IncentiveConfigScreen::showConfigDialog(const UserModel& salesman) {
    QPointer<IncentiveConfigScreen> self(this);
    auto* dialog = new TierDialog(this, salesman, month_, year_, configFor(salesman.id),
                                  [self](TierDialog* d, IncentiveConfigModel config) {
        if (!self) return;
        FirestoreService* fs = self->ctx_.firestore;
        // The dialog may be gone when the write answers, so it is held weakly and tested. On
        // success the reload and the message follow whether or not it is still there.
        QPointer<TierDialog> dialog(d);
        runAsync(
            self.data(),
            [fs, config] {
                if (!fs) throw std::runtime_error("no database");
                fs->saveIncentiveConfig(config);
            },
            [self, dialog] {
                if (dialog) dialog->accept();
                self->loadData();
                showSuccess(self, QStringLiteral("Target saved successfully"));
            },
            [dialog](const QString& e) {
                if (dialog) dialog->saveFailed(QStringLiteral("Error saving: ") + e);
            },
            AsyncOptions{.busy = false});
    });
    // open returns at once, so the result arrives through the callback above and not from this
    // call.
    dialog->open();
}

// Asks first and deletes only on confirmation. The question names the salesman from the config and
// the month from the pickers.
void IncentiveConfigScreen::deleteConfig(const IncentiveConfigModel& config) {
    const QString text = QStringLiteral("Remove incentive targets for %1 for %2 %3?")
                             .arg(q(config.salesmanName), q(staff_rules::monthName(month_)))
                             .arg(year_);
    QPointer<IncentiveConfigScreen> self(this);
    // Only the id is needed later. It is copied because the referenced config belongs to the
    // card's click handler and may not outlive a reload.
    const std::string id = config.id;
    auto* dialog = askConfirmation(this, QStringLiteral("deleteTargetDialog"), QStringLiteral("Delete Target?"), text,
                                   QStringLiteral("Cancel"), QStringLiteral("Delete"), [self, id] {
        if (!self) return;
        FirestoreService* fs = self->ctx_.firestore;
        runAsync(
            self.data(),
            [fs, id] {
                if (!fs) throw std::runtime_error("no database");
                fs->deleteIncentiveConfig(id);
            },
            [self] { self->loadData(); },
            [self](const QString& e) { showError(self, QStringLiteral("Error: ") + e); });
    });
    // Finds the confirm button by its object name to colour it red. If none is found the dialog
    // still works, just without the colour.
    if (auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("dialogConfirm")))
        confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }").arg(kRed));
}

}  // namespace tallyvo

#include "moc_incentive_config_screen.cpp"
