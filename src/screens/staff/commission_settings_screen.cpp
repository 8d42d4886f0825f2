/*
 * Lets a permitted user read and change two percentages, the commission rate and the minimum
 * profit margin. The constructor builds a stack of busy, error and form pages, then loadSettings
 * reads the stored figures and picks the page: the form on success, the error with a Retry button
 * on failure. saveSettings checks the typed text with staff_rules, writes both numbers together
 * and finishes the form. Database work goes through runAsync, and saving_ blocks a second save
 * until the first has answered. A user without the right gets a refusal page, and allowed_ then
 * turns both calls into no-ops.
 */
#include "screens/staff/commission_settings_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "components/async_call.h"
#include "components/card_list.h"
#include "components/form_completion.h"
#include "components/snack_bar.h"
#include "core/access_policy.h"
#include "core/app_context.h"
#include "core/theme.h"
#include "screens/customers/customer_ui.h"
#include "screens/field_error.h"
#include "screens/staff/staff_ui.h"
#include "services/commission_service.h"
#include "services/firestore_service.h"
#include "utils/staff_rules.h"

namespace tallyvo {

using customer_ui::kGrey;
using customer_ui::label;

namespace {

QLineEdit* percentField(const QString& name, const QString& hint, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    // The hint steers on-screen keyboards but does not restrict the text, so letters can still
    // arrive here and the staff_rules checks have to refuse them.
    e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return e;
}

}  // namespace

CommissionSettingsScreen::CommissionSettingsScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Commission Settings"), parent) {
    setObjectName(QStringLiteral("commissionSettingsScreen"));
    allowed_ = staff_ui::allowed(ctx, action::commissionSettings);
    // Returning here leaves stack_, the fields and the save button null, which is why loadSettings
    // and saveSettings test allowed_ before touching them.
    if (!allowed_) {
        bodyLayout()->addWidget(staff_ui::refusedPage(body(), staff_ui::kOwnerOnly), 1);
        return;
    }
    stack_ = new QStackedWidget(body());
    // The order of the addWidget calls fixes the page numbers loadSettings uses: 0 busy, 1 error,
    // 2 form. A page put in between would shift them.
    stack_->addWidget(makeBusyPage(stack_));

    auto* errorPage = new QWidget(stack_);
    auto* errorCol = new QVBoxLayout(errorPage);
    errorCol->addStretch(1);
    loadError_ = label({}, QStringLiteral("settingsLoadError"), errorPage, kRed);
    loadError_->setWordWrap(true);
    loadError_->setAlignment(Qt::AlignCenter);
    errorCol->addWidget(loadError_);
    auto* retry = new QPushButton(QStringLiteral("Retry"), errorPage);
    retry->setObjectName(QStringLiteral("settingsRetry"));
    connect(retry, &QPushButton::clicked, this, &CommissionSettingsScreen::loadSettings);
    errorCol->addWidget(retry, 0, Qt::AlignCenter);
    errorCol->addStretch(1);
    stack_->addWidget(errorPage);

    auto* form = new QWidget(stack_);
    auto* col = new QVBoxLayout(form);
    col->setSpacing(6);
    auto* info = label(QStringLiteral("ⓘ These settings control the default commission calculation for all salesmen."),
                       QStringLiteral("settingsInfo"), form, kBlue);
    info->setWordWrap(true);
    // setStyleSheet replaces the whole sheet, so the label's present style is read back and
    // extended to keep it.
    info->setStyleSheet(info->styleSheet() + QStringLiteral("background: #E3F2FD; border-radius: 8px; padding: 12px;"));
    col->addWidget(info);
    col->addSpacing(12);
    // Adds one titled percentage row with a hidden error label under it. The label is handed back
    // through error, so rateError_ and marginError_ are set once this has run.
    const auto field = [&](const QString& title, QLineEdit* edit, const QString& help, QLabel** error,
                           const QString& errorName) {
        col->addWidget(label(title, {}, form, nullptr, true));
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(label(QStringLiteral("%"), {}, form, kGrey));
        col->addLayout(row);
        *error = label({}, errorName, form, kRed);
        (*error)->hide();
        col->addWidget(*error);
        col->addWidget(label(help, {}, form, kGrey, false, 11));
        col->addSpacing(8);
    };
    rate_ = percentField(QStringLiteral("commissionRateField"), QStringLiteral("e.g. 0.5"), form);
    field(QStringLiteral("Commission Rate (%)"), rate_, QStringLiteral("Percentage of sale amount given as commission"),
          &rateError_, QStringLiteral("commissionRateError"));
    margin_ = percentField(QStringLiteral("minMarginField"), QStringLiteral("e.g. 6.5"), form);
    field(QStringLiteral("Minimum Profit Margin (%)"), margin_,
          QStringLiteral("Products with margin below this won't earn commission"), &marginError_,
          QStringLiteral("minMarginError"));
    // Must follow the two field() calls, which create the error labels passed here. The same
    // checks run again in saveSettings, so typing and saving follow one rule.
    recheckWhileTyping(rate_, rateError_, [](const std::string& t) { return staff_rules::checkRate(t).error; });
    recheckWhileTyping(margin_, marginError_, [](const std::string& t) { return staff_rules::checkMargin(t).error; });
    save_ = new QPushButton(QStringLiteral("💾 Save Settings"), form);
    save_->setObjectName(QStringLiteral("saveSettingsButton"));
    save_->setMinimumHeight(44);
    connect(save_, &QPushButton::clicked, this, &CommissionSettingsScreen::saveSettings);
    col->addWidget(save_);
    col->addStretch(1);
    stack_->addWidget(form);
    bodyLayout()->addWidget(stack_, 1);
    // Comes last because it switches pages and fills fields that must exist by now.
    loadSettings();
}

