#pragma once
// A wholesale firm two years in, seeded straight into the embedded database
// and into the raw baseline's tables: products, customers, salesmen, sales
// of 1 to 8 lines, receipts, sales returns, purchases, expenses and trips,
// dated over the two years up to today. Sizes follow bench_size.h (a
// hundredth with TALLYVO_BENCH_SIZE=small). Each raw table is
// (id, business_id, date, data) with an index on (business_id, date); the
// date column holds the record's stored date text, so a baseline reads a
// range or the newest rows by it. A second business (B2) of a tenth the
// size lies beside B1, whose records must not count.

#include <cstdint>
#include <optional>
#include <string>

#include "models/date_time.h"

namespace tallyvo::bench {

class BenchFixture;

struct FirmShape {
    int products = 300;
    int customers = 3'000;
    int salesmen = 12;
    int sales = 120'024;  // of 1 to 8 lines
    int receipts = 40'075;
    int returns = 2'000;
    int purchases = 1'620;
    int expenses = 3'000;
    int trips = 11'977;
    int days = 730;  // the history's length, up to `until`
    // False: each record's date drawn on its own, so ids and the order the
    // records are stored in say nothing of their dates (a firm whose earlier
    // version numbered its records apart from their days).
    bool datesInOrder = true;
};

// What was seeded for B1.
struct FirmSeeded {
    FirmShape shape;  // as scaled
    DateTime until;   // the newest record's day
};

// The firm's raw tables: one per seeded collection.
inline constexpr const char* kFirmTables[] = {"products", "customers", "users", "sales", "receipts",
                                              "sales_returns", "purchases", "expenses", "trips"};

// Seeds B1 with `shape` (scaled) and B2 with a tenth of it, both sides,
// with the records drawn from `seed`. `until` defaults to today.
FirmSeeded seedFirm(BenchFixture& fixture, FirmShape shape = {}, std::uint32_t seed = 71,
                    std::optional<DateTime> until = std::nullopt);

}  // namespace tallyvo::bench
