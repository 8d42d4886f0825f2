/*
 * Records go into a cache folder through LocalStorageService and are read back, mostly by a second
 * instance, so that they really come from disk. Each box has a data file and a lock file; init
 * opens and locks them and must come before any other call. An instance holds its locks while it
 * lives, hence the inner scopes that end one before the next opens. Where the service cannot
 * produce a state, tests write to the Box or the file directly. The last test kills a writing
 * process.
 */
#include "services/local_storage_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tallyvo {
namespace {

namespace fs = std::filesystem;

// The same id gives an equal sale each time, dates included, so tests build the expected record
// again instead of keeping it. The amounts agree: 2 × 60 = 120, of which 100 is cash and 20
// credit.
SalesModel makeSale(const std::string& id) {
    SalesModel s;
    s.id = id;
    s.businessId = "biz-1";
    s.invoiceNumber = "INV-" + id;
    s.saleDate = DateTime::local(2024, 3, 5, 10, 30);
    s.salesmanId = "u1";
    s.salesmanName = "Ram";
    s.customerId = "c1";
    s.customerName = "Shop";
    // Text outside ASCII, so that round trips cover characters of several bytes.
    s.customerNameNepali = "\xE0\xA4\xAA\xE0\xA4\xB8\xE0\xA4\xB2";
    SalesLineItem line;
    line.productId = "p1";
    line.productName = "Soap";
    line.quantity = 2;
    line.unitPrice = 60;
    line.baseQuantity = 24;
    line.costBreakdown = {BatchCostSlice{"b1", 24, 4.5}};
    s.lineItems = {line};
    s.totalAmount = 120;
    s.cashReceived = 100;
    s.creditAmount = 20;
    s.paymentStatus = PaymentStatus::partial;
    s.createdByUserId = "u1";
    s.createdByRole = "salesman";
    s.tripId = "trip-9";
    s.createdAt = DateTime::local(2024, 3, 5, 10, 31);
    s.updatedAt = s.createdAt;
    return s;
}

ReceiptModel makeReceipt(const std::string& id, std::vector<std::string> linked) {
    ReceiptModel r;
    r.id = id;
    r.customerId = "c1";
    r.customerName = "Shop";
    r.salesmanId = "u1";
    r.salesmanName = "Ram";
    r.amount = 500;
    r.receiptDate = DateTime::local(2024, 3, 6);
    r.createdAt = DateTime::local(2024, 3, 6, 9);
    r.tripId = "trip-9";
    r.linkedSaleIds = std::move(linked);
    return r;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives each test its own folder, so no lock or record of one test reaches another.
class LocalStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char tmpl[] = "/tmp/tallyvo-cache-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dataFile(const std::string& box) const {
        return dir + "/" + box + std::string(kBoxDataExtension);
    }
    std::string dir;
};

std::vector<std::string> ids(const auto& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.id);
    return out;
}

// The constructor opens nothing, so writing and reading alike raise until init has run.
TEST_F(LocalStorageTest, EveryOperationFailsBeforeInit) {
    LocalStorageService cache(dir);
    EXPECT_THROW(cache.saveSale(makeSale("s1")), BoxNotFoundError);
    EXPECT_THROW(cache.getAllSales(), BoxNotFoundError);
    EXPECT_THROW(cache.getLastSyncTime("sales"), BoxNotFoundError);
}

TEST_F(LocalStorageTest, InitOpensTwelveEmptyBoxes) {
    LocalStorageService cache(dir);
    cache.init();
    for (const auto& name : LocalStorageService::boxNames()) {
        EXPECT_TRUE(fs::exists(dataFile(name))) << name;
        EXPECT_TRUE(fs::exists(dir + "/" + name + ".lock")) << name;
    }
    EXPECT_EQ(LocalStorageService::boxNames().size(), 12u);
    EXPECT_TRUE(cache.getAllSales().empty());
    EXPECT_TRUE(cache.getAllProducts().empty());
    EXPECT_TRUE(cache.getAllCustomers().empty());
    EXPECT_TRUE(cache.getAllReceipts().empty());
    EXPECT_TRUE(cache.getAllCommissions().empty());
    EXPECT_FALSE(cache.getLastSyncTime("products").has_value());
}

// Both instances live in one process, so the lock has to work between instances and not just
// between processes.
TEST_F(LocalStorageTest, SecondInstanceStopsAtTheFirstLockedBox) {
    LocalStorageService first(dir);
    first.init();
    LocalStorageService second(dir);
    EXPECT_THROW(second.init(), BoxLockedError);
    // The failed init must not leave this box open in the second instance.
    EXPECT_FALSE(second.store().isOpen("products"));
    first.saveSale(makeSale("s1"));  // the first instance is unaffected
    EXPECT_EQ(first.getAllSales().size(), 1u);
}

