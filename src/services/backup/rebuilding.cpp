#include "services/restore_figures.h"

#include <exception>
#include <string>
#include <vector>

#include "services/day_figures.h"
#include "services/firestore_service.h"
#include "services/index_shapes.h"
#include "services/product_price_lines.h"
#include "services/service_log.h"

namespace tallyvo::backup {

void rebuildAfterRestore(FirestoreService& fs, const RestoreResult& restored, const Progress& progress) {
    const auto stopped = [&] { return progress.stop && progress.stop->load(); };
    const auto done = [&](double fraction) {
        if (progress.stepDone) progress.stepDone(fraction);
    };
    const auto step = [&](const char* name, const auto& work) {
        if (stopped()) throw Stopped();
        if (progress.stepStarted) progress.stepStarted(name);
        done(0);
        try {
            work();
        } catch (const std::exception& e) {
            logLine(std::string("After the restore, not done: ") + name + ": " + e.what());
        }
        done(1);
    };
    // First, while the sales carry no index but the ones its reads make:
    // it rewrites every credit sale's owed figure, and each index is
    // rewritten with it.
    step(kStepBalances, [&] { fs.rebuildSettlements(true, done); });
    step(kStepVans, [&] {
        const std::vector<std::string> salesmen(restored.vanSalesmen.begin(), restored.vanSalesmen.end());
        // One salesman at a time, so the bar moves with them.
        for (std::size_t i = 0; i < salesmen.size() && !stopped(); ++i) {
            fs.rebuildVanStock({salesmen[i]});
            done(static_cast<double>(i + 1) / static_cast<double>(salesmen.size()));
        }
    });
    step(kStepProductLines, [&] {
        if (restored.linesWritten) markLinesKept(fs, stopped, done);
        else rebuildProductLines(fs, stopped, done);
    });
    step(kStepDayFigures, [&] { day_figures::rebuildDays(fs, done); });
    // Last, in one go over what is now stored: every index kept through the
    // figures' writes (each sale's owed figure, each line) cost them more
    // than making it afresh. The rebuild's own reads made theirs as they asked.
    step(kStepIndexes, [&] {
        prepareIndexes(fs.database(), [&](std::size_t n, std::size_t total) {
            if (total > 0) done(static_cast<double>(n) / static_cast<double>(total));
        });
    });
}

}  // namespace tallyvo::backup
