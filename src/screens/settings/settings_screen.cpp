/*
 * Builds the settings page once, in the constructor, as a column of tappable rows, and answers
 * their taps. Texts that vary with the language or the running version are left blank there and
 * filled by refreshTexts, which runs again when the locale changes. The update check runs through
 * runAsync, with checking_ barring a second one, and its outcome picks the dialog that follows.
 * Feedback and update links leave through opener(), which the hooks can replace, as they can the
 * version and the feedback settings. Version data must be loaded before the texts are refreshed,
 * and a language switch may replace the page itself, so nothing of it is used afterwards.
 */
#include "screens/settings/settings_screen.h"

#include <QButtonGroup>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <any>

#include "components/app_bar.h"
#include "components/async_call.h"
#include "components/busy_indicator.h"
#include "components/dialogs.h"
#include "components/qt_text.h"
#include "components/role_menus.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "core/navigator.h"
#include "core/page_registry.h"
#include "core/session_actions.h"
#include "l10n/language_provider.h"
#include "platform/device/link_opener.h"
#include "screens/customers/customer_ui.h"
#include "screens/settings/settings_rules.h"
#include "services/build_settings.h"
#include "services/firestore_service.h"
#include "services/session.h"

namespace tallyvo {

namespace {

// The update dialog; a required update closes only through "Update Now".
class UpdateDialog final : public AppDialog {
public:
    // The caller passes closable as the opposite of forceUpdate, and the flag is fixed for the
    // dialog's life.
    UpdateDialog(QWidget* parent, bool closable)
        : AppDialog(parent, QStringLiteral("updateDialog"), QStringLiteral("⟳ Update Available")),
          closable_(closable) {}
    // QDialog sends Escape here as well as the Later button, so swallowing the call keeps a
    // required update on screen. accept() is not overridden, which leaves "Update Now" working in
    // both cases.
    void reject() override {
        if (closable_) AppDialog::reject();
    }

private:
    bool closable_;
};

// Small wrapped text in grey unless the caller names another colour; the update dialog passes red
// for a link it refuses. The colour goes straight into the style sheet, so it must be one that Qt
// style sheets accept.
QLabel* noteLabel(const QString& text, QWidget* parent, const char* colour = "#757575") {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(QLatin1String(colour)));
    return l;
}

}  // namespace