TEST_F(LocalStorageTest, SalesRoundTripInIdOrderAndOverwrite) {
    {
        LocalStorageService cache(dir);
        cache.init();
        // Saved out of order to show that reading sorts by id as text, which puts "s10" before
        // "s2".
        for (const char* id : {"s2", "s10", "s1"}) cache.saveSale(makeSale(id));
        SalesModel changed = makeSale("s2");
        changed.totalAmount = 999;
        cache.saveSale(changed);
        // Saving s2 again writes a new frame and leaves the earlier one in the file, counted as
        // stale.
        EXPECT_EQ(cache.store().box("sales").staleFrames(), 1u);
    }
    // Opens the same folder after the first instance has gone, so the records below were read from
    // the files.
    LocalStorageService cache(dir);
    cache.init();
    const auto sales = cache.getAllSales();
    EXPECT_EQ(ids(sales), (std::vector<std::string>{"s1", "s10", "s2"}));
    EXPECT_EQ(sales[2].totalAmount, 999.0);
    EXPECT_EQ(sales[0].toJson(), makeSale("s1").toJson());
}

TEST_F(LocalStorageTest, MarkSaleAsSyncedChangesOnlyTheFlagAndUpdatedAt) {
    LocalStorageService cache(dir);
    cache.init();
    cache.saveSale(makeSale("s1"));
    cache.saveSale(makeSale("s2"));
    const auto size = fs::file_size(dataFile("sales"));
    // An unknown id is passed over without an error and without a write, as the unchanged file
    // size shows.
    cache.markSaleAsSynced("missing");
    EXPECT_EQ(fs::file_size(dataFile("sales")), size);

    const DateTime now = DateTime::local(2024, 4, 1, 8, 0, 0, 123);
    {
        // Pins the clock so that the new updatedAt is known exactly.
        clock::ScopedNow pin(now);
        cache.markSaleAsSynced("s1");
    }
    // Starting from the untouched sale and changing two fields makes the comparison of whole
    // records prove that no other field moved.
    Json expected = makeSale("s1").toJson();
    expected["isSynced"] = true;
    expected["updatedAt"] = now.toIso();
    EXPECT_EQ(cache.store().box("sales").get("s1"), expected);
    EXPECT_EQ(ids(cache.getUnsyncedSales()), std::vector<std::string>{"s2"});
}

