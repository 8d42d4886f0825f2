#include "screens/staff/staff_ui.h"

#include <QLabel>

#include "core/access_policy.h"
#include "core/app_context.h"
#include "services/firestore_service.h"
#include "services/session.h"

namespace tallyvo::staff_ui {

std::optional<UserModel> signedInUser(const AppContext& ctx) {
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

}  // namespace tallyvo::staff_ui
