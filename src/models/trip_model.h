#pragma once
// A salesman's day trip with his van, and its expense and damage lines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/enums.h"
#include "models/record_json.h"

namespace tallyvo {

struct TripExpense {
    std::string id{};
    std::string category{};
    double amount = 0.0;
    std::optional<std::string> note{};
    std::optional<std::string> receiptPhotoUrl{};
    DateTime timestamp{};

    static TripExpense fromJson(const Json& map);
    Json toJson() const;
};

struct TripDamage {
    std::string productId{};
    std::string productName{};
    std::int64_t quantity = 0;  // base units
    double unitPrice = 0.0;     // per base unit
    std::string reason{};
    std::optional<std::string> photoUrl{};

    static TripDamage fromJson(const Json& map);
    Json toJson() const;
};

struct TripModel {
    std::string id{};
    std::string businessId{};
    std::string salesmanId{};
    std::string salesmanName{};
    TripStatus status = TripStatus::active;
    DateTime startTime{};
    std::optional<DateTime> endTime{};
    std::optional<std::string> loadingTransactionId{};
    std::optional<std::string> returnTransactionId{};
    // Every van move of the trip, named by its close: each move belongs to
    // the one trip whose close first follows it. None on a trip closed
    // before closes named them (stored only when set).
    std::optional<std::vector<std::string>> vanMoveIds{};
    std::vector<std::string> saleIds{};
    std::vector<std::string> receiptIds{};
    std::vector<TripExpense> expenses{};
    double actualCashDeposited = 0.0;
    double cashShortage = 0.0;  // positive when cash is missing
    std::optional<std::string> shortageNote{};
    std::vector<TripDamage> damages{};
    double totalSales = 0.0;
    double totalCashCollected = 0.0;
    double totalCreditGiven = 0.0;
    double totalExpenses = 0.0;
    double totalDamageValue = 0.0;
    std::int64_t customerCount = 0;
    DateTime createdAt{};
    DateTime updatedAt{};

    // Identity, salesman, start time, transaction ids and createdAt never
    // change once the trip exists, so they are not offered here.
    struct Changes {
        std::optional<std::string> businessId{};
        std::optional<TripStatus> status{};
        std::optional<DateTime> endTime{};
        std::optional<std::vector<std::string>> saleIds{};
        std::optional<std::vector<std::string>> receiptIds{};
        std::optional<std::vector<TripExpense>> expenses{};
        std::optional<double> actualCashDeposited{};
        std::optional<double> cashShortage{};
        std::optional<std::string> shortageNote{};
        std::optional<std::vector<TripDamage>> damages{};
        std::optional<double> totalSales{};
        std::optional<double> totalCashCollected{};
        std::optional<double> totalCreditGiven{};
        std::optional<double> totalExpenses{};
        std::optional<double> totalDamageValue{};
        std::optional<std::int64_t> customerCount{};
        std::optional<DateTime> updatedAt{};
    };

    static TripModel fromJson(const Json& map);
    Json toJson() const;
    TripModel copyWith(const Changes& c) const;
};

}  // namespace tallyvo