// The context is kept by reference and must outlive the page. The rows come first and refreshTexts
// last, because that method writes to the title bar and to the language and version labels without
// checking that they exist.
SettingsScreen::SettingsScreen(AppContext& ctx, SettingsHooks hooks, QWidget* parent)
    : QWidget(parent), ctx_(ctx), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("settingsScreen"));
    // Without a database updates_ stays null and the page still opens; _checkForUpdate deals with
    // the null when the button is pressed. hooks_ is read here rather than the parameter, which
    // has already been moved from.
    if (ctx_.firestore) updates_ = std::make_unique<AppUpdateService>(ctx_.firestore->database(), hooks_.packageInfo);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Its title where nothing above titles it (the console's wide page area);
    // the narrow console's tab bar hides it.
    titleBar_ = new AppBar(QStringLiteral("Settings"), this);
    titleBar_->setProperty("pageTitleBar", true);
    outer->addWidget(titleBar_);
    auto* scroll = new QScrollArea(this);
    // Lets the page follow the width of the scroll area, so the wrapped subtitles break to fit a
    // narrow window instead of widening the page.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(2);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    const auto header = [&](const QString& text) {
        auto* l = new QLabel(text, page);
        l->setStyleSheet(QStringLiteral("color: #757575; font-size: 13px; font-weight: 600; padding: 12px 4px 4px;"));
        column->addWidget(l);
    };
    const auto divider = [&] {
        auto* d = new QFrame(page);
        d->setFrameShape(QFrame::HLine);
        d->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
        column->addWidget(d);
    };
    // One row: icon, title, subtitle, a chevron when it does something.
    const auto row = [&](const QString& name, const QString& icon, const QString& title, const QString& subtitle,
                         std::function<void()> onTap, QLabel** subtitleOut = nullptr) {
        // Must be read before the next line moves onTap away; a moved-from std::function no longer
        // tells whether it held anything. The result decides both the hand cursor and the chevron.
        const bool acts = static_cast<bool>(onTap);
        auto* frame = new customer_ui::TapFrame(std::move(onTap), page);
        frame->setObjectName(name);
        // The selector names this one frame because QLabel is a QFrame too: a plain QFrame rule
        // would also give the labels inside the white rounded background.
        frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: 8px; }").arg(name));
        if (acts) frame->setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(frame);
        line->setContentsMargins(12, 10, 12, 10);
        auto* glyph = new QLabel(icon, frame);
        glyph->setFixedWidth(28);
        glyph->setStyleSheet(QStringLiteral("font-size: 18px;"));
        line->addWidget(glyph);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* t = new QLabel(title, frame);
        t->setObjectName(name + QStringLiteral("Title"));
        t->setStyleSheet(QStringLiteral("font-size: 14px;"));
        texts->addWidget(t);
        // Tests for null, not for empty. Logout passes QString() and gets no second line, while
        // the language and version rows pass an empty, non-null text so that the label exists for
        // refreshTexts to fill.
        if (!subtitle.isNull()) {
            auto* s = noteLabel(subtitle, frame);
            s->setObjectName(name + QStringLiteral("Text"));
            texts->addWidget(s);
            if (subtitleOut) *subtitleOut = s;
        }
        line->addLayout(texts, 1);
        if (acts) {
            auto* chevron = new QLabel(QStringLiteral("›"), frame);
            chevron->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 20px;"));
            line->addWidget(chevron);
        }
        column->addWidget(frame);
        // Handed back so that a caller can append widgets at the right end of the row, as the
        // version row does with its button and spinner.
        return line;
    };

    // Read once while the page is built, so the commission row reflects who was signed in at that
    // moment.
    const auto user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;

    header(QStringLiteral("Preferences"));
    row(QStringLiteral("settingsLanguage"), QStringLiteral("🌐"), QStringLiteral("Language"), QString(""),
        [this] { switchLanguage(); }, &languageText_);
    row(QStringLiteral("settingsTheme"), QStringLiteral("🎨"), QStringLiteral("Theme"), QStringLiteral("Light Mode"),
        [this] { SnackBar::show(this, QStringLiteral("Theme selection coming soon"), SnackKind::Info, 2000); });
    row(QStringLiteral("settingsNotifications"), QStringLiteral("🔔"), QStringLiteral("Notifications"),
        QStringLiteral("Manage notification preferences"), [this] { openPage(page::notificationSettings); });
    // Needs the owner role and a registered page. Without the second test the row could appear and
    // do nothing, since openPage returns silently for a name it does not find.
    if (user && user->role == UserRole::owner && ctx_.pages && ctx_.pages->contains(page::commissionSettings))
        row(QStringLiteral("settingsCommission"), QStringLiteral("%"), QStringLiteral("Commission Settings"),
            QStringLiteral("Rate & profit margin"), [this] { openPage(page::commissionSettings); });
    divider();

    header(QStringLiteral("About"));
    // The empty handler makes this a row that does not act: no hand cursor and no chevron, which
    // leaves the right end to the button and spinner added below.
    QHBoxLayout* versionLine = row(QStringLiteral("settingsVersion"), QStringLiteral("📱"), QStringLiteral("App Version"),
                                   QString(""), {}, &versionText_);
    // Made without a parent; adding it to the row's layout gives it to the row's frame, which then
    // owns it. The same goes for the spinner.
    checkButton_ = new QPushButton(QStringLiteral("⟳ Check Update"));
    checkButton_->setObjectName(QStringLiteral("settingsCheckUpdate"));
    checkButton_->setProperty("flat", true);
    connect(checkButton_, &QPushButton::clicked, this, [this] { _checkForUpdate(); });
    versionLine->addWidget(checkButton_);
    // Shares the button's place: _checkForUpdate hides one as it shows the other, so it starts
    // hidden.
    checkSpinner_ = new Spinner(QColor(0x19, 0x76, 0xD2), 20);
    checkSpinner_->setObjectName(QStringLiteral("settingsChecking"));
    checkSpinner_->hide();
    versionLine->addWidget(checkSpinner_);
    row(QStringLiteral("settingsCompany"), QStringLiteral("🏢"), QStringLiteral("Company"),
        QStringLiteral("Zorbani Suppliers"), {});
    row(QStringLiteral("settingsFeedback"), QStringLiteral("💬"), QStringLiteral("Give Feedback to Developers"),
        QStringLiteral("Report bugs, request features, or share ideas"), [this] { _showFeedbackDialog(); });
    divider();

    header(QStringLiteral("Account"));
    row(QStringLiteral("settingsLogout"), QStringLiteral("⎋"), QStringLiteral("Logout"), QString(),
        [this] { signOutToLogin(ctx_); });
    // Takes up the spare height, keeping the rows together at the top of a tall window.
    column->addStretch(1);

    if (ctx_.language) connect(ctx_.language, &LanguageProvider::localeChanged, this, [this] { refreshTexts(); });
    // Comes before refreshTexts, which builds the version line from the three fields set here; in
    // the other order the row would show the initial "..." as its version.
    _loadVersionInfo();
    refreshTexts();
}

