// Writing a backup file: the file's text and the export.

#include "services/backup/backup_steps.h"
#include "services/backup_service.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>
#include <utility>

#include "models/commission_model.h"
#include "models/customer_model.h"
#include "models/expense_model.h"
#include "models/incentive_config_model.h"
#include "models/monthly_closing.h"
#include "models/order_model.h"
#include "models/product_model.h"
#include "models/purchase_model.h"
#include "models/receipt_model.h"
#include "models/route_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "models/staff_member_model.h"
#include "models/staff_salary_model.h"
#include "models/stock_batch.h"
#include "models/stock_adjustment_model.h"
#include "models/stock_counting_task_model.h"
#include "models/supplier_model.h"
#include "models/supplier_payment_model.h"
#include "models/trip_model.h"
#include "models/truck_model.h"
#include "models/truck_trip_model.h"
#include "models/user_model.h"
#include "models/van_transaction_model.h"
#include "platform/database/document_db.h"
#include "platform/rights/content_table.h"
#include "platform/rights/rights_table.h"
#include "services/product_price_lines.h"
#include "services/index_shapes.h"
#include "services/posting_checks.h"
#include "services/sale_settlement.h"
#include "utils/customer_rules.h"
#include "utils/expense_rules.h"
#include "utils/formats.h"
#include "utils/nepali_date_helper.h"
#include "utils/product_rules.h"
#include "utils/real_text.h"

namespace tallyvo::backup {

namespace detail {

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid.
std::size_t utf8Length(const std::string& s, std::size_t i) {
    // A plain char may be signed, so bytes from 0x80 up could compare as negative and pass the
    // ASCII test below; the cast keeps them in 128 to 255.
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) return 1;
    // The lead byte's top bits give the length, its low bits the start of the code point. For C3
    // A9, n is 2 and cp starts at 3; the loop makes it (3 << 6) | 0x29 = 0xE9.
    if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07;
    else return 0;
    // A sequence cut off by the end of the text is invalid, and the loop must not read past it.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    // Smallest code point each length may carry, indexed by n. It refuses overlong forms: C0 80
    // decodes to 0, below the 0x80 a two-byte sequence needs. Surrogates and values above 0x10FFFF
    // are refused too.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Writes s as a quoted JSON string. On invalid UTF-8 it throws with the opening quote and the text
// so far already in out, so a caller that catches the error must discard that output.
void appendString(std::string& out, const std::string& s) {
    out.push_back('"');
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        switch (c) {
            // Inside this switch, continue moves on to the next turn of the for loop, so each case
            // advances i itself.
            case '"': out += "\\\""; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            case '\b': out += "\\b"; ++i; continue;
            case '\f': out += "\\f"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            default: break;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += buf;
            ++i;
            continue;
        }
        // Everything else is copied as it stands, a whole sequence at a time, so i lands on a lead
        // byte and not in the middle of a character.
        const std::size_t n = utf8Length(s, i);
        if (n == 0) throw EncodeError("a text is not valid UTF-8");
        out.append(s, i, n);
        i += n;
    }
    out.push_back('"');
}

void indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

}  // namespace detail

// ---- File text -------------------------------------------------------------------
// A map's members, and after them the id entry when `idLast` is given.
static void appendObject(std::string& out, const Json& members, int depth, const std::string* idLast) {
    // With an id to add, even an empty map has a member to write and cannot take this short form.
    if (members.empty() && !idLast) {
        out += "{}";
        return;
    }
    out += "{\n";
    bool first = true;
    // The comma goes before each member except the first, so members and the trailing id share one
    // rule and no comma is left dangling.
    const auto member = [&](const std::string& key) {
        if (!first) out += ",\n";
        first = false;
        indent(out, depth + 1);
        appendString(out, key);
        out += ": ";
    };
    for (const auto& [k, v] : members.items()) {
        member(k);
        appendJson(out, v, depth + 1);
    }
    if (idLast) {
        member(kDocIdKey);
        appendString(out, *idLast);
    }
    out += '\n';
    indent(out, depth);
    out += '}';
}

// Recurses through arrays and, by way of appendObject, through maps. The depth is that of the line
// the value starts on: children are indented one level more, the closing bracket at depth itself.
// The caller has already written whatever precedes the value on its line.
void appendJson(std::string& out, const Json& value, int depth) {
    switch (value.type()) {
        case Json::value_t::null: out += "null"; return;
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
        // Unsigned numbers are read as such, since those above the int64 maximum would not survive
        // the signed case.
        case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
        case Json::value_t::number_float: {
            const double d = value.get<double>();
            // JSON has no spelling for NaN or infinity.
            if (!std::isfinite(d)) throw EncodeError("a number is not finite");
            out += realText(d);
            return;
        }
        case Json::value_t::string: appendString(out, value.get_ref<const std::string&>()); return;
        // A binary value is accepted when it holds a timestamp that converts to a date, and is
        // written as ISO text, so in the file it looks like any other string. Failing either step,
        // it throws.
        case Json::value_t::binary: {
            const auto ts = timestampOf(value);
            const auto local = ts ? ts->toDateTime() : std::nullopt;
            if (!local) throw EncodeError("a stored value cannot be written as JSON");
            appendString(out, local->toIso());
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += "[\n";
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ",\n";
                first = false;
                indent(out, depth + 1);
                appendJson(out, element, depth + 1);
            }
            out += '\n';
            indent(out, depth);
            out += ']';
            return;
        }
        case Json::value_t::object: appendObject(out, value, depth, nullptr); return;
        case Json::value_t::discarded: throw EncodeError("a stored value cannot be written as JSON");
    }
}

