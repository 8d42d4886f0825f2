/*
 * Checks the CSV product import from raw text to finished products. readImport either refuses the
 * whole text with an error or returns the good rows plus one warning for each skipped row, and
 * productFromRow then turns a kept row into a ProductModel with a given id and time. The tests fix
 * the template's bytes, the exact wording of errors and warnings, and the defaults for empty or
 * absent columns. A row is dropped rather than imported with a guessed figure.
 */
#include "utils/product_import.h"

#include <gtest/gtest.h>

namespace tallyvo::product_import {
namespace {

// A fixed time passed in as the creation time, so results can be compared exactly.
const DateTime kNow = DateTime::local(2025, 6, 1, 10);

std::vector<std::string> namesOf(const ImportPreview& p) {
    std::vector<std::string> out;
    for (const auto& r : p.rows) out.push_back(r.get("name"));
    return out;
}

TEST(ProductImport, TemplateHasExactBytesAndReadsBackWithoutWarnings) {
    const std::string text = templateText();
    // The template starts directly with its header, without a UTF-8 byte order mark.
    EXPECT_EQ(text.substr(0, 3) == "\xEF\xBB\xBF", false);
    EXPECT_EQ(text,
              "name,name_nepali,category,unit,purchase_price,sales_price,godown_stock,van_stock,reorder_level,"
              "is_active,description,selling_units (format: name:factor:price; ...)\r\n"
              "Rice Basmati 25kg,बासमती चामल २५ केजी,Grains,bag,1800,2100,50,0,10,true,Premium quality basmati rice,"
              "bora:2:4000;half_bora:1:2100\r\n"
              "Mustard Oil 1L,तोरीको तेल १ लिटर,Oils,bottle,180,210,100,10,20,true,Cold pressed mustard oil,"
              "carton:12:2400");
    // The template must pass through the importer unchanged, so its columns and the reader have to
    // be altered together.
    const ImportPreview p = readImport(text);
    EXPECT_FALSE(p.error);
    EXPECT_TRUE(p.warnings.empty());
    ASSERT_EQ(p.rows.size(), 2u);
    const ProductModel rice = productFromRow(p.rows[0], "id1", kNow);
    EXPECT_EQ(rice.nameNepali, "बासमती चामल २५ केजी");
    EXPECT_EQ(rice.unit, "bag");
    EXPECT_EQ(rice.godownStock, 50);
    // An imported product has no earlier history, so its godown stock of 50 also becomes its
    // opening stock.
    EXPECT_EQ(rice.openingStock, 50);
    EXPECT_EQ(rice.sellingUnits, (std::vector<SellingUnit>{{"bora", 2, 4000}, {"half_bora", 1, 2100}}));
    const ProductModel oil = productFromRow(p.rows[1], "id2", kNow);
    EXPECT_EQ(oil.vanStock, 10);
    EXPECT_EQ(oil.reorderLevel, 20);
    EXPECT_EQ(oil.sellingUnits.size(), 1u);
}

TEST(ProductImport, FilesRefusedWhole) {
    EXPECT_EQ(readImport("").error, "CSV file is empty");
    EXPECT_EQ(readImport("name,purchase_price\nA,1").error,
              "CSV must have headers: name, purchase_price, sales_price.\n"
              "Optional: name_nepali, category, unit, godown_stock, van_stock, reorder_level, is_active, description");
    // The byte C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one. The text is
    // therefore invalid and nothing of it is imported.
    const auto bad = readImport("name,purchase_price,sales_price\n\xC3\x28,1,2");
    ASSERT_TRUE(bad.error);
    // Only the prefix is compared, since rfind from position 0 can match only at the start. The
    // detail after it is free to change.
    EXPECT_EQ(bad.error->rfind("Error reading file: ", 0), 0u);
    EXPECT_TRUE(bad.rows.empty());
}

TEST(ProductImport, RowChecks) {
    // The header carries a byte order mark, stray spaces and mixed case, and its columns must
    // still be recognised.
    const std::string text =
        "\xEF\xBB\xBF Name, Purchase_Price ,SALES_PRICE,godown_stock,van_stock,selling_units\r\n"
        "\"Rice, Basmati\",100,120,5,0,\r\n"
        "\r\n"
        ",1,2,0,0,\r\n"
        "Oil,Rs.100,120,0,0,\r\n"
        "Ghee,nan,120,0,0,\r\n"
        "Dal,1,2,12.5,0,\r\n"
        "Salt,1,2,0,1e30,\r\n"
        "Tea,1,2,0,0,box:0:10\r\n"
        "चिनी \"\"खास\"\",1,2,50.0,0,\r\n";
    const ImportPreview p = readImport(text);
    ASSERT_FALSE(p.error);
    // The quoted comma stays inside the name. In a field that does not begin with a quote, the
    // doubled quotes are ordinary characters and are kept as typed.
    EXPECT_EQ(namesOf(p), (std::vector<std::string>{"Rice, Basmati", "चिनी \"\"खास\"\""}));
    // Row numbers count the header as row 1 and include blank lines, so they match what a user
    // sees in a spreadsheet: the first product is row 2 and the blank line is row 3.
    EXPECT_EQ(p.warnings, (std::vector<std::string>{
                              "Row 3: insufficient columns, skipped",
                              "Row 4: missing product name, skipped",
                              "Row 5: purchase_price \"Rs.100\" must be a number for \"Oil\", skipped",
                              "Row 6: purchase_price \"nan\" must be a number for \"Ghee\", skipped",
                              "Row 7: godown_stock \"12.5\" must be a whole number for \"Dal\", skipped",
                              "Row 8: van_stock \"1e30\" is too large for \"Salt\", skipped",
                              "Row 9: invalid factor of unit \"box\" for \"Tea\", skipped",
                          }));
    // "50.0" passes as a whole number because its fraction is zero, while "12.5" above is refused.
    EXPECT_EQ(productFromRow(p.rows[1], "x", kNow).godownStock, 50);
}

// The preview writes money and counts as the screens do, never the raw figure.
TEST(ProductImport, PreviewLinesWriteFiguresAsTheScreensDo) {
    const ImportPreview p = readImport(
        "name,purchase_price,sales_price,godown_stock,category\n"
        "Tea,500000.0,550000.5,100000.0,Drinks\n"
        "Sugar,\"५,००,०००\",1,,\n");
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(previewLine(p.rows[0]), "Drinks • Buy: Rs.500,000.00 • Sell: Rs.550,000.50 • Stock: 100,000");
    // Devanagari digits with lakh grouping are read as 500000 and shown in groups of three. The
    // empty stock is shown as 0.
    EXPECT_EQ(previewLine(p.rows[1]), "No category • Buy: Rs.500,000.00 • Sell: Rs.1.00 • Stock: 0");
}

TEST(ProductImport, ColumnsAndDefaults) {
    const ImportPreview p = readImport(
        "name,purchase_price,sales_price,unit,reorder_level,is_active,category,selling_units\n"
        "007,1,2,,,FALSE,0123,box:12:1200; carton:24\n"
        "B,1,2,kg,7,no,,bag:1:500;\n"
        "C,1,2,kg,7,no,,bag:x:500;\n"
        "D,१,२,kg,seven,no,,\n");
    ASSERT_EQ(p.rows.size(), 2u);
    // A unit factor or reorder level that is no number skips the row, never 1 or 10.
    EXPECT_EQ(p.warnings, (std::vector<std::string>{"Row 4: invalid factor of unit \"bag\" for \"C\", skipped",
                                                    "Row 5: reorder_level \"seven\" must be a number for \"D\", skipped"}));
    const ProductModel a = productFromRow(p.rows[0], "a", kNow);
    EXPECT_EQ(a.name, "007");  // text columns are never rewritten as numbers
    EXPECT_EQ(a.category, "0123");
    // An empty cell in a unit column stays empty. The default "piece" applies only when the column
    // is absent, as checked further down.
    EXPECT_EQ(a.unit, "");
    EXPECT_EQ(a.reorderLevel, 10);
    EXPECT_FALSE(a.isActive);
    // "carton:24" has no price part, so that unit is left out without a warning and the row itself
    // is kept.
    EXPECT_EQ(a.sellingUnits, (std::vector<SellingUnit>{{"box", 12, 1200}}));
    EXPECT_EQ(a.businessId, "");
    EXPECT_EQ(a.createdAt, kNow);
    const ProductModel b = productFromRow(p.rows[1], "b", kNow);
    // The word "no" does not switch a product off, whereas "FALSE" in the row before does.
    EXPECT_TRUE(b.isActive);
    EXPECT_EQ(b.reorderLevel, 7);
    // The trailing semicolon after the bag unit must not create a second, empty unit.
    ASSERT_EQ(b.sellingUnits.size(), 1u);
    EXPECT_EQ(b.sellingUnits[0].factor, 1);
    EXPECT_EQ(b.sellingUnits[0].pricePerUnit, 500);

    const ImportPreview noUnit = readImport("name,purchase_price,sales_price\nX,1,2\n");
    EXPECT_EQ(productFromRow(noUnit.rows[0], "x", kNow).unit, "piece");

    // numberText gives the normal form of a readable number and hands any other text back
    // untouched.
    EXPECT_EQ(numberText("007"), "7");
    EXPECT_EQ(numberText("12.50"), "12.5");
    EXPECT_EQ(numberText("1e3"), "1000.0");
    EXPECT_EQ(numberText("Rs.100"), "Rs.100");
}

}  // namespace
}  // namespace tallyvo::product_import
