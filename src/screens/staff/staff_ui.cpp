/*
 * Decides whether the signed-in user may use a staff page and builds the widgets those pages
 * share. The user comes from the context's session, and the access policy functions judge him
 * against an action name or a console page number. mayOpen joins that answer with the need for a
 * selected business and fills the page's body with a message when either is missing.
 * businessDatabase makes the business check again by throwing, at the moment a read begins.
 */
#include "screens/staff/staff_ui.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <stdexcept>

#include "components/app_bar.h"
#include "core/access_policy.h"
#include "core/app_context.h"
#include "screens/customers/customer_ui.h"
#include "services/firestore_service.h"
#include "services/session.h"

namespace tallyvo::staff_ui {

std::optional<UserModel> signedInUser(const AppContext& ctx) {
    // A context without a session counts as nobody signed in, so the policy functions are still
    // asked, with no user.
    return ctx.session ? ctx.session->currentUser() : std::nullopt;
}

bool allowed(const AppContext& ctx, std::string_view action) { return mayPerform(action, signedInUser(ctx)); }

bool consolePageAllowed(const AppContext& ctx, int page) { return mayOpenConsolePage(page, signedInUser(ctx)); }

QWidget* refusedPage(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("accessRefused"));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #757575; font-size: 15px; padding: 32px;"));
    return l;
}

std::string currentBusiness(const AppContext& ctx) {
    return ctx.firestore ? ctx.firestore->_currentBusinessId() : std::string();
}

bool mayOpen(PageScaffold& page, const AppContext& ctx, int consolePage) {
    const bool allowed = consolePageAllowed(ctx, consolePage);
    // The right is judged before the business: a user without it reads kOwnerOrAccountant even
    // when no business is selected either, and kNoBusiness is left for those who have the right.
    if (allowed && !currentBusiness(ctx).empty()) return true;
    page.bodyLayout()->addWidget(refusedPage(page.body(), allowed ? kNoBusiness : kOwnerOrAccountant), 1);
    return false;
}

FirestoreService& businessDatabase(FirestoreService* fs) {
    if (!fs) throw std::runtime_error("no database");
    if (fs->_currentBusinessId().empty()) throw std::runtime_error("no business is selected");
    return *fs;
}

MessagePage messagePage(QWidget* parent, const QString& messageName, const char* colour, const QString& icon,
                        const QString& retryName) {
    // retry stays null unless a retryName is given, so a caller may connect it only when it named
    // the button.
    MessagePage m{new QWidget(parent), nullptr, nullptr};
    auto* column = new QVBoxLayout(m.page);
    column->addStretch(1);
    if (!icon.isEmpty()) column->addWidget(customer_ui::label(icon, {}, m.page, colour, false, 40), 0, Qt::AlignCenter);
    m.message = customer_ui::label({}, messageName, m.page, colour);
    m.message->setWordWrap(true);
    m.message->setAlignment(Qt::AlignCenter);
    column->addWidget(m.message);
    if (!retryName.isEmpty()) {
        m.retry = new QPushButton(QStringLiteral("Retry"), m.page);
        m.retry->setObjectName(retryName);
        column->addWidget(m.retry, 0, Qt::AlignCenter);
    }
    column->addStretch(1);
    return m;
}

QPushButton* addButtonRow(QBoxLayout* layout, QWidget* parent, const QString& text, const QString& name) {
    // The row has no parent until addLayout hands it to `layout`, which then owns it; the button
    // belongs to `parent` from the start.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* add = new QPushButton(text, parent);
    add->setObjectName(name);
    // The height in the style sheet: the theme's own min-height would
    // otherwise win over a minimum set on the widget once it is polished.
    add->setStyleSheet(QStringLiteral("QPushButton { background: #FF9800; color: white; border-radius: 22px;"
                                      " padding: 0 20px; font-weight: bold; min-height: 44px; }"));
    row->addWidget(add);
    layout->addLayout(row);
    return add;
}

}  // namespace tallyvo::staff_ui