// The document's entry written straight from its stored value, the id
// last, as documentEntry would place it, without copying the document.
static void appendEntry(std::string& out, const Json& data, const std::string& id, int depth) {
    // Two cases need the copy. A value that is not a map becomes a map with the id alone, and a
    // stored member under the id's key has to be overwritten, or the key would appear twice.
    if (!data.is_object() || data.contains(kDocIdKey)) {
        appendJson(out, documentEntry(data, id), depth);
        return;
    }
    appendObject(out, data, depth, &id);
}

Json documentEntry(const Json& data, const std::string& id) {
    Json entry = data.is_object() ? data : Json::object();
    entry[kDocIdKey] = id;
    return entry;
}

// Fields are zero-padded, so names with four-digit years sort by time: 5 March 2024 at 07:08:09
// gives backup_20240305_070809.json.
std::string fileNameAt(const DateTime& when) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "backup_%04d%02d%02d_%02d%02d%02d.json", when.year(), when.month(), when.day(),
                  when.hour(), when.minute(), when.second());
    return buf;
}

std::string sizeText(std::int64_t bytes) {
    // One decimal, halves away from zero, on whole tenths of a KB.
    const std::int64_t tenths = (bytes * 10 + 512) / 1024;
    // For 1536 bytes, tenths is (15360 + 512) / 1024 = 15, printed as 1.5.
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// ---- Export ------------------------------------------------------------------------
// Hands over each document of the business in one collection. Documents
// stored without a "businessId" are given the business's.
static void forEachDocument(DocumentDatabase& db, const std::string& key, const std::string& businessId,
                            const std::function<void(const Json&, const std::string&)>& each) {
    // Works on a copy of the document and sets the field whether or not one was stored.
    const auto marked = [&](const DocumentSnapshot& d) {
        Json data = d.data();
        data["businessId"] = businessId;
        each(data, d.id());
    };
    // A business has one counters document, found by its id rather than by a query; when it is
    // absent nothing is handed over.
    if (key == kCounters) {
        const DocumentSnapshot d = db.collection(key).doc(counterId(businessId)).get();
        if (d.exists()) marked(d);
        return;
    }
    if (key == kSettings) {
        db.collection(collectionPath(key, businessId)).forEach([&](const DocumentSnapshot& d) {
            if (d.id() != kTakenFromDoc) marked(d);
        });
        return;
    }
    const Query all = db.collection(key).where("businessId", "==", Json(businessId));
    // Dated records go out oldest first, so a restore lays them down in the
    // order a firm makes them: a page of recent days then reads a few
    // neighbouring pages of the file, not one page per record.
    const char* dated = datedField(key);
    if (!dated) {
        all.forEach([&](const DocumentSnapshot& d) { each(d.data(), d.id()); });
        return;
    }
    // Ids handed over in the dated pass, so that the second pass can skip them and no record goes
    // out twice.
    std::unordered_set<std::string> sent;
    all.orderBy(dated).forEach([&](const DocumentSnapshot& d) {
        sent.insert(d.id());
        each(d.data(), d.id());
    });
    // An order leaves out a record without the date: those follow.
    std::int64_t total = 0;
    // Counting first spares a second full read when nothing was left out. With 100 records and 97
    // sent, the pass below hands over the other 3.
    for (const auto& g : all.aggregate({{}, std::nullopt})) total += g.count;
    if (total == static_cast<std::int64_t>(sent.size())) return;
    all.forEach([&](const DocumentSnapshot& d) {
        if (!sent.count(d.id())) each(d.data(), d.id());
    });
}

// Writes the metadata, then each collection in the order of allCollections. A collection that
// cannot be read is noted in failedKeys and the rest go on; a failure while encoding an entry ends
// the export by throwing. The target path is replaced at commit, so a throw before that leaves an
// existing file there untouched.
ExportResult exportBackup(DocumentDatabase& db, const std::string& businessId, const DateTime& backupDate,
                          const std::function<QString()>& pathAtWriting, const Progress& progress) {
    if (businessId.empty()) throw std::runtime_error("No business is selected");
    ExportResult result;
    result.path = pathAtWriting();
    QSaveFile file(result.path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("Cannot write " + result.path.toStdString() + ": " + file.errorString().toStdString());
    std::string out;
    // Sends the pending text to the file and empties it. Anything written to the file directly
    // must be preceded by this, or the pieces land out of order.
    auto flush = [&] {
        if (out.empty()) return;
        if (file.write(out.data(), static_cast<qint64>(out.size())) != static_cast<qint64>(out.size()))
            throw std::runtime_error(file.errorString().toStdString());
        out.clear();
    };

    Json metadata = Json::object();
    metadata["appName"] = kAppName;
    metadata["appVersion"] = kAppVersion;
    metadata["backupDate"] = backupDate.toIso();
    Json keys = Json::array();
    for (const auto& c : allCollections()) keys.push_back(c.key);
    metadata["collections"] = std::move(keys);
    out += "{\n  \"metadata\": ";
    appendJson(out, metadata, 1);

    // Collection number for the progress report, counted from 1.
    int n = 0;
    std::int64_t entries = 0;
    for (const auto& c : allCollections()) {
        ++n;
        checkStop(progress);
        if (progress.collectionStarted) progress.collectionStarted(n, c.key);
        // The metadata is already written, so every collection can open with a comma, the first
        // included.
        out += ",\n  ";
        appendString(out, c.key);
        out += ": {\n    \"count\": ";
        // The count heads the list: the entries are written, as they are
        // read one at a time, to a side file, then follow their count.
        QTemporaryFile part;
        if (!part.open()) throw std::runtime_error("Cannot write a temporary file: " + part.errorString().toStdString());
        std::string body;
        const auto flushPart = [&] {
            if (part.write(body.data(), static_cast<qint64>(body.size())) != static_cast<qint64>(body.size()))
                throw std::runtime_error(part.errorString().toStdString());
            body.clear();
        };
        std::int64_t count = 0;
        std::string readError;
        std::exception_ptr writeError;
        try {
            forEachDocument(db, c.key, businessId, [&](const Json& data, const std::string& id) {
                try {
                    // The count still excludes this entry, so zero means it is the first and needs
                    // no comma.
                    if (count > 0) body += ",\n";
                    indent(body, 3);
                    appendEntry(body, data, id, 3);
                    ++count;
                    // Text goes to the side file once it passes 1 MiB, which bounds memory to
                    // about that plus one entry. A stop request is also noticed here, within a
                    // long collection.
                    if (body.size() > (1u << 20)) {
                        flushPart();
                        checkStop(progress);
                    }
                    // Runs across all collections, and advances just when a listener is set,
                    // because the increment sits behind that test.
                    if (progress.entriesDone && (++entries % 1000) == 0) progress.entriesDone(entries);
                } catch (...) {
                    // Remembers that the handler failed, not the reading. The catch below could
                    // not otherwise tell the two apart, as both arrive through forEachDocument.
                    writeError = std::current_exception();
                    throw;
                }
            });
            // The last stretch, below the 1 MiB mark, is still in memory.
            flushPart();
        } catch (const std::exception& e) {
            if (writeError) std::rethrow_exception(writeError);
            readError = e.what();
        }
        // Entries read before the failure stay behind in the side file. The collection is written
        // with a count of 0, an empty list and the error's text, which keeps the file valid JSON.
        if (!readError.empty()) {
            result.failedKeys.push_back(c.key);
            out += "0,\n    \"documents\": [],\n    \"error\": ";
            appendString(out, readError);
            out += "\n  }";
            continue;
        }
        out += std::to_string(count) + ",\n    \"documents\": ";
        if (count == 0) {
            out += "[]\n  }";
            continue;
        }
        out += "[\n";
        // The list's opening must reach the file before the chunks below, which bypass out.
        flush();
        // Writing left the position at the end, where a read would find nothing.
        if (!part.seek(0)) throw std::runtime_error(part.errorString().toStdString());
        std::vector<char> chunk(1u << 20);
        for (qint64 n; (n = part.read(chunk.data(), static_cast<qint64>(chunk.size()))) > 0;) {
            if (file.write(chunk.data(), n) != n) throw std::runtime_error(file.errorString().toStdString());
            checkStop(progress);
        }
        // The last entry was written without a line break, so the closing text starts with one.
        out += "\n    ]\n  }";
        flush();
    }
    if (progress.writingFile) progress.writingFile();
    out += "\n}";
    flush();
    // The last point at which a stop leaves the target as it was.
    checkStop(progress);
    if (!file.commit()) throw std::runtime_error(file.errorString().toStdString());
    // Measured after the commit, when the path names the finished file.
    result.bytes = QFileInfo(result.path).size();
    return result;
}

// With failures the text names the collections and leaves out the size, as in "Backup finished
// with errors in: sales, trips".
std::string exportSummary(const ExportResult& result) {
    if (result.failedKeys.empty()) return "Backup complete! (" + sizeText(result.bytes) + " KB)";
    std::string keys;
    for (const auto& k : result.failedKeys) keys += (keys.empty() ? "" : ", ") + k;
    return "Backup finished with errors in: " + keys;
}

}  // namespace tallyvo::backup
