#pragma once
// Record parts several benchmarks build alike, drawn from the caller's
// generator in a fixed order so each program's data stays what it was.

#include <random>
#include <string>
#include <vector>

#include "models/sales_model.h"

namespace tallyvo::bench {

// Three lines of products "p0" to "p499", 1 to 10 of each, at 50, 51 and
// 52 (named "Product p…" when `named`).
inline std::vector<SalesLineItem> threeSaleLines(std::mt19937& rng, bool named = false) {
    std::vector<SalesLineItem> lines;
    for (int k = 0; k < 3; ++k) {
        SalesLineItem l;
        l.productId = "p" + std::to_string(rng() % 500);
        if (named) l.productName = "Product " + l.productId;
        l.quantity = 1 + rng() % 10;
        l.unitPrice = 50.0 + k;
        l.baseQuantity = l.quantity;
        lines.push_back(l);
    }
    return lines;
}

}  // namespace tallyvo::bench
