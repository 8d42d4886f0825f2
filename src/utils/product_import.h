#pragma once
// The product import file: its header check, the checks of each row, the
// product a row makes, and the template with two sample rows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/product_model.h"
#include "utils/csv.h"

namespace tallyvo::product_import {

inline constexpr std::size_t kMaxImportBytes = 10u * 1024u * 1024u;

using ImportRow = csv::Record;  // lower-case header -> trimmed cell

struct ImportPreview {
    // A refusal shown on red; rows and warnings are then empty.
    std::optional<std::string> error{};
    std::vector<ImportRow> rows{};
    std::vector<std::string> warnings{};
};

// Reads file bytes: size, strict UTF-8, the required headers, then each
// row: enough cells, a name, readable prices, whole stock figures that fit,
// and selling-unit factors above 0. A failing row becomes a warning.
ImportPreview readImport(std::string_view bytes);

// The product a checked row makes (openingStock = godownStock).
ProductModel productFromRow(const ImportRow& row, const std::string& id, const DateTime& now);

// "box:12:1200; carton:24" -> box (12, 1200); pieces without three parts
// are dropped, an unreadable factor is 1 and an unreadable price 0.
std::vector<SellingUnit> parseSellingUnits(std::string_view cell);
// The selling-units cell of a row ("" when the file has no such column).
std::string sellingUnitsCell(const ImportRow& row);

// A number cell in its standard text: "007" -> "7", "12.50" -> "12.5",
// "1e3" -> "1000.0"; other text unchanged.
std::string numberText(std::string_view cell);

// A row's line in the preview, its figures written as the screens write
// them: "Oils • Buy: Rs.500,000.00 • Sell: Rs.550,000.00 • Stock: 100,000"
// ("No category", stock 0 when absent; a cell that reads no number shows
// as typed).
std::string previewLine(const ImportRow& row);

// The template: twelve headers and two sample rows, CR LF between rows.
std::string templateText();

}  // namespace tallyvo::product_import
