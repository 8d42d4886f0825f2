/*
 * Turns the kB figures of /proc/self/status into MB and keeps their maxima. peakRiseMb uses the
 * kernel's own mark, while ResidentPeaks compares splits sampled during the work.
 */
#include "support/peak_memory.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace tallyvo::bench {

namespace peak_memory_detail {

double statusMb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The key comes without its colon; adding it stops a match on a longer name.
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;  // kB
    return 0;
}

}  // namespace peak_memory_detail

ResidentSplit residentSplit() {
    std::ifstream in("/proc/self/status");
    std::string line;
    ResidentSplit r;
    while (std::getline(in, line)) {
        if (line.rfind("RssAnon:", 0) == 0) r.anonMb = std::stod(line.substr(8)) / 1024.0;
        else if (line.rfind("RssFile:", 0) == 0) r.fileMb = std::stod(line.substr(8)) / 1024.0;
    }
    return r;
}

void ResidentPeaks::take(const ResidentSplit& now) {
    anonMb = std::max(anonMb, now.anonMb);
    fileMb = std::max(fileMb, now.fileMb);
    // Samples of 30 + 10 and 10 + 25 give peaks of 30 and 25, but atPeak keeps the 40, not 55.
    if (now.totalMb() > atPeak.totalMb()) atPeak = now;
}

void ResidentPeaks::take(const ResidentPeaks& other) {
    anonMb = std::max(anonMb, other.anonMb);
    fileMb = std::max(fileMb, other.fileMb);
    if (other.atPeak.totalMb() > atPeak.totalMb()) atPeak = other.atPeak;
}

bool resetPeakResident() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    // Flushed so a refused write shows in the stream's state before it is returned.
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace tallyvo::bench
