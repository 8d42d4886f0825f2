/*
 * Checks the CSV reader and writer, each alone and then against each other. read turns text into
 * rows and reports on two levels: a warning for a quote it could repair, with the rows kept, and
 * an error for text that is not UTF-8, with no rows. cell decides the quoting of one value, and
 * write joins such cells into lines.
 */
#include "utils/csv.h"

#include <gtest/gtest.h>

namespace tallyvo::csv {
namespace {

// The warnings are compared in full, so an empty list means that the case must give none.
struct ReadCase {
    const char* what;
    std::string text;
    std::vector<Row> rows;
    std::vector<std::string> warnings;
};

// A line break at the very end adds no row, while an empty line in the middle is a row with one
// empty cell. Warnings count rows from 1 with the header included, so the unclosed quote after
// "Shop" is in row 2. Closing it at its line's end keeps the next shop a row of its own.
TEST(Csv, ReadsTable) {
    const std::vector<ReadCase> cases = {
        {"empty text", "", {}, {}},
        {"LF and empty last line", "name,phone\na,1\n", {{"name", "phone"}, {"a", "1"}}, {}},
        {"CR LF with BOM reads as LF", "\xEF\xBB\xBFname,phone\r\na,1\r\n", {{"name", "phone"}, {"a", "1"}}, {}},
        {"blanks around cells trimmed, leading zero and plus kept", " name , phone\t\na , +9779800000000 \nb,0123",
         {{"name", "phone"}, {"a", "+9779800000000"}, {"b", "0123"}}, {}},
        {"quoted comma stays one cell", "a,\"Ward 4, Bazar\",c", {{"a", "Ward 4, Bazar", "c"}}, {}},
        {"quoted line break stays one row", "a,\"line1\nline2\"\nb,c", {{"a", "line1\nline2"}, {"b", "c"}}, {}},
        {"doubled quote is one quote", "\"say \"\"hi\"\"\",x", {{"say \"hi\"", "x"}}, {}},
        {"quote inside a cell is ordinary", "ab\"c,d", {{"ab\"c", "d"}}, {}},
        {"text after closing quote kept", "\"ab\"cd,e", {{"abcd", "e"}}, {}},
        {"empty line in the middle is one empty cell", "h\n\nx", {{"h"}, {""}, {"x"}}, {}},
        {"short row kept short", "a,b,c\n1,2", {{"a", "b", "c"}, {"1", "2"}}, {}},
        {"unclosed quote closes at end of its line",
         "name,address\nShop,\"Ward 4, Bazar\nNext,Road\n",
         {{"name", "address"}, {"Shop", "Ward 4, Bazar"}, {"Next", "Road"}},
         {"Row 2: unclosed quote, closed at the end of its line"}},
        {"unclosed quote on the last line", "a\n\"open", {{"a"}, {"open"}},
         {"Row 2: unclosed quote, closed at the end of its line"}},
        {"Devanagari passes through", "राम किराना,9800000000", {{"राम किराना", "9800000000"}}, {}},
    };
    for (const auto& c : cases) {
        const ReadResult r = read(c.text);
        EXPECT_FALSE(r.error.has_value()) << c.what;
        EXPECT_EQ(r.rows, c.rows) << c.what;
        EXPECT_EQ(r.warnings, c.warnings) << c.what;
    }
}

// The CR before LF belongs to the line ending, so it goes even when blanks are kept.
TEST(Csv, UntrimmedReadKeepsBlanksButDropsCrBeforeLf) {
    const ReadResult r = read(" a ,b\r\nc", {.trimCells = false});
    EXPECT_EQ(r.rows, (std::vector<Row>{{" a ", "b"}, {"c"}}));
}

// The number is the byte offset where the bad sequence starts, not where it breaks off: "ok" plus
// two bytes of a three-byte letter gives 2.
TEST(Csv, InvalidUtf8IsRefusedNeverReplaced) {
    const std::vector<std::pair<std::string, std::size_t>> bad = {
        {"name\n\xFF", 5},            // stray byte
        {"ab\xC3", 2},                // cut sequence
        {"\xC0\xAF", 0},              // overlong
        {"x\xED\xA0\x80", 1},         // surrogate
        {"\xF4\x90\x80\x80", 0},      // above U+10FFFF
        {"ok\xE0\xA4", 2},            // Devanagari cut short
    };
    for (const auto& [text, at] : bad) {
        EXPECT_EQ(invalidUtf8At(text), at) << text;
        const ReadResult r = read(text);
        // Must stop on failure, as the next line reads the error.
        ASSERT_TRUE(r.error.has_value()) << text;
        EXPECT_NE(r.error->find("UTF-8"), std::string::npos);
        // Nothing is returned in part: even the valid "name" line before the stray byte is
        // withheld.
        EXPECT_TRUE(r.rows.empty());
    }
    // Valid sequences of two, three and four bytes pass.
    EXPECT_FALSE(invalidUtf8At("राम 😀 é").has_value());
}

// A leading =, +, -, @, tab or CR gets an apostrophe, which makes spreadsheets take the cell as
// text. Plain numbers such as -20.50 and +9779800000000 are exempt. The apostrophe goes on before
// the quoting, so "=a,b" ends up with it inside the quotes.
TEST(Csv, WriterQuotesOnlyWhenNeededAndDefusesFormulas) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"", ""},
        {"Ward 4, Bazar", "\"Ward 4, Bazar\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"=SUM(A1:A2)", "'=SUM(A1:A2)"},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"@x", "'@x"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"=a,b", "\"'=a,b\""},
        {"-20.50", "-20.50"},
        {"+9779800000000", "+9779800000000"},
        {"27.7172", "27.7172"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(cell(in), out) << in;
    // CR LF stands between rows but not after the last, and a short row is not padded.
    EXPECT_EQ(write({{"a", "b"}, {"c,d", "e"}, {"f"}}), "a,b\r\n\"c,d\",e\r\nf");
}

// The last row ends in an empty cell with no line break after it, so the text ends in a comma,
// which must still read as two cells.
TEST(Csv, WrittenRowsReadBack) {
    const std::vector<Row> rows = {{"name", "address"}, {"A \"quoted\" shop", "Ward 1, Road\nBlock"}, {"x", ""}};
    EXPECT_EQ(read(write(rows)).rows, rows);
}

}  // namespace
}  // namespace tallyvo::csv
