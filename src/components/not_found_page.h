#pragma once
// The page of a route name that has no page.

#include "components/app_bar.h"

namespace tallyvo {

class NotFoundPage : public PageScaffold {
    Q_OBJECT
public:
    NotFoundPage(AppContext& ctx, const QString& routeName, QWidget* parent = nullptr);
};

}  // namespace tallyvo