TEST_F(LocalStorageTest, ReceiptsKeepLinkedSalesAndTripWhenMarked) {
    LocalStorageService cache(dir);
    cache.init();
    cache.saveReceipts({makeReceipt("r1", {"s1", "s2"}), makeReceipt("r2", {})});
    cache.markReceiptAsSynced("r1");
    cache.markReceiptAsSynced("nope");

    const auto all = cache.getAllReceipts();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0].isSynced);
    EXPECT_EQ(all[0].linkedSaleIds, (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(all[0].tripId, std::optional<std::string>("trip-9"));
    EXPECT_EQ(all[0].createdAt, makeReceipt("r1", {}).createdAt);
    EXPECT_EQ(ids(cache.getUnsyncedReceipts()), std::vector<std::string>{"r2"});

    // An empty list of linked sales is still written as a list of texts.
    const std::string bytes = readFile(dataFile("receipts"));
    // The key, the mark 0x09 and four zero bytes for the count. The zeros need the count
    // constructor, as a plain literal would end at the first one.
    const std::string emptyTexts = std::string("linkedSaleIds") + '\x09' + std::string(4, '\0');
    EXPECT_NE(bytes.find(emptyTexts), std::string::npos);
}

TEST_F(LocalStorageTest, UnreadableRecordIsSkippedAndKept) {
    LocalStorageService cache(dir);
    cache.init();
    cache.saveSale(makeSale("s1"));
    cache.saveSale(makeSale("s3"));
    Json broken = makeSale("s2").toJson();
    broken.erase("invoiceNumber");
    // Goes to the Box directly, because saveSale takes a complete SalesModel and could write
    // neither a record lacking a field nor a bare text.
    Box& sales = cache.store().box("sales");
    sales.put("s2", broken);
    sales.put("s0", Json("not a map"));

    EXPECT_EQ(ids(cache.getAllSales()), (std::vector<std::string>{"s1", "s3"}));
    EXPECT_EQ(ids(cache.getUnsyncedSales()), (std::vector<std::string>{"s1", "s3"}));
    EXPECT_TRUE(sales.contains("s2"));
    // Listing skips an unreadable record, but marking it by id raises, and the check below shows
    // that it was not overwritten.
    EXPECT_THROW(cache.markSaleAsSynced("s2"), std::exception);
    EXPECT_EQ(*sales.get("s2"), broken);
}

TEST_F(LocalStorageTest, WholeNumbersKeepTheirKindAndListSaves) {
    ProductModel p;
    p.id = "p1";
    p.name = "Soap";
    p.godownStock = 1234567;
    p.reorderLevel = 0;
    p.salesPrice = 60;
    p.sellingUnits = {SellingUnit{"carton", 24, 1400}};
    ProductModel q = p;
    q.id = "p0";
    q.godownStock = -5;
    {
        LocalStorageService cache(dir);
        cache.init();
        const auto before = fs::file_size(dataFile("products"));
        // Saving an empty list writes nothing, so the file keeps its size.
        cache.saveProducts({});
        EXPECT_EQ(fs::file_size(dataFile("products")), before);
        cache.saveProducts({p, q});
    }
    LocalStorageService cache(dir);
    cache.init();
    const auto products = cache.getAllProducts();
    ASSERT_EQ(ids(products), (std::vector<std::string>{"p0", "p1"}));
    EXPECT_EQ(products[1].godownStock, 1234567);
    EXPECT_EQ(products[0].godownStock, -5);
    EXPECT_EQ(products[1].toJson(), p.toJson());
    const Json stored = *cache.store().box("products").get("p1");
    // The stock must come back as a whole number and the price as a float, even though 60 has no
    // fraction.
    EXPECT_TRUE(stored["godownStock"].is_number_integer());
    EXPECT_TRUE(stored["salesPrice"].is_number_float());
}

TEST_F(LocalStorageTest, StockBeyondSixtyFourBitsHidesNoLaterBox) {
    ProductModel p;
    p.id = "p1";
    p.name = "Soap";
    p.godownStock = 7;
    CustomerModel c;
    c.id = "c1";
    c.name = "Shop";
    {
        LocalStorageService cache(dir);
        cache.init();
        cache.saveCustomer(c);
        cache.saveSale(makeSale("s1"));
    }
    // A frame as another writer may have left it: the stock stored as 2^63.
    Json stored = p.toJson();
    // A fraction makes the encoder write the mark 0x02 that the search below expects, with eight
    // bytes of value behind it to overwrite.
    stored["godownStock"] = 0.25;
    std::string bytes;
    boxcodec::encodeFrame(bytes, "p1", &stored);
    std::string marker = "godownStock";
    marker.push_back('\x02');
    const auto at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    // The marker's last byte is the mark itself, so the value begins right after it.
    bytes[at + marker.size() - 1] = '\x01';
    // 2^63 is a power of two and so exact as a double, yet one more than an int64 can hold.
    const double two63 = 9223372036854775808.0;
    std::memcpy(bytes.data() + at + marker.size(), &two63, 8);  // little-endian host
    // The checksum covers all but its own last four bytes and has to be made anew, or the frame
    // would count as damaged and the large number would not be reached. It is stored low byte
    // first.
    const auto crc = boxCrc32(bytes.data(), bytes.size() - 4);
    for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<char>((crc >> (8 * i)) & 0xff);
    // Replaces the file while no instance has it open; the temporary stream is flushed and closed
    // at the end of the statement, before init reads.
    std::ofstream(dataFile("products"), std::ios::binary | std::ios::trunc) << bytes;

    LocalStorageService cache(dir);
    ASSERT_NO_THROW(cache.init());
    const auto products = cache.getAllProducts();
    ASSERT_EQ(products.size(), 1u);
    // Held at the largest int64, as converting 2^63 directly is undefined in C++.
    EXPECT_EQ(products[0].godownStock, INT64_MAX);
    EXPECT_EQ(ids(cache.getAllCustomers()), (std::vector<std::string>{"c1"}));
    EXPECT_EQ(ids(cache.getAllSales()), (std::vector<std::string>{"s1"}));
    // The boxes opened after the odd record must be usable as well.
    EXPECT_TRUE(cache.store().isOpen("monthly_closings"));
}

TEST_F(LocalStorageTest, LastSyncTime) {
    LocalStorageService cache(dir);
    cache.init();
    // Seven milliseconds check the padding: they are written as ".007".
    const DateTime t = DateTime::local(2024, 3, 5, 9, 5, 0, 7);
    cache.setLastSyncTime("sales", t);
    EXPECT_EQ(cache.getLastSyncTime("sales"), t);
    EXPECT_EQ(*cache.store().box("sync_meta").get("sales"), (Json{{"lastSyncTime", "2024-03-05T09:05:00.007"}}));
    EXPECT_FALSE(cache.getLastSyncTime("orders").has_value());

    Box& meta = cache.store().box("sync_meta");
    // A null or missing time counts as not yet synchronised, whereas a text that is no date, or a
    // number, raises.
    meta.put("orders", Json{{"lastSyncTime", nullptr}});
    EXPECT_FALSE(cache.getLastSyncTime("orders").has_value());
    meta.put("orders", Json{{"other", 1}});
    EXPECT_FALSE(cache.getLastSyncTime("orders").has_value());
    meta.put("orders", Json{{"lastSyncTime", "yesterday"}});
    EXPECT_THROW(cache.getLastSyncTime("orders"), std::exception);
    meta.put("orders", Json{{"lastSyncTime", 5}});
    EXPECT_THROW(cache.getLastSyncTime("orders"), std::exception);
}

// A child saves sales (and marks some synchronised, which drives compaction)
// and reports each call that returned; it is killed at a random moment.
TEST_F(LocalStorageTest, EverySaveThatReturnedSurvivesAKill) {
    // The fixed seed repeats the same waiting times, though how far the child gets still varies.
    std::mt19937 random(20240305);
    // Both sets and the folder carry over from round to round, so later kills are also checked
    // against earlier saves.
    std::set<std::string> saved;
    std::set<std::string> marked;
    int next = 0;
    for (int round = 0; round < 12; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const int first = next;
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            // Nothing may leave the child's branch: an exception or return would carry on the test
            // run in a second process. _exit also skips the destructors and TearDown, which would
            // delete the folder.
            try {
                LocalStorageService cache(dir);
                cache.init();
                // Each round owns 100000 ids, so rounds do not overlap; twelve rounds stay below
                // the seven digits of the id.
                for (int i = first; i < first + 100000; ++i) {
                    char id[16];
                    std::snprintf(id, sizeof id, "s%07d", i);
                    cache.saveSale(makeSale(id));
                    std::string line = std::string("S ") + id + "\n";
                    // Marks the sale before this one, so the newest stays unmarked and each round
                    // has both kinds.
                    if (i > first) {
                        std::snprintf(id, sizeof id, "s%07d", i - 1);
                        cache.markSaleAsSynced(id);
                        line += std::string("M ") + id + "\n";
                    }
                    // Reports after the calls have returned, so a kill in between leaves a save
                    // unreported but does not report one that was not made. A write this short, 22
                    // bytes, enters the pipe whole, so no line is cut.
                    if (::write(fds[1], line.data(), line.size()) < 0) ::_exit(3);
                }
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        std::string reported;
        char buf[4096];
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(std::uniform_int_distribution<>(20, 250)(random));
        // Reads while waiting, as a full pipe would block the child and end its saving.
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 1) > 0) {
                const ssize_t n = ::read(fds[0], buf, sizeof buf);
                if (n <= 0) break;
                reported.append(buf, static_cast<std::size_t>(n));
            }
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // An exit of its own, such as code 2 for an exception or 3 for a failed write, would mean
        // that saving broke before the kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself: " << status;
        // What the dead child had written is still in the pipe. The read ends with 0 because both
        // write ends are closed; had the parent kept its own open, it would wait forever.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) reported.append(buf, static_cast<std::size_t>(n));
        ::close(fds[0]);

        std::istringstream lines(reported);
        std::string kind, id;
        while (lines >> kind >> id) (kind == "S" ? saved : marked).insert(id);
        next = first + 100000;

        // The child had no chance to release its locks, yet init must succeed on the folder it
        // left.
        LocalStorageService check(dir);
        check.init();
        std::map<std::string, bool> stored;
        for (const auto& s : check.getAllSales()) stored[s.id] = s.isSynced;
        // Checked in one direction: a stored sale that was not reported is allowed, as the child
        // may die between saving and reporting.
        for (const auto& s : saved) EXPECT_TRUE(stored.count(s)) << "round " << round << " lost " << s;
        // A missing id reads as false here, so a lost sale fails this check as well.
        for (const auto& s : marked) EXPECT_TRUE(stored[s]) << "round " << round << " unmarked " << s;
    }
    // Guards against passing on nothing, should the child be killed before it has saved in most
    // rounds.
    EXPECT_GT(saved.size(), 12u);
}

}  // namespace
}  // namespace tallyvo
