/*
 * Turns the bytes of a CSV file into checked rows, and a row into a product. readImport gives
 * csv::readTable a check that returns the reason to skip a row, or none to keep it, and afterwards
 * tests the headers. productFromRow runs inside that check with an empty id, so that the product
 * rules can judge the result. It replaces unreadable figures with defaults, so a row must have
 * passed the check before its product is stored.
 */
#include "utils/product_import.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstdint>

#include "utils/csv.h"
#include "utils/formats.h"
#include "utils/messages.h"
#include "utils/product_rules.h"

namespace tallyvo::product_import {

namespace {

// Both the template and sellingUnitsCell use this text, so a filled-in template reads back. It has
// to stay lower-case, because rows are keyed by lower-case headers.
const char* const kUnitsHeader = "selling_units (format: name:factor:price; ...)";

// Changes only the bytes A to Z, so multi-byte UTF-8 characters pass through unaltered.
std::string lowerAscii(std::string text) {
    for (auto& ch : text)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return text;
}

// A whole number of base units: 50 and 50.0 read, 12.5 and 1e30 do not.
std::optional<std::int64_t> readWhole(std::string_view text) {
    const auto v = fmt::readNumber(text);
    // The range test must come before the cast, because converting a double that does not fit is
    // undefined. The lower bound itself fits in 64 bits but the upper one does not, hence < and
    // >=. NaN fails the trunc comparison, as it is unequal to itself.
    if (!v || std::trunc(*v) != *v || *v < -9223372036854775808.0 || *v >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(*v);
}

// Accepts one leading sign, then needs at least one digit: "-" alone and an empty text are both
// false.
bool allDigits(std::string_view text) {
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Empty parts are kept: "box::5" gives three parts, and an empty text gives one empty part.
// parseSellingUnits relies on this when it counts parts.
std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(sep, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

// Why a number cell refuses its row, naming the column, the text and the
// fault ("purchase_price \"Rs.100\" must be a number"), or none.
std::optional<std::string> numberCellRefusal(const ImportRow& row, const char* header, const fmt::NumberField& field) {
    const std::string cell = row.get(header);
    const fmt::FieldValue v = fmt::readField(cell, field);
    std::string fault;
    // Cuts the label off the front of the error, so that the typed text can go between the column
    // name and the fault. This works because the field's label leads the message.
    if (!v.ok()) fault = v.error.substr(field.label.size());
    else if (field.whole && !cell.empty() && !readWhole(cell)) fault = " is too large";
    if (fault.empty()) return std::nullopt;
    const std::string shown = messages::trimmed(cell);
    return std::string(header) + (shown.empty() ? std::string() : " \"" + shown + "\"") + fault;
}

fmt::NumberField priceColumn(const char* header) { return {header, false, false, true, std::nullopt}; }
// A part of a piece is refused, never rounded into stock nobody counted.
fmt::NumberField stockColumn(const char* header, double blank) { return {header, true, false, true, blank}; }

}  // namespace

std::string numberText(std::string_view cell) {
    const auto v = fmt::readNumber(cell);
    if (!v) return std::string(cell);
    // Plain digits print as an integer, which drops leading zeros. Digits too large for 64 bits
    // fall through to fmt::quantity.
    if (allDigits(cell)) {
        if (const auto whole = readWhole(cell)) return std::to_string(*whole);
    }
    return fmt::quantity(*v);
}

std::string previewLine(const ImportRow& row) {
    const auto figure = [&row](const char* header, bool money) {
        const std::string cell = row.get(header);
        const auto v = fmt::readNumber(cell);
        // Only a blank stock cell becomes 0 here; a blank price goes on to the reading below.
        if (cell.empty() && !money) return std::string("0");
        if (!v) return cell;
        return money ? fmt::money(*v) : fmt::grouped(*v, std::trunc(*v) == *v ? 0 : 2);
    };
    const std::string category = row.get("category").empty() ? std::string("No category") : row.get("category");
    return category + " • Buy: " + figure("purchase_price", true) + " • Sell: " + figure("sales_price", true) +
           " • Stock: " + figure("godown_stock", false);
}

std::vector<SellingUnit> parseSellingUnits(std::string_view cell) {
    std::vector<SellingUnit> units;
    for (const auto& piece : split(cell, ';')) {
        const auto parts = split(messages::trimmed(piece), ':');
        // Also drops the empty piece that a closing semicolon leaves: "box:12:1200;" splits into
        // the unit and an empty text, and gives one unit.
        if (parts.size() != 3) continue;
        // Unreadable figures stay unreadable (NaN) for the row's check to refuse.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        units.push_back({messages::trimmed(parts[0]), fmt::readNumberOr(messages::trimmed(parts[1]), nan),
                         fmt::readNumberOr(messages::trimmed(parts[2]), nan)});
    }
    return units;
}

// The long template header is tried first, so it wins when a file has both columns.
std::string sellingUnitsCell(const ImportRow& row) {
    return row.has(kUnitsHeader) ? row.get(kUnitsHeader) : row.get("selling_units");
}

ImportPreview readImport(std::string_view bytes) {
    ImportPreview p;
    // Text returned from this check becomes the row's warning, and the row is left out. The name
    // is tested first because the later messages quote it.
    csv::Table t = csv::readTable(bytes, kMaxImportBytes, [](const ImportRow& row) -> std::optional<std::string> {
        const std::string n = "Row " + std::to_string(row.rowNumber);
        const std::string name = row.get("name");
        if (name.empty()) return n + ": missing product name, skipped";
        const std::string quoted = "\"" + name + "\"";
        // A fractional or unreadable figure would otherwise be stored as 0 without a word.
        for (const auto& [header, field] :
             {std::pair{"purchase_price", priceColumn("purchase_price")}, std::pair{"sales_price", priceColumn("sales_price")},
              std::pair{"godown_stock", stockColumn("godown_stock", 0)}, std::pair{"van_stock", stockColumn("van_stock", 0)},
              std::pair{"reorder_level", stockColumn("reorder_level", 10)}})
            if (const auto refusal = numberCellRefusal(row, header, field))
                return n + ": " + *refusal + " for " + quoted + ", skipped";
        // Factors are tested here and unit prices by productRefusal below. An unreadable factor
        // arrives as NaN and fails isfinite, so it is refused like 0 or a negative one.
        const auto units = parseSellingUnits(sellingUnitsCell(row));
        const auto bad = std::find_if(units.begin(), units.end(),
                                      [](const SellingUnit& u) { return !(std::isfinite(u.factor) && u.factor > 0); });
        if (bad != units.end()) return n + ": invalid factor of unit \"" + bad->name + "\" for " + quoted + ", skipped";
        // The same figures the product form refuses (negative prices or stock).
        if (const std::string refusal = product_rules::productRefusal(productFromRow(row, {}, DateTime{}));
            !refusal.empty())
            return n + ": " + refusal + " for " + quoted + ", skipped";
        return std::nullopt;
    });
    if (t.error) {
        p.error = std::move(t.error);
        return p;
    }
    // The headers are known only once the table has been read. Returning before the moves below
    // keeps rows and warnings empty whenever an error is set.
    if (!t.hasHeader("name") || !t.hasHeader("purchase_price") || !t.hasHeader("sales_price")) {
        p.error = "CSV must have headers: name, purchase_price, sales_price.\n"
                  "Optional: name_nepali, category, unit, godown_stock, van_stock, reorder_level, is_active, description";
        return p;
    }
    p.rows = std::move(t.records);
    p.warnings = std::move(t.warnings);
    return p;
}

ProductModel productFromRow(const ImportRow& row, const std::string& id, const DateTime& now) {
    ProductModel p;
    p.id = id;
    p.businessId = "";
    p.name = row.get("name");
    p.nameNepali = row.get("name_nepali");
    p.category = row.get("category");
    p.unit = row.has("unit") ? row.get("unit") : std::string("piece");
    p.description = row.get("description");
    p.purchasePrice = fmt::readNumberOr(row.get("purchase_price"), 0.0);
    p.salesPrice = fmt::readNumberOr(row.get("sales_price"), 0.0);
    // These defaults match the blank values given to stockColumn in readImport: 0 for both stocks
    // and 10 for the reorder level. Change them together, or the check and the product will
    // disagree.
    p.godownStock = readWhole(row.get("godown_stock")).value_or(0);
    p.vanStock = readWhole(row.get("van_stock")).value_or(0);
    p.openingStock = p.godownStock;
    p.reorderLevel = readWhole(row.get("reorder_level")).value_or(10);
    // Only "false", in any letter case, makes the product inactive; a blank cell or "no" leaves it
    // active.
    p.isActive = lowerAscii(row.get("is_active")) != "false";
    p.sellingUnits = parseSellingUnits(sellingUnitsCell(row));
    p.createdAt = now;
    p.updatedAt = now;
    return p;
}

// Each sample row lists its cells in the order of the headers. In the second one, "carton:12:2400"
// parses to a carton of 12 base units priced at 2400.
std::string templateText() {
    return csv::write({
        {"name", "name_nepali", "category", "unit", "purchase_price", "sales_price", "godown_stock", "van_stock",
         "reorder_level", "is_active", "description", kUnitsHeader},
        {"Rice Basmati 25kg", "बासमती चामल २५ केजी", "Grains", "bag", "1800", "2100", "50", "0", "10", "true",
         "Premium quality basmati rice", "bora:2:4000;half_bora:1:2100"},
        {"Mustard Oil 1L", "तोरीको तेल १ लिटर", "Oils", "bottle", "180", "210", "100", "10", "20", "true",
         "Cold pressed mustard oil", "carton:12:2400"},
    });
}

}  // namespace tallyvo::product_import
