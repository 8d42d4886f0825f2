#pragma once
// A catalogue product and the other units it can be sold in.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "models/record_json.h"

namespace tallyvo {

// Every member carries an initialiser so that designated initialisers naming
// only some fields compile warning-free under -Wextra.

// A named pack of a product: how many base units it holds and its price.
struct SellingUnit {
    std::string name{};
    double factor = 1.0;
    double pricePerUnit = 0.0;

    static SellingUnit fromJson(const Json& map);
    Json toJson() const;

    // Same unit when name and factor agree; the price plays no part.
    friend bool operator==(const SellingUnit& a, const SellingUnit& b) {
        return a.name == b.name && a.factor == b.factor;
    }
    std::size_t hash() const;
};

struct ProductModel {
    std::string id{};
    std::string businessId{};
    std::string name{};
    std::string nameNepali{};
    std::string description{};
    std::string category{};
    std::string unit = "piece";
    double purchasePrice = 0.0;
    double salesPrice = 0.0;
    std::int64_t godownStock = 0;
    std::int64_t vanStock = 0;
    std::int64_t openingStock = 0;
    std::int64_t reorderLevel = 10;
    bool isActive = true;
    std::vector<SellingUnit> sellingUnits{};
    DateTime createdAt{};
    DateTime updatedAt{};

    static ProductModel fromJson(const Json& map);
    Json toJson() const;

    struct Changes {
        std::optional<std::string> businessId{};
        std::optional<std::int64_t> godownStock{};
        std::optional<std::int64_t> reorderLevel{};
        std::optional<DateTime> updatedAt{};
        std::optional<std::int64_t> vanStock{};
    };
    ProductModel copyWith(const Changes& c) const;

    // Godown and van stock together at or below the reorder level.
    bool isLowStock() const;
    // The base unit first, then the stored units that do not repeat it.
    std::vector<SellingUnit> allSellingUnits() const;
};

}  // namespace tallyvo

template <>
struct std::hash<tallyvo::SellingUnit> {
    std::size_t operator()(const tallyvo::SellingUnit& u) const noexcept { return u.hash(); }
};
