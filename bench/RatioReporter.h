#pragma once
// The console output of a benchmark program that compares code under test with a baseline of the same run: after
// the runs it prints, for each comparison, the first benchmark's CPU time divided by the second's with its goal, if any
// (the median when the runs are repeated). A comparison whose benchmarks did not both run prints nothing.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace wq::bench {

struct Ratio {
    std::string label;    // what is compared, as printed
    std::string measured; // the benchmark under test
    std::string baseline; // the benchmark it is divided by
    double goal = 0;      // the ratio it should stay at or below; 0 for a figure without a goal
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")) {
                times_[run.run_name.str()] = run.GetAdjustedCPUTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const Ratio& ratio : ratios_) {
            const auto measured = times_.find(ratio.measured);
            const auto baseline = times_.find(ratio.baseline);
            if (measured != times_.end() && baseline != times_.end() && baseline->second > 0) {
                std::printf("ratio %s: %.2f", ratio.label.c_str(), measured->second / baseline->second);
                if (ratio.goal > 0) {
                    std::printf(" (goal <= %g)", ratio.goal);
                }
                std::printf("\n");
            }
        }
    }

private:
    std::vector<Ratio> ratios_;
    std::map<std::string, double> times_;
};

} // namespace wq::bench
