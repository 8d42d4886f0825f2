#pragma once
// Runs a slow service call on a worker thread and hands its result (or its
// error text) back on the UI thread, only while the page that asked is
// still alive and in the navigator's stack. A busy cover shows over the page
// meanwhile unless switched off.
//
// The work must not touch widgets: copy what it needs into the lambda.
//
//   runAsync(this, [svc = ctx.firestore] { return svc->getProducts(); },
//            [this](std::vector<ProductModel> list) { showList(list); },
//            [this](const QString& error) { showError(this, "Error loading products: " + error); });

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "components/busy_indicator.h"
#include "core/navigator.h"
#include "platform/device/process_memory.h"

namespace tallyvo {

struct AsyncOptions {
    // Cover the page with a busy indicator while the work runs.
    bool busy = true;
};

using ErrorHandler = std::function<void(const QString& error)>;

namespace detail {
template <class T>
struct AsyncOutcome {
    std::optional<T> value;
    QString error;
};
template <>
struct AsyncOutcome<void> {
    bool ok = false;
    QString error;
};
// Work this long decoded enough records that what it freed is worth giving
// back to the system once its result is shown.
inline constexpr qint64 kLongReadMs = 150;
}  // namespace detail

template <class Work, class Done>
void runAsync(QWidget* page, Work work, Done done, ErrorHandler failed = {},
              AsyncOptions options = {}) {
    using T = std::invoke_result_t<Work>;
    using Outcome = detail::AsyncOutcome<T>;
    // Set by the worker before its result is handed over.
    auto longRead = std::make_shared<bool>(false);
    auto future = QtConcurrent::run([work = std::move(work), longRead]() mutable -> Outcome {
        Outcome out;
        QElapsedTimer took;
        took.start();
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                out.ok = true;
            } else {
                out.value.emplace(work());
            }
        } catch (const std::exception& e) {
            out.error = QString::fromUtf8(e.what());
        } catch (...) {
            out.error = QStringLiteral("unknown error");
        }
        *longRead = took.elapsed() >= detail::kLongReadMs;
        return out;
    });
    QPointer<BusyOverlay> overlay = options.busy ? BusyOverlay::of(page) : nullptr;
    if (overlay) overlay->begin();
    auto* watcher = new QFutureWatcher<Outcome>(page);
    QObject::connect(watcher, &QFutureWatcherBase::finished, page,
                     [page, watcher, overlay, longRead, done = std::move(done),
                      failed = std::move(failed)]() mutable {
                         watcher->deleteLater();
                         if (overlay) overlay->end();
                         // It trims a moment later, once the result is shown
                         // and the watcher holding it is gone.
                         if (*longRead) releaseFreeHeapSoon();
                         if (Navigator::isRemoved(page)) return;
                         Outcome out = watcher->result();
                         if constexpr (std::is_void_v<T>) {
                             if (out.ok) {
                                 done();
                                 return;
                             }
                         } else {
                             if (out.value) {
                                 done(std::move(*out.value));
                                 return;
                             }
                         }
                         if (failed) failed(out.error);
                     });
    watcher->setFuture(future);
}

}  // namespace tallyvo