SettingsScreen::~SettingsScreen() = default;

// An opener from the hooks is borrowed, not owned, and must live as long as the page uses it.
// Otherwise one desktop opener is built on the first call and shared by every settings page after
// that.
LinkOpener& SettingsScreen::opener() {
    if (hooks_.opener) return *hooks_.opener;
    static DesktopLinkOpener desktop;
    return desktop;
}

// Takes the version and build from the hooks as a pair, or both from the build's constants. The
// version row, the update dialogs and the feedback message all read the fields set here, so they
// name the same version.
void SettingsScreen::_loadVersionInfo() {
    const AppUpdateService::PackageInfo info =
        hooks_.packageInfo ? *hooks_.packageInfo : AppUpdateService::PackageInfo{build::kVersion, build::kBuildNumber};
    version_ = info.version;
    build_ = info.buildNumber;
    platform_ = settings::platformLabel();
}

// Without a language provider the page counts as English. Any code other than "en" is shown as
// Nepali, which agrees with the switch: nextLanguage leads from every such code back to English.
void SettingsScreen::refreshTexts() {
    const QString code = ctx_.language ? ctx_.language->languageCode() : QStringLiteral("en");
    titleBar_->setTitle(ctx_.language ? ctx_.language->text(Txt::settings) : QStringLiteral("Settings"));
    languageText_->setText(code == QLatin1String("en") ? QStringLiteral("English") : QStringLiteral("नेपाली (Nepali)"));
    versionText_->setText(q(settings::versionSubtitle(version_, build_, platform_)));
}

void SettingsScreen::switchLanguage() {
    if (!ctx_.language) return;
    const QString next = q(settings::nextLanguage(ctx_.language->languageCode().toStdString()));
    // The console rebuilds its pages on a new language, this one included.
    QWidget* win = window();
    // This can destroy the page while the call is still running. The window and the new code are
    // therefore held in locals beforehand, and no member may be touched from here on.
    ctx_.language->setLocale(next);
    // Shown on the window, which stays when the page is rebuilt. The message is worded in the
    // language being left: a switch to "ne" is announced in English, a switch to English in
    // Nepali.
    SnackBar::show(win,
                   next == QLatin1String("ne") ? QStringLiteral("Language changed to Nepali")
                                               : QStringLiteral("भाषा अंग्रेजीमा परिवर्तन गरियो"),
                   SnackKind::Info, 2000);
}

