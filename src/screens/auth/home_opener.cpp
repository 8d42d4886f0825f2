/*
 * Opens a user's home, preferring a widget built by the page registry and falling back to the
 * named route when there is no page name, registry, factory or widget.
 */
#include "screens/auth/home_opener.h"

#include <QDebug>

#include <exception>

#include "core/app_context.h"
#include "core/navigator.h"
#include "core/page_registry.h"
#include "screens/auth/sign_in_rules.h"

namespace tallyvo::sign_in {

void openHome(AppContext& ctx, const UserModel& user, bool clearAll) {
    if (!ctx.navigator) return;
    const HomeRoute home = homeRouteFor(user);
    if (!home.page.isEmpty() && ctx.pages) {
        if (const PageFactory* factory = ctx.pages->find(home.page)) {
            QWidget* page = nullptr;
            try {
                page = (*factory)(ctx, std::any());
            } catch (const std::exception& e) {
                // A factory that throws leaves page null, so the sign-in goes on to the named
                // route below instead of stopping here.
                qWarning().noquote() << "Cannot open" << home.page << ":" << e.what();
            }
            if (page) {
                if (clearAll) ctx.navigator->clearAndPushPage(page, false);
                else ctx.navigator->replacePage(page, false);
                return;
            }
        }
    }
    if (clearAll) ctx.navigator->clearAndPush(home.name, home.args);
    else ctx.navigator->replace(home.name, home.args);
}

}  // namespace tallyvo::sign_in
