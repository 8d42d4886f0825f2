#pragma once
// Stock quantities shown in a product's base unit and its larger selling units.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "models/product_model.h"

namespace tallyvo {

// One display part; index 0 is the base unit, the rest follow in the order made.
struct StockUnitPart {
    std::string text;
    int index = 0;

    friend bool operator==(const StockUnitPart&, const StockUnitPart&) = default;
};

// An opaque colour; the widgets turn it into a QColor.
struct UnitColor {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 255;

    friend bool operator==(const UnitColor&, const UnitColor&) = default;
};

// The quantity in base units, then one reading per selling unit larger than the
// base unit that the quantity fills at least once, largest unit first.
std::vector<StockUnitPart> getStockUnitParts(const ProductModel& product, std::int64_t quantity);

// The short form of a unit name ("Cartons " -> "ctn"); an unknown name comes
// back exactly as given.
std::string shortUnit(std::string_view name);

// Blue, orange and green for the first three parts, grey for any other index.
UnitColor getUnitColor(int index);

}  // namespace tallyvo
