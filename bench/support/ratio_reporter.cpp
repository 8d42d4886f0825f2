#include "support/ratio_reporter.h"

#include <cstdio>
#include <utility>

namespace tallyvo::bench {

RatioReporter::RatioReporter(std::string title, double target, std::vector<Pair> pairs)
    : title_(std::move(title)), target_(target), pairs_(std::move(pairs)) {}

RatioReporter::~RatioReporter() = default;

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
        if (r.error_occurred) failed_ = true;
        if (r.iterations == 0) continue;
        // With repetitions, the median stands for them all: on a loaded
        // machine the last repetition alone says little.
        if (r.run_type == Run::RT_Aggregate) {
            if (r.aggregate_name == "median")
                medians_[r.run_name.function_name] = r.real_accumulated_time / static_cast<double>(r.iterations);
            continue;
        }
        // Runs of one function under several arguments (rounds taken in
        // turn with their baseline) count as one: their whole time over
        // their whole iterations.
        const std::string name = r.benchmark_name();
        Total& total = totals_[name.substr(0, name.find('/'))];
        total.seconds += r.real_accumulated_time;
        total.iterations += static_cast<double>(r.iterations);
    }
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::printf("\n%s (target: at most %.1f)\n", title_.c_str(), target_);
    std::map<std::string, double> seconds;
    for (const auto& [name, total] : totals_) seconds[name] = total.seconds / total.iterations;
    for (const auto& [name, median] : medians_) seconds[name.substr(0, name.find('/'))] = median;
    for (const Pair& p : pairs_) {
        const auto m = seconds.find(p.measured);
        const auto b = seconds.find(p.baseline);
        if (m == seconds.end() || b == seconds.end()) continue;
        std::printf("  %-12s %.2f  (%.1f us over %.1f us)", p.label.c_str(), m->second / b->second,
                    m->second * 1e6, b->second * 1e6);
        if (p.target > 0) std::printf("  target: at most %.1f", p.target);
        std::printf("\n");
    }
}

int runBenchmarks(int argc, char** argv, RatioReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}

}  // namespace tallyvo::bench
