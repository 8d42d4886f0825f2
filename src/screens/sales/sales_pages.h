#pragma once
// Building the sales entry screen over the running application's services:
// the route, the menus, the console and the order and sales lists all open
// it through here.

#include <memory>
#include <optional>

#include "models/order_model.h"
#include "models/sales_model.h"

class QWidget;

namespace tallyvo {

struct AppContext;
class LinkOpener;
class SalesEntryBackend;

// The desktop's link opener (invoice pages, SMS and WhatsApp links).
LinkOpener& desktopLinkOpener();

// The sales entry's backend over the context's services (calls needing a
// missing one fail).
std::shared_ptr<SalesEntryBackend> salesBackendFor(AppContext& ctx);

// A new sale, an edit of `sale`, or the sale of `order`. The screen finishes
// through finishForm with `true` after a save.
QWidget* makeSalesEntryScreen(AppContext& ctx, std::optional<SalesModel> sale = std::nullopt,
                              std::optional<OrderModel> order = std::nullopt);

}  // namespace tallyvo
