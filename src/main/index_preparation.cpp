/*
 * Makes the database's indexes on a worker thread while a local event loop keeps the window's
 * thread responsive. The two threads share only three atomics: the worker writes its progress
 * there, and a 50 ms timer reads it, creates the window once the work has lasted long enough and
 * ends the loop when the worker is done. The worker is joined before returning, so its reference
 * to the database stays valid.
 */
#include "main/index_preparation.h"

#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "platform/database/document_db.h"
#include "services/database_instance.h"
#include "services/index_shapes.h"
#include "services/service_log.h"

namespace tallyvo {

namespace {

// What the worker reports, read by the window's timer.
struct Shared {
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
    std::atomic<bool> finished{false};
};

// The bar and the label are children of the returned window, so both pointers are good only as
// long as it lives.
QWidget* makeWindow(QProgressBar*& bar, QLabel*& count) {
    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    window->setObjectName(QStringLiteral("indexPreparation"));
    // The caller's unique_ptr owns the window; deletion on close as well would free it twice.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(QStringLiteral("Tallyvo"));
    window->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Preparing the database after the update…"), window);
    title->setObjectName(QStringLiteral("indexPreparationTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    layout->addWidget(title);
    auto* note = new QLabel(QStringLiteral("This is done once; Tallyvo opens when it is finished."), window);
    note->setWordWrap(true);
    layout->addWidget(note);
    bar = new QProgressBar(window);
    bar->setObjectName(QStringLiteral("indexPreparationProgress"));
    // A range of 0 to 0 would show Qt's moving busy bar; 0 to 1 shows an empty one.
    bar->setRange(0, 1);
    bar->setValue(0);
    bar->setTextVisible(false);
    layout->addWidget(bar);
    count = new QLabel(window);
    count->setObjectName(QStringLiteral("indexPreparationCount"));
    layout->addWidget(count);
    return window;
}

}  // namespace

void prepareIndexesAtStart(DocumentDatabase& db, std::chrono::milliseconds showAfter) {
    if (!holdsBooksToIndex(db)) return;
    auto shared = std::make_shared<Shared>();
    QEventLoop loop;
    std::thread worker([&db, shared] {
        // An exception leaving a thread's function would end the program.
        try {
            prepareIndexes(db, [shared](std::size_t done, std::size_t total) {
                shared->total.store(total);
                shared->done.store(done);
            });
        } catch (const std::exception& e) {
            logLine(std::string("Indexes not prepared, made as queries ask: ") + e.what());
        }
        // Set after success and after a logged failure alike, since the event loop ends only
        // through this flag.
        shared->finished.store(true);
    });

    QProgressBar* bar = nullptr;
    QLabel* count = nullptr;
    std::unique_ptr<QWidget> window;
    const auto started = std::chrono::steady_clock::now();
    const auto look = [&] {
        // Tested before the window is made, so work found finished never opens one. With 300 ms,
        // work done after 200 ms shows nothing, while longer work gets its window at the first
        // look from 300 ms on.
        if (shared->finished.load()) {
            loop.quit();
            return;
        }
        if (!window && std::chrono::steady_clock::now() - started >= showAfter) {
            window.reset(makeWindow(bar, count));
            window->show();
        }
        if (!window) return;
        const auto total = shared->total.load();
        const auto done = shared->done.load();
        // The total stays 0 until the worker's first report.
        if (total > 0) {
            bar->setRange(0, static_cast<int>(total));
            bar->setValue(static_cast<int>(done));
            count->setText(QStringLiteral("%1 of %2 indexes ready").arg(done).arg(total));
        } else {
            count->setText(QStringLiteral("Looking at what is needed…"));
        }
    };
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, look);
    tick.start();
    // The first look comes at once, so a window asked for at 0 ms shows
    // before any work is reported.
    QTimer::singleShot(0, &tick, look);
    loop.exec();
    tick.stop();
    // A std::thread destroyed while still joinable would terminate the program.
    worker.join();
    if (window) {
        // The look that sees the finish returns before drawing, so the bar is filled here; without
        // a report the range is still 0 to 1 and fills as well.
        if (const auto total = shared->total.load(); total > 0) bar->setRange(0, static_cast<int>(total));
        bar->setValue(bar->maximum());
        window->close();
    }
}

}  // namespace tallyvo