// Does nothing when the navigator, the registry or the named page is absent. The factory gets an
// empty std::any, so only pages that need no argument can be opened this way.
void SettingsScreen::openPage(const QString& name) {
    if (!ctx_.navigator || !ctx_.pages) return;
    const PageFactory* factory = ctx_.pages->find(name);
    if (!factory) return;
    try {
        // A factory may return null, and then nothing is pushed. One that throws is logged and the
        // user stays on the settings page, rather than the exception escaping into Qt's event
        // handling.
        if (QWidget* w = (*factory)(ctx_, std::any())) ctx_.navigator->pushPage(w, true);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Cannot open" << name << ":" << e.what();
    }
}

// A second call while one check runs returns at once. The flag, the button and the spinner change
// together here and are put back together by the lambda below.
void SettingsScreen::_checkForUpdate() {
    if (checking_) return;
    checking_ = true;
    checkButton_->hide();
    checkSpinner_->show();
    // Called from both the result and the error callback, so neither way out leaves the spinner
    // turning or checking_ set. The signal goes out last, when isChecking() already answers false.
    const auto ended = [this] {
        checking_ = false;
        checkSpinner_->hide();
        checkButton_->show();
        emit updateCheckEnded();
    };
    // The work lambda gets this pointer alone and not the page, which keeps widgets and members
    // out of it.
    AppUpdateService* service = updates_.get();
    runAsync(
        this,
        [service] {
            // Only the error text is set; which dialog follows rests on the outcome a fresh
            // UpdateCheck starts with.
            if (!service) {
                UpdateCheck none;
                none.error = "no database";
                return none;
            }
            return service->checkForUpdate();
        },
        [this, ended](UpdateCheck result) {
            // First, so that the button is back and the signal sent before a dialog opens.
            ended();
            switch (result.outcome) {
                case UpdateCheck::Outcome::Newer: _showUpdateAvailableDialog(result.info); break;
                case UpdateCheck::Outcome::Current: _showUpToDateDialog(); break;
                case UpdateCheck::Outcome::NotPublished:
                    showInfoDialog(this, QStringLiteral("updateNotPublished"), QStringLiteral("Update Check"),
                                   QStringLiteral("No update information is published for this installation"));
                    break;
                case UpdateCheck::Outcome::Failed:
                    showInfoDialog(this, QStringLiteral("updateFailed"), QStringLiteral("Update Check"),
                                   QStringLiteral("Couldn't check for updates: ") + q(result.error));
                    break;
            }
        },
        [ended](const QString&) { ended(); }, AsyncOptions{.busy = false});
}

void SettingsScreen::_showUpToDateDialog() {
    showInfoDialog(this, QStringLiteral("upToDateDialog"), QStringLiteral("✅ Up to Date"),
                   QStringLiteral("You're running the latest version (v%1).").arg(q(version_)));
}

