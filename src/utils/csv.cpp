/*
 * Reads and writes comma-separated text. On the way in, readTable checks the size, read checks the
 * encoding and splits the bytes into rows, and the first row then becomes the lower-case keys of
 * the records made from the others. Damage to a single row gives a warning and reading goes on,
 * while a bad encoding, an oversized file or an empty one stops it with an error. On the way out,
 * write joins rows and cell does the quoting and the formula guard.
 */
#include "utils/csv.h"

#include <algorithm>

namespace tallyvo::csv {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Marks and blanks may alternate at either end, so each loop goes on until neither is found.
std::string trimmed(std::string_view s) {
    for (;;) {
        if (s.starts_with(kBom)) {
            s.remove_prefix(kBom.size());
        } else if (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) {
            s.remove_prefix(1);
        } else {
            break;
        }
    }
    for (;;) {
        if (s.ends_with(kBom)) {
            s.remove_suffix(kBom.size());
        } else if (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
            s.remove_suffix(1);
        } else {
            break;
        }
    }
    return std::string(s);
}

// An optional sign, digits and at most one point, with at least one digit: "5." and ".5" pass,
// while "-", "." and "1e5" do not.
bool plainNumber(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; digits = true; }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; digits = true; }
    }
    return digits && i == s.size();
}

}  // namespace

std::optional<std::size_t> invalidUtf8At(std::string_view b) {
    std::size_t i = 0;
    const std::size_t n = b.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(b[i]);
        std::size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c < 0x80) { ++i; continue; }
        // C0 and C1 could only start overlong forms, so they are refused as lead bytes. The
        // narrowed second byte after E0 and F0 refuses the other overlong forms, and the one after
        // F4 stops at U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) { len = 3; lo = 0xA0; }
        else if (c >= 0xE1 && c <= 0xEC) len = 3;
        else if (c == 0xED) { len = 3; hi = 0x9F; }  // no surrogates
        else if (c >= 0xEE && c <= 0xEF) len = 3;
        else if (c == 0xF0) { len = 4; lo = 0x90; }
        else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else if (c == 0xF4) { len = 4; hi = 0x8F; }
        else return i;
        // A sequence cut off by the end of the text is reported at its lead byte, before any byte
        // past the end is read.
        if (i + len > n) return i;
        for (std::size_t k = 1; k < len; ++k) {
            const auto d = static_cast<unsigned char>(b[i + k]);
            const unsigned l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
            if (d < l || d > h) return i;
        }
        i += len;
    }
    return std::nullopt;
}

