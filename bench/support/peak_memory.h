#pragma once
// How far a piece of work raises the process's resident memory at its
// highest (Linux). Free heap pages are handed back first and the kernel's
// high-water mark is reset, so neither memory an earlier run left in the
// allocator nor a short peak between samples hides what the work holds.

#include <malloc.h>

namespace tallyvo::bench {

namespace peak_memory_detail {

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in MB.
double statusMb(const char* key);

}  // namespace peak_memory_detail

// What is resident now, split: the program's own memory (heap, stacks:
// "RssAnon") and pages of files it maps ("RssFile", the database above
// all, which the system may take back at any time), in MB.
struct ResidentSplit {
    double anonMb = 0;
    double fileMb = 0;
    double totalMb() const { return anonMb + fileMb; }
};
ResidentSplit residentSplit();

// The highest of each kind over samples taken while some work runs, and
// the split at the highest sampled total.
struct ResidentPeaks {
    double anonMb = 0;
    double fileMb = 0;
    ResidentSplit atPeak;
    void sample() { take(residentSplit()); }
    void take(const ResidentSplit& now);
    void take(const ResidentPeaks& other);
};

// Whether the high-water mark can be reset here (kernels from 4.0).
bool resetPeakResident();

// Runs `work` and returns the peak resident memory above what was resident
// before it, in MB; a negative value means the peak could not be measured.
template <class F>
double peakRiseMb(F&& work) {
    ::malloc_trim(0);
    const double before = peak_memory_detail::statusMb("VmRSS");
    if (!resetPeakResident()) return -1;
    work();
    return peak_memory_detail::statusMb("VmHWM") - before;
}

}  // namespace tallyvo::bench
