#pragma once
// What "My Commissions" and "My Customers" share: a page of the signed-in
// salesman's own records, with a spinner while they are read. Only the
// newest read is shown; with nobody signed in or no database nothing is
// read and the spinner stays.

#include <QStackedWidget>
#include <QString>

#include <string>
#include <utility>

#include "components/app_bar.h"
#include "components/async_call.h"
#include "components/snack_bar.h"
#include "core/app_context.h"
#include "services/firestore_service.h"
#include "services/session.h"

namespace tallyvo {

class SalesmanOwnPage : public PageScaffold {
    Q_OBJECT
public:
    bool isLoading() const { return loading_; }

signals:
    // A read ended (shown or failed); overtaken reads never say so.
    void loaded();

protected:
    SalesmanOwnPage(AppContext& ctx, const QString& title, QWidget* parent) : PageScaffold(ctx, title, parent) {}

    // Draws the page, `stack_` on the spinner while loading.
    virtual void render() = 0;
    // Reads with `work(firestore, userId)` off the UI thread: `done` takes
    // the result, then the page redraws; after a failure it redraws and
    // `errorPrefix` shows with the error.
    template <class Work, class Done>
    void readOwn(Work work, Done done, const QString& errorPrefix);

    bool loading_ = true;  // the first read starts at once
    QStackedWidget* stack_ = nullptr;  // the spinner, then the page

private:
    int generation_ = 0;
};

template <class Work, class Done>
void SalesmanOwnPage::readOwn(Work work, Done done, const QString& errorPrefix) {
    loading_ = true;
    stack_->setCurrentIndex(0);
    const auto user = ctx_.session ? ctx_.session->currentUser() : std::nullopt;
    if (!user || !ctx_.firestore) return;
    const int generation = ++generation_;
    runAsync(
        this, [fs = ctx_.firestore, id = user->id, work = std::move(work)] { return work(*fs, id); },
        [this, generation, done = std::move(done)](auto result) mutable {
            if (generation != generation_) return;
            done(std::move(result));
            loading_ = false;
            render();
            emit loaded();
        },
        [this, generation, errorPrefix](const QString& error) {
            if (generation != generation_) return;
            loading_ = false;
            render();
            showError(this, errorPrefix + error);
            emit loaded();
        },
        AsyncOptions{.busy = false});
}

}  // namespace tallyvo
