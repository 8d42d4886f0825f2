/*
 * Gives the salesman's screens their texts, their registered pages and the common card look.
 * openPage builds on makePage, which builds on hasPage, so a missing registry, an unknown name and
 * a constructor that throws a standard exception all end as null or false instead of reaching the
 * caller.
 */
#include "screens/salesman/salesman_ui.h"

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>

#include "core/navigator.h"
#include "core/page_registry.h"
#include "l10n/language_provider.h"

namespace tallyvo::salesman_ui {

const AppLocalizations& texts(const AppContext& ctx) {
    // Without a language provider the English texts are used, so callers get a valid reference
    // either way.
    return ctx.language ? ctx.language->texts() : AppLocalizations::forDisplay(QStringLiteral("en"));
}

bool hasPage(const AppContext& ctx, const QString& pageName) { return ctx.pages && ctx.pages->contains(pageName); }

QWidget* makePage(AppContext& ctx, const QString& pageName) {
    if (!hasPage(ctx, pageName)) return nullptr;
    try {
        // The result of find is dereferenced unchecked, which relies on the hasPage test above.
        return (*ctx.pages->find(pageName))(ctx, std::any());
    } catch (const std::exception& e) {
        qWarning().noquote() << "Cannot open" << pageName << ":" << e.what();
        return nullptr;
    }
}

bool openPage(AppContext& ctx, const QString& pageName, std::function<void(const std::any&)> onResult) {
    // Checked before the page is made, so no widget is built that nobody would take over.
    if (!ctx.navigator) return false;
    QWidget* page = makePage(ctx, pageName);
    if (!page) return false;
    ctx.navigator->pushPage(page, true, std::move(onResult));
    return true;
}

QFrame* card(QWidget* parent, const QString& objectName) {
    auto* c = new QFrame(parent);
    c->setObjectName(objectName);
    c->setProperty("card", true);
    auto* column = new QVBoxLayout(c);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    return c;
}

QLabel* heading(const QString& text, QWidget* parent, int pixelSize) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: bold; color: #212121;").arg(pixelSize));
    return l;
}

}  // namespace tallyvo::salesman_ui
