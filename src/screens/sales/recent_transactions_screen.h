#pragma once
// The recent transactions feed as a page of its own: the owner console's
// "Recent Transactions" page and tab, and the accountant's card. The
// desktop's refresh button stands in for the pull-down.

#include "components/app_bar.h"

namespace tallyvo {

class RecentTransactionsView;

class RecentTransactionsScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit RecentTransactionsScreen(AppContext& ctx, QWidget* parent = nullptr);

    RecentTransactionsView* view() const { return view_; }

private:
    RecentTransactionsView* view_;
};

}  // namespace tallyvo