void CommissionSettingsScreen::loadSettings() {
    if (!allowed_) return;
    // Without a business no read is started. Retry comes back through this test, so a business
    // chosen in the meantime is picked up.
    if (staff_ui::currentBusiness(ctx_).empty()) {
        loadError_->setText(staff_ui::kNoBusiness);
        stack_->setCurrentIndex(1);
        return;
    }
    stack_->setCurrentIndex(0);
    FirestoreService* fs = ctx_.firestore;
    runAsync(
        this,
        [fs] {
            if (!fs) throw std::runtime_error("no database");
            return CommissionSettings::from(fs->getCommissionSettings());
        },
        [this](CommissionSettings s) {
            // Both fields are filled before the form page is shown, so the user does not see it
            // empty first.
            rate_->setText(q(staff_rules::percentText(s.commissionRate)));
            margin_->setText(q(staff_rules::percentText(s.minProfitMarginPercent)));
            stack_->setCurrentIndex(2);
        },
        [this](const QString& e) {
            loadError_->setText(QStringLiteral("Error loading settings: ") + e);
            stack_->setCurrentIndex(1);
        },
        AsyncOptions{.busy = false});
}

// Keeps the flag and the button in step. Both outcomes of a save call it with false, otherwise the
// form would stay locked.
void CommissionSettingsScreen::setSaving(bool saving) {
    saving_ = saving;
    save_->setEnabled(!saving);
    save_->setText(saving ? QStringLiteral("Saving...") : QStringLiteral("💾 Save Settings"));
}

void CommissionSettingsScreen::saveSettings() {
    if (!allowed_ || saving_) return;
    const staff_rules::PercentCheck rate = staff_rules::checkRate(rate_->text().toStdString());
    const staff_rules::PercentCheck margin = staff_rules::checkMargin(margin_->text().toStdString());
    // Both fields are marked before the return below, so two bad entries show two errors at once.
    // A field that passes has its old error text and mark cleared in the same pass.
    for (auto [error, field, check] : {std::tuple{rateError_, rate_, &rate}, std::tuple{marginError_, margin_, &margin}}) {
        error->setText(q(check->error));
        error->setVisible(!check->error.empty());
        theme::setFieldError(field, !check->error.empty());
    }
    if (!rate.value || !margin.value) return;
    if (staff_ui::currentBusiness(ctx_).empty()) {
        showError(this, QStringLiteral("Error saving settings: ") + staff_ui::kNoBusiness);
        return;
    }
    setSaving(true);
    FirestoreService* fs = ctx_.firestore;
    // The work gets plain copies of the checked numbers and reads no widget, so edits made while
    // it runs cannot change what is stored.
    const double r = *rate.value;
    const double m = *margin.value;
    runAsync(
        this,
        [fs, r, m] {
            if (!fs) throw std::runtime_error("no database");
            // Tested again inside the work, since the business could have changed after the check
            // above.
            if (fs->_currentBusinessId().empty()) throw std::runtime_error("no business is selected");
            fs->saveCommissionSettings(r, m);
        },
        [this] {
            setSaving(false);
            showSuccess(this, QStringLiteral("Commission settings saved"));
            finishForm(ctx_, this, std::any(true));
        },
        [this](const QString& e) {
            // The typed figures stay in the fields, so the user can press save again.
            setSaving(false);
            showError(this, QStringLiteral("Error saving settings: ") + e);
        },
        AsyncOptions{.busy = false});
}

}  // namespace tallyvo

#include "moc_commission_settings_screen.cpp"
