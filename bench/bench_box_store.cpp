// Opening a sales box of 100,000 records and reading every sale back.
// Opening is set against the least any opening must do: read the file's
// bytes and check their CRC-32. Its memory is measured in a fresh process
// (this program run again), where nothing else has touched the heap.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/box_store.h"
#include "services/local_storage_service.h"
#include "support/bench_size.h"
#include "support/ratio_reporter.h"

namespace {

using namespace tallyvo;

const int kSales = tallyvo::bench::scaled(100000);

// Builds a sale from its number alone, so the box has the same content in each run. Customers
// repeat after 500 sales and products after 300.
SalesModel sale(int i) {
    char id[16];
    // Seven digits with leading zeros keep ids in the order of `i` and of equal length. The
    // letter, the digits and the terminator take 9 of the 16 bytes.
    std::snprintf(id, sizeof id, "s%07d", i);
    SalesModel s;
    s.id = id;
    s.businessId = "biz-1";
    s.invoiceNumber = std::string("INV-") + id;
    s.saleDate = DateTime::local(2024, 3, 5, 10, 30);
    s.salesmanId = "u1";
    s.salesmanName = "Ram Bahadur";
    s.customerId = "c" + std::to_string(i % 500);
    s.customerName = "Shop " + std::to_string(i % 500);
    for (int l = 0; l < 3; ++l) {
        SalesLineItem line;
        line.productId = "p" + std::to_string((i + l) % 300);
        line.productName = "Product " + line.productId;
        line.quantity = 2 + l;
        line.unitPrice = 60.5;
        // 24 base units for each unit sold, so the three lines have 48, 72 and 96. The single cost
        // slice covers the whole base quantity.
        line.baseQuantity = 24.0 * (2 + l);
        line.costBreakdown = {BatchCostSlice{"b1", line.baseQuantity, 4.5}};
        s.lineItems.push_back(line);
    }
    // Cash of 1000 and credit of 200 add up to the total of 1200, which fits the partial status.
    s.totalAmount = 1200;
    s.cashReceived = 1000;
    s.creditAmount = 200;
    s.paymentStatus = PaymentStatus::partial;
    s.createdByUserId = "u1";
    s.createdByRole = "salesman";
    // Every tenth sale is marked as not yet synced, 10,000 out of 100,000.
    s.isSynced = i % 10 != 0;
    s.createdAt = DateTime::local(2024, 3, 5, 10, 31);
    s.updatedAt = s.createdAt;
    return s;
}

// One folder with the filled sales box, shared by every benchmark.
const std::string& folder() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/tallyvo-bench-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) std::abort();
        std::string d = tmpl;
        {
            // The store lives in a scope of its own, so it is closed before a benchmark opens the
            // same folder.
            BoxStore store(d);
            Box& box = store.open(LocalStorageService::kSalesBox);
            // Records are put without a flush each, and one flush after the loop writes them out.
            for (int i = 0; i < kSales; ++i) box.put(sale(i).id, sale(i).toJson(), BoxFlush::No);
            box.flush();
        }
        return d;
    }();
    // Registered after `dir` is built, so it runs before `dir` is destroyed.
    static const bool removedAtExit = [] { return std::atexit([] { std::filesystem::remove_all(dir); }) == 0; }();
    (void)removedAtExit;
    return dir;
}

// The name is spelled out here, so it has to agree with the file that the store writes for
// kSalesBox.
std::string salesFile(const std::string& dir) { return dir + "/sales" + std::string(kBoxDataExtension); }

// The limit: the file's bytes read into memory and their checksum taken.
void BM_ReadAndCheckBytes(benchmark::State& state) {
    // Calling folder() before the loop fills the box on first use outside the timing.
    const std::string path = salesFile(folder());
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) std::abort();
        const auto size = static_cast<std::size_t>(st.st_size);
        // Leaves the buffer uninitialised. Zeroing it first would add work that the limit is not
        // meant to include.
        auto bytes = std::make_unique_for_overwrite<char[]>(size);
        std::size_t done = 0;
        // A read may return fewer bytes than asked for, so it goes on from where it stopped.
        // Reaching the end early or failing aborts the run.
        while (done < size) {
            const ssize_t n = ::pread(fd, bytes.get() + done, size - done, static_cast<off_t>(done));
            if (n <= 0) std::abort();
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        // Keeps the compiler from dropping the checksum, whose result is not used otherwise.
        benchmark::DoNotOptimize(boxCrc32(bytes.get(), size));
    }
}
BENCHMARK(BM_ReadAndCheckBytes)->Unit(benchmark::kMillisecond);

void BM_OpenSalesBox(benchmark::State& state) {
    const std::string& dir = folder();
    for (auto _ : state) {
        // The store is made and destroyed in each round, so closing it is part of the measured
        // time.
        BoxStore store(dir);
        benchmark::DoNotOptimize(store.open(LocalStorageService::kSalesBox).size());
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(salesFile(dir)));
}
BENCHMARK(BM_OpenSalesBox)->Unit(benchmark::kMillisecond);