ReadResult read(std::string_view text, const ReadOptions& options) {
    ReadResult out;
    if (const auto bad = invalidUtf8At(text)) {
        out.error = "the file is not valid UTF-8 text (byte " + std::to_string(*bad + 1) + ")";
        return out;
    }
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());

    const auto finishCell = [&](Row& row, std::string& cellText) {
        row.push_back(options.trimCells ? trimmed(cellText) : cellText);
        cellText.clear();
    };

    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        Row row;
        std::string cur;
        bool atCellStart = true;
        bool rowDone = false;
        while (!rowDone) {
            // Reached when the last line has no line feed, or ends in a comma: "a," still gets its
            // second, empty cell. After a final line feed the outer loop stops first, so no extra
            // row appears.
            if (i >= n) {
                finishCell(row, cur);
                rowDone = true;
                break;
            }
            const char ch = text[i];
            // A quote opens a quoted cell only as the very first character; after a space, as in `
            // "a"`, it is ordinary text.
            if (atCellStart && ch == '"') {
                // Find the closing quote first: an unclosed one must not swallow the rest of the file.
                std::size_t j = i + 1;
                std::string quoted;
                bool closed = false;
                while (j < n) {
                    if (text[j] == '"') {
                        if (j + 1 < n && text[j + 1] == '"') {
                            quoted.push_back('"');
                            j += 2;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    quoted.push_back(text[j]);
                    ++j;
                }
                if (closed) {
                    // Reading goes on behind the closing quote with the cell still open, so
                    // `"ab"c` gives abc, and a further quote there is ordinary text.
                    cur += quoted;
                    i = j + 1;
                    atCellStart = false;
                    continue;
                }
                // Unclosed: the cell is the rest of its line, and the row ends there.
                std::size_t eol = text.find('\n', i + 1);
                // The search above moved only j, so i still stands on the opening quote. With
                // `"ab,c`, a line feed and then d, the cell is `ab,c` and the next row starts at
                // d.
                if (eol == std::string_view::npos) eol = n;
                std::string_view rest = text.substr(i + 1, eol - i - 1);
                if (rest.ends_with('\r')) rest.remove_suffix(1);
                std::string restText;
                for (std::size_t k = 0; k < rest.size(); ++k) {
                    restText.push_back(rest[k]);
                    // A doubled quote counts as one here too, as in a closed cell.
                    if (rest[k] == '"' && k + 1 < rest.size() && rest[k + 1] == '"') ++k;
                }
                cur += restText;
                // The current row is not stored yet, hence the + 1; this agrees with readTable,
                // where the headers are row 1.
                out.warnings.push_back("Row " + std::to_string(out.rows.size() + 1) +
                                       ": unclosed quote, closed at the end of its line");
                i = eol < n ? eol + 1 : n;
                finishCell(row, cur);
                rowDone = true;
                break;
            }
            atCellStart = false;
            if (ch == ',') {
                finishCell(row, cur);
                atCellStart = true;
                ++i;
            } else if (ch == '\n') {
                if (!cur.empty() && cur.back() == '\r') cur.pop_back();
                finishCell(row, cur);
                ++i;
                rowDone = true;
            } else {
                cur.push_back(ch);
                ++i;
            }
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

std::string cell(std::string_view text) {
    std::string value;
    // The number test comes first because a sign also starts a formula: "-20.5" stays as it is,
    // while "-A1" becomes "'-A1".
    if (!text.empty() && !plainNumber(text)) {
        const char f = text.front();
        if (f == '=' || f == '+' || f == '-' || f == '@' || f == '\t' || f == '\r') value.push_back('\'');
    }
    value += text;
    // Tested after the guard was added, so the apostrophe lands inside the quotes: `=A1,B1` is
    // written as `"'=A1,B1"`.
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string q = "\"";
    for (const char ch : value) {
        if (ch == '"') q.push_back('"');
        q.push_back(ch);
    }
    q.push_back('"');
    return q;
}

std::string row(const Row& cells) {
    std::string out;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        if (k > 0) out.push_back(',');
        out += cell(cells[k]);
    }
    return out;
}

std::string write(const std::vector<Row>& rows) {
    std::string out;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (k > 0) out += "\r\n";
        out += row(rows[k]);
    }
    return out;
}

std::string Record::get(const std::string& header) const {
    const auto it = cells.find(header);
    return it == cells.end() ? std::string() : it->second;
}

bool Table::hasHeader(const std::string& header) const {
    return std::find(headers.begin(), headers.end(), header) != headers.end();
}

Table readTable(std::string_view bytes, std::size_t maxBytes, const RecordCheck& check) {
    Table t;
    if (bytes.size() > maxBytes) {
        t.error = "Error reading file: the file is larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MB";
        return t;
    }
    ReadResult r = read(bytes);
    if (r.error) {
        t.error = "Error reading file: " + *r.error;
        return t;
    }
    if (r.rows.empty()) {
        t.error = "CSV file is empty";
        return t;
    }
    for (std::string h : r.rows.front()) {
        // Only ASCII letters change, so the bytes of other scripts in a header stay intact.
        for (auto& ch : h)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        t.headers.push_back(std::move(h));
    }
    t.warnings = std::move(r.warnings);
    for (std::size_t i = 1; i < r.rows.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const Row& cells = r.rows[i];
        // This also guards the cell access below. A blank line is a row of one empty cell, so it
        // is skipped here when there are two or more headers, but becomes a record when there is
        // one.
        if (cells.size() < t.headers.size()) {
            t.warnings.push_back("Row " + std::to_string(n) + ": insufficient columns, skipped");
            continue;
        }
        Record record;
        record.rowNumber = n;
        for (std::size_t k = 0; k < t.headers.size(); ++k) record.cells[t.headers[k]] = cells[k];
        if (check) {
            // A returned warning drops the record; the row numbers of later records do not shift.
            if (auto warning = check(record)) {
                t.warnings.push_back(std::move(*warning));
                continue;
            }
        }
        t.records.push_back(std::move(record));
    }
    return t;
}

}  // namespace tallyvo::csv
