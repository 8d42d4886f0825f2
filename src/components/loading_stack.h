#pragma once
// A list page's body that reads its records in one go: a spinner page while
// a read runs, then the content page. A failed read shows the content as it
// was (the records shown before stay; an empty list would say "none found",
// which would not be true) and the error in a snack bar.

#include <QStackedWidget>
#include <QString>

#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "components/async_call.h"
#include "components/snack_bar.h"
#include "services/firestore_service.h"

class QVBoxLayout;

namespace tallyvo {

class LoadingStack : public QStackedWidget {
public:
    explicit LoadingStack(QWidget* parent);

    QWidget* content() const { return content_; }
    QVBoxLayout* contentLayout() const { return column_; }
    bool loading() const { return loading_; }
    // The spinner while a read runs, else the content.
    void showState() { setCurrentIndex(loading_ ? 0 : 1); }

    // Reads with `read` off the UI thread and hands the records to `show`;
    // `ended` follows either way. `failure` leads the error's text.
    template <class Read, class Show>
    void load(QWidget* page, FirestoreService* fs, Read read, Show show, const QString& failure,
              std::function<void()> ended) {
        using Records = std::invoke_result_t<Read, FirestoreService&>;
        loading_ = true;
        setCurrentIndex(0);
        runAsync(
            page,
            [fs, read = std::move(read)] {
                if (fs == nullptr) throw std::runtime_error("the database is not available");
                return read(*fs);
            },
            [this, show = std::move(show), ended](Records records) {
                loading_ = false;
                show(std::move(records));
                ended();
            },
            [this, page, failure, ended](const QString& e) {
                loading_ = false;
                setCurrentIndex(1);
                showError(page, failure + e);
                ended();
            },
            AsyncOptions{.busy = false});
    }

private:
    QWidget* content_;
    QVBoxLayout* column_;
    bool loading_ = false;
};

}  // namespace tallyvo
