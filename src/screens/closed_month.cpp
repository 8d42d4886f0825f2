/*
 * Words the closed-month warning and shows it on a page after looking the month up on a worker.
 */
#include "screens/closed_month.h"

#include "components/async_call.h"
#include "components/qt_text.h"
#include "components/snack_bar.h"
#include "services/firestore_service.h"
#include "utils/staff_rules.h"

namespace tallyvo {

std::string closedMonthWarning(const DateTime& date) {
    // The month named is the local one: 31 March 20:00 UTC gives "April" in a zone five hours
    // ahead.
    const DateTime d = date.toLocal();
    return "This month is closed (" + staff_rules::monthName(d.month()) + " " + std::to_string(d.year()) +
           "): re-close it from Month Closing after saving.";
}

void warnIfMonthClosed(AppContext& ctx, QWidget* page, const DateTime& date) {
    FirestoreService* fs = ctx.firestore;
    // Without a database or a page there is nothing to ask or show.
    if (fs == nullptr || page == nullptr) return;
    runAsync(
        page, [fs, date] { return fs->isMonthClosed(date); },
        [page, date](bool closed) {
            if (closed) showWarning(page, q(closedMonthWarning(date)));
        },
        [](const QString&) {}, AsyncOptions{.busy = false});
}

}  // namespace tallyvo
