#pragma once
// Comma-separated text: one reader and one writer shared by every import
// and export. The reader takes raw file bytes, refuses text that is not
// valid UTF-8 (never replaces it) and drops a leading byte-order mark.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvo::csv {

using Row = std::vector<std::string>;

struct ReadResult {
    std::vector<Row> rows{};
    // Problems the reader worked around, e.g. "Row 3: unclosed quote, closed at the end of its line".
    std::vector<std::string> warnings{};
    // Set when the text cannot be read at all (invalid UTF-8); rows are then empty.
    std::optional<std::string> error{};
};

struct ReadOptions {
    // Remove spaces, tabs, line-end characters and byte-order marks around each cell.
    bool trimCells = true;
};

// Rows end at a line feed (a carriage return before it is dropped); an empty
// last line is no row, an empty line elsewhere is a row of one empty cell.
// A cell whose first character is a double quote runs to the matching quote,
// may hold commas and line breaks, and reads "" as one quote; text after the
// closing quote is kept as written. A quote that is never closed closes at
// the end of its line, with a warning naming the row (rows count from 1).
// A quote anywhere else is an ordinary character.
ReadResult read(std::string_view bytes, const ReadOptions& options = {});

// ---- Files with a header row (the imports) ---------------------------------------

// One data row: lower-case header -> cell; rows count from 1 (the headers).
struct Record {
    int rowNumber = 0;
    std::map<std::string, std::string> cells{};
    bool has(const std::string& header) const { return cells.count(header) > 0; }
    std::string get(const std::string& header) const;  // "" when absent
};

struct Table {
    // A refusal shown on red ("Error reading file: ...", "CSV file is empty").
    std::optional<std::string> error{};
    std::vector<std::string> headers{};  // trimmed, lower-cased
    std::vector<Record> records{};
    // The reader's own, then "Row n: insufficient columns, skipped" for each
    // row with fewer cells than headers (extra cells are dropped).
    std::vector<std::string> warnings{};
    bool hasHeader(const std::string& header) const;
};

// A row's own checks: the warning that skips it, or none to keep it.
using RecordCheck = std::function<std::optional<std::string>(const Record&)>;
// Reads an import file of at most `maxBytes` bytes; warnings stay in row
// order. When a header repeats, the later column wins.
Table readTable(std::string_view bytes, std::size_t maxBytes, const RecordCheck& check = {});

// The byte offset of the first invalid UTF-8 sequence, or none.
std::optional<std::size_t> invalidUtf8At(std::string_view bytes);

// One cell as written: quoted when it holds a comma, quote, CR or LF (quotes
// doubled); a text starting with = + - @ tab or CR gets a leading "'" so a
// spreadsheet never runs it as a formula. Plain numbers ("-20.5", "+977")
// are left alone.
std::string cell(std::string_view text);
// Cells joined by commas.
std::string row(const Row& cells);
// Rows joined by CR LF, none after the last.
std::string write(const std::vector<Row>& rows);

}  // namespace tallyvo::csv