// A required update changes three things: the dialog cannot be dismissed, the red warning appears
// and "Later" is left out. An optional one has "Later" and closes as usual. "Update Now" only
// accepts the dialog; the link is opened in the callback handed to openWith.
void SettingsScreen::_showUpdateAvailableDialog(const UpdateInfo& info) {
    auto* dialog = new UpdateDialog(this, !info.forceUpdate);
    // The label is rich text, so both versions are escaped. From 1.0.0 to 1.1.0 it shows v1.0.0
    // struck through, an arrow and v1.1.0 in bold green. Passing both to one arg() call keeps a
    // percent sign in the first from being taken for a placeholder.
    auto* versions = new QLabel(QStringLiteral("<s>v%1</s> &nbsp;→&nbsp; <b style='color:#2E7D32'>v%2</b>")
                                    .arg(q(version_).toHtmlEscaped(), q(info.latestVersion).toHtmlEscaped()),
                                dialog);
    versions->setObjectName(QStringLiteral("updateVersions"));
    versions->setTextFormat(Qt::RichText);
    versions->setStyleSheet(QStringLiteral("background: #F5F5F5; border-radius: 8px; padding: 10px;"));
    dialog->contentLayout()->addWidget(versions);
    auto* whatsNew = new QLabel(QStringLiteral("What's New:"), dialog);
    whatsNew->setStyleSheet(QStringLiteral("font-weight: bold;"));
    dialog->contentLayout()->addWidget(whatsNew);
    auto* notes = new QLabel(q(info.releaseNotes), dialog);
    notes->setObjectName(QStringLiteral("updateNotes"));
    notes->setWordWrap(true);
    // A QLabel otherwise guesses the format, and release notes that look like markup would be
    // rendered instead of shown as written.
    notes->setTextFormat(Qt::PlainText);
    dialog->contentLayout()->addWidget(notes);
    if (info.forceUpdate) {
        auto* warning = new QLabel(QStringLiteral("⚠ This update is required to continue using the app."), dialog);
        warning->setObjectName(QStringLiteral("updateRequired"));
        warning->setWordWrap(true);
        warning->setStyleSheet(QStringLiteral("background: #FFEBEE; color: #C62828; border-radius: 6px; padding: 8px;"));
        dialog->contentLayout()->addWidget(warning);
    }
    // Empty when the address is refused. That only changes the line shown below, to a red notice
    // in place of the host name; "Update Now" is still offered and the address is tested again
    // once it is pressed.
    const auto link = AppUpdateService::safeUpdateLink(info.updateUrl);
    if (!info.updateUrl.empty()) {
        auto* where = noteLabel(link ? QStringLiteral("Opens %1 in your browser").arg(link->host())
                                 : QStringLiteral("This update link cannot be opened"),
                            dialog, link ? "#757575" : "#C62828");
        where->setObjectName(QStringLiteral("updateHost"));
        where->setTextFormat(Qt::PlainText);
        dialog->contentLayout()->addWidget(where);
    }
    if (!info.forceUpdate)
        connect(dialog->addButton(QStringLiteral("updateLater"), QStringLiteral("Later"), true), &QPushButton::clicked,
                dialog, &QDialog::reject);
    connect(dialog->addButton(QStringLiteral("updateNow"), QStringLiteral("⬇ Update Now")), &QPushButton::clicked, dialog,
            &QDialog::accept);
    // Copied because info belongs to the result of the check, which may be gone by the time the
    // user answers the dialog. The QPointer covers the page in the same way, turning null if it is
    // destroyed meanwhile.
    const std::string url = info.updateUrl;
    QPointer<SettingsScreen> self(this);
    dialog->openWith([self, url] {
        if (!self || url.empty()) return;
        if (!AppUpdateService::safeUpdateLink(url)) {
            showError(self, QStringLiteral("This update link cannot be opened"));
            return;
        }
        AppUpdateService::launchUpdate(self->opener(), url);
    });
}

