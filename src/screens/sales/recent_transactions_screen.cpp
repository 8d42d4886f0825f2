/*
 * Puts the feed view into a page with a title bar and lets it fill the body. The view starts its
 * first read in its own constructor; the refresh action only calls loadTransactions on it again.
 */
#include "screens/sales/recent_transactions_screen.h"

#include <QVBoxLayout>

#include "screens/sales/recent_transactions_view.h"

namespace tallyvo {

RecentTransactionsScreen::RecentTransactionsScreen(AppContext& ctx, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Recent Transactions"), parent) {
    setObjectName(QStringLiteral("recentTransactionsScreen"));
    view_ = new RecentTransactionsView(ctx, body());
    bodyLayout()->setContentsMargins(8, 8, 8, 0);
    bodyLayout()->addWidget(view_, 1);
    appBar()->addRefreshAction(QStringLiteral("refreshTransactions"), [this] { view_->loadTransactions(); });
}

}  // namespace tallyvo

#include "moc_recent_transactions_screen.cpp"
