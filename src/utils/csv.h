#pragma once
// Comma-separated text: one reader and one writer shared by every import
// and export. The reader takes raw file bytes, refuses text that is not
// valid UTF-8 (never replaces it) and drops a leading byte-order mark.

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
