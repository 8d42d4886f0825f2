#pragma once
// The usual console table, then each measured variant's time over its
// hand-written baseline from the same run, which is what the targets are
// stated in.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace tallyvo::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Pair {
        std::string label;
        std::string measured;  // benchmark names without their arguments (a name's runs summed)
        std::string baseline;
        double target = 0;  // 0: the reporter's own
    };

    RatioReporter(std::string title, double target, std::vector<Pair> pairs);
    ~RatioReporter() override;

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    // A benchmark stopped with an error (a wrong count, a failed read).
    bool failed() const { return failed_; }

private:
    bool failed_ = false;
    std::string title_;
    double target_;
    std::vector<Pair> pairs_;
    struct Total {
        double seconds = 0;
        double iterations = 0;
    };
    std::map<std::string, Total> totals_;
    std::map<std::string, double> medians_;
};

// Runs the registered benchmarks through `reporter`; 1 when one stopped with
// an error, so a benchmark that no longer runs fails the test run.
int runBenchmarks(int argc, char** argv, RatioReporter& reporter);

}  // namespace tallyvo::bench