// ---- memory, measured in a child process ------------------------------------
std::size_t statusKb(const char* field) {
    // Looks for a line such as "VmRSS:   1234 kB" and returns 1234. The colon must follow
    // directly, so a longer field name with the same start does not match. A missing field gives
    // 0.
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::strtoull(line.c_str() + n + 1, nullptr, 10);
    return 0;
}
std::size_t heapInUse() {
    // glibc counts large blocks that it maps directly apart from the ordinary heap, so both
    // figures are added.
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
}

// In the child: opens the box and prints the peak resident growth while
// opening, the heap the open box holds, and the heap it holds once every
// value has been read.
int measureOpening(const std::string& dir) {
    BoxStore store(dir);
    const std::size_t heapBefore = heapInUse();
    // Restarts the peak (VmHWM) from the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
    // Read after the peak was restarted and before the box is opened, so the difference below
    // covers the opening alone. The kernel reports kB, hence the factor 1024.
    const std::size_t rssBefore = statusKb("VmRSS");
    Box& box = store.open(LocalStorageService::kSalesBox);
    const std::size_t peak = (statusKb("VmHWM") - rssBefore) * 1024;
    const std::size_t held = heapInUse() - heapBefore;
    // The list of decoded items is released at the end of the inner scope, before the heap is read
    // again. What remains in `heldRead` is what the box itself keeps after being read.
    std::size_t decoded = 0;
    {
        const auto items = box.items();
        decoded = items.size();
    }
    const std::size_t heldRead = heapInUse() - heapBefore;
    // The parent reads these four numbers back in this order with sscanf.
    std::printf("%zu %zu %zu %zu\n", peak, held, heldRead, decoded);
    return 0;
}

void BM_OpenSalesBoxMemory(benchmark::State& state) {
    const std::string& dir = folder();
    double peak = 0, held = 0, heldRead = 0;
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) std::abort();
        const pid_t pid = ::fork();
        // The child replaces itself with a new run of this program, whose output goes into the
        // pipe. If that fails, _exit skips the handlers registered with atexit; a normal exit
        // would delete the shared folder while the parent still needs it.
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::execl("/proc/self/exe", "bench_box_store", "--measure-open", dir.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        char text[256] = {};
        std::size_t got = 0;
        // Reads until the child closes its end of the pipe, which is why the parent closed its own
        // write end first. One byte is held back so that the text stays terminated.
        for (ssize_t n; (n = ::read(out[0], text + got, sizeof text - 1 - got)) > 0;) got += static_cast<std::size_t>(n);
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::size_t p = 0, h = 0, r = 0, count = 0;
        // The figures count only if the child ended normally, printed all four numbers and decoded
        // the expected number of sales.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(text, "%zu %zu %zu %zu", &p, &h, &r, &count) != 4 || count != static_cast<std::size_t>(kSales)) {
            state.SkipWithError("measuring child failed");
            return;
        }
        peak = static_cast<double>(p);
        held = static_cast<double>(h);
        heldRead = static_cast<double>(r);
    }
    // Each figure is reported as a multiple of the file's size: a peak/file of 1.5 means that
    // opening raised resident memory by one and a half times the file.
    const double bytes = static_cast<double>(std::filesystem::file_size(salesFile(dir)));
    state.counters["bytes"] = bytes;
    state.counters["peak/file"] = peak / bytes;
    state.counters["held/file"] = held / bytes;
    state.counters["read_held/file"] = heldRead / bytes;
}
BENCHMARK(BM_OpenSalesBoxMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GetAllSales(benchmark::State& state) {
    // The service is opened once, before the loop, so the rounds time only the reading. Later
    // rounds may find values already decoded by the first.
    LocalStorageService cache(folder());
    cache.init();
    for (auto _ : state) {
        auto sales = cache.getAllSales();
        if (std::ssize(sales) != kSales) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(sales.data());
    }
}
BENCHMARK(BM_GetAllSales)->Unit(benchmark::kMillisecond);

// What start-up and a first sales list cost together.
void BM_InitAndGetAllSales(benchmark::State& state) {
    const std::string& dir = folder();
    for (auto _ : state) {
        // A new service in each round, so none of them profits from values an earlier round
        // decoded in its own.
        LocalStorageService cache(dir);
        cache.init();
        auto sales = cache.getAllSales();
        if (std::ssize(sales) != kSales) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(sales.data());
    }
}
BENCHMARK(BM_InitAndGetAllSales)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to come before anything else: the child must print nothing but its four numbers, and it
    // works on the folder it is given without building one of its own.
    if (argc == 3 && std::strcmp(argv[1], "--measure-open") == 0) return measureOpening(argv[2]);
    tallyvo::bench::RatioReporter reporter("opening / reading and checking the bytes", 2.0,
                                           {{"OpenSalesBox", "BM_OpenSalesBox", "BM_ReadAndCheckBytes"}});
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