void SettingsScreen::_showFeedbackDialog() {
    const std::string number = hooks_.feedbackNumber ? *hooks_.feedbackNumber : build::kFeedbackNumber;
    const std::string address = hooks_.feedbackChatAddress ? *hooks_.feedbackChatAddress : build::kFeedbackChatAddress;
    // A trial run with an empty message: the link fails only on the address or the number, so a
    // number such as "12ab" is reported now, before the user has typed anything.
    if (!settings::feedbackLink(address, number, "").has_value()) {
        showError(this, QStringLiteral("Feedback is not set up in this build"));
        return;
    }
    auto* dialog = new AppDialog(this, QStringLiteral("feedbackDialog"), QStringLiteral("💬 Feedback to Developers"));
    auto* label = new QLabel(QStringLiteral("Category"), dialog);
    label->setStyleSheet(QStringLiteral("font-weight: 600;"));
    dialog->contentLayout()->addWidget(label);
    auto* chips = new QHBoxLayout;
    auto* group = new QButtonGroup(dialog);
    group->setExclusive(true);
    // Both tables are indexed by position in feedbackCategories(), so they need an entry for each
    // category in the same order. A fifth category without a fifth colour and icon would read past
    // their ends.
    static const char* const kColours[] = {"#E53935", "#FB8C00", "#1E88E5", "#757575"};
    static const char* const kIcons[] = {"🐞", "💡", "💬", "…"};
    const auto& categories = settings::feedbackCategories();
    for (std::size_t i = 0; i < categories.size(); ++i) {
        auto* chip = new QPushButton(QString::fromUtf8(kIcons[i]) + QStringLiteral(" ") + q(categories[i]), dialog);
        chip->setObjectName(QStringLiteral("feedbackCategory_%1").arg(i));
        chip->setCheckable(true);
        // The starting choice is found by its text, so renaming that category in the rules without
        // changing it here would leave no chip checked.
        chip->setChecked(categories[i] == "General Feedback");
        chip->setStyleSheet(QStringLiteral("QPushButton { background: #EEEEEE; color: %1; border-radius: 14px;"
                                           " padding: 5px 10px; }"
                                           "QPushButton:checked { background: %1; color: white; font-weight: bold; }")
                                .arg(QLatin1String(kColours[i])));
        // The index serves as the button id, which lets the send handler look the category up
        // again from checkedId().
        group->addButton(chip, static_cast<int>(i));
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    dialog->contentLayout()->addLayout(chips);
    auto* edit = new QPlainTextEdit(dialog);
    edit->setObjectName(QStringLiteral("feedbackText"));
    edit->setPlaceholderText(QStringLiteral("Describe your feedback, issue, or suggestion..."));
    // Room for five lines of text plus 16 pixels for the frame and margins: with a line spacing of
    // 17 that is 5 * 17 + 16 = 101.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 5 + 16);
    dialog->contentLayout()->addWidget(edit);
    dialog->contentLayout()->addWidget(
        noteLabel(QStringLiteral("App v%1 • %2").arg(q(version_), q(platform_)), dialog));
    connect(dialog->addButton(QStringLiteral("feedbackCancel"), QStringLiteral("Cancel"), true), &QPushButton::clicked,
            dialog, &QDialog::reject);
    auto* send = dialog->addButton(QStringLiteral("feedbackSend"), QStringLiteral("➤ Send via WhatsApp"));
    connect(send, &QPushButton::clicked, dialog, [this, dialog, edit, group, number, address] {
        // Trimmed first, so a text of spaces or line feeds counts as empty. The warning then
        // leaves the dialog open with the chosen category intact.
        const std::string text = edit->toPlainText().trimmed().toStdString();
        if (text.empty()) {
            showWarning(dialog, QStringLiteral("Please enter your feedback"));
            return;
        }
        // checkedId() is -1 when no chip is checked; that becomes 0, the first category, instead
        // of an index out of range.
        const int chosen = std::max(0, group->checkedId());
        const std::string category = settings::feedbackCategories()[static_cast<std::size_t>(chosen)];
        // The text and category have been copied out by now, and nothing below reads the dialog's
        // widgets, which may go away once it closes. An error is therefore shown on the page.
        dialog->accept();
        const auto user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
        const std::string message = settings::feedbackMessage(category, text, user, version_, build_, platform_);
        const auto link = settings::feedbackLink(address, number, message);
        // A link that cannot be built and one that nothing opens end in the same message. The
        // order matters: open() is reached only when there is a link to dereference.
        if (!link || !opener().open(*link))
            showError(this, QStringLiteral("Could not open WhatsApp: no program could open the link"));
    });
    // At most 520 wide, and 24 less than the window when that is smaller: a window of 400 gives
    // 376.
    dialog->resize(std::min(520, window()->width() - 24), dialog->sizeHint().height());
    dialog->openWith({});
}

}  // namespace tallyvo

#include "moc_settings_screen.cpp"
