#pragma once
// Small rules shared by the postings of FirestoreService.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "models/record_json.h"

namespace tallyvo::posting {

// The collections the postings read and write.
inline constexpr const char* kSales = "sales";
inline constexpr const char* kPurchases = "purchases";
inline constexpr const char* kProducts = "products";
inline constexpr const char* kCustomers = "customers";
inline constexpr const char* kSuppliers = "suppliers";
inline constexpr const char* kBatches = "stock_batches";
inline constexpr const char* kCommissions = "commissions";
inline constexpr const char* kReceipts = "receipts";
inline constexpr const char* kSalesReturns = "sales_returns";
inline constexpr const char* kSupplierPayments = "supplier_payments";
inline constexpr const char* kAdjustments = "stock_adjustments";
inline constexpr const char* kTasks = "stock_counting_tasks";

// A stored stock figure read as a number and cut toward zero; absent or
// null counts as 0. Any other kind is a damaged document and fails.
inline std::int64_t truncatedWhole(const Json& data, std::string_view key) {
    const auto it = data.find(key);
    if (it == data.end() || it->is_null()) return 0;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number()) {
        const double v = it->get<double>();
        if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
            throw std::runtime_error("\"" + std::string(key) + "\" is out of range");
        return static_cast<std::int64_t>(v);
    }
    throw std::runtime_error("\"" + std::string(key) + "\" is not a number");
}

// A stored whole figure that must be whole (absent or null counts as 0).
inline std::int64_t strictWhole(const Json& data, std::string_view key) {
    const auto it = data.find(key);
    if (it == data.end() || it->is_null()) return 0;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    throw std::runtime_error("\"" + std::string(key) + "\" is not a whole number");
}

// A stored amount; absent or null counts as 0.
inline double amount(const Json& data, std::string_view key) {
    const auto it = data.find(key);
    if (it == data.end() || it->is_null()) return 0;
    if (it->is_number()) return it->get<double>();
    throw std::runtime_error("\"" + std::string(key) + "\" is not a number");
}

// A line's base quantity cut toward zero, for stock figures.
inline std::int64_t wholeUnits(double baseQuantity) {
    if (!std::isfinite(baseQuantity) || std::fabs(baseQuantity) >= 9.2e18)
        throw std::runtime_error("quantity out of range");
    return static_cast<std::int64_t>(baseQuantity);
}

// Rupees with no decimals, halves away from zero ("1500.5" -> "1501").
inline std::string wholeRupees(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", std::round(value));
    return buf;
}

}  // namespace tallyvo::posting
