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

const std::vector<Collection>& collections() {
    static const std::vector<Collection> list = {
        {"products", "products", "📦"},
        {"customers", "customers", "👥"},
        {"suppliers", "suppliers", "🚚"},
        {"sales", "sales", "🧾"},
        {"purchases", "purchases", "🛍"},
        {"expenses", "expenses", "📃"},
        {"users", "users", "👤"},
        {"orders", "orders", "📋"},
        {"commissions", "commissions", "💰"},
        {"incentive_configs", "incentive configs", "🏆"},
        {"van_transactions", "van transactions", "🚚"},
        {"stock_adjustments", "stock adjustments", "🎚"},
        {"stock_counting_tasks", "stock counting tasks", "✅"},
        {"routes", "routes", "🛣"},
        {"categories", "categories", "🏷"},
        {"sales_returns", "sales returns", "↩"},
        {"receipts", "receipts", "💳"},
    };
    return list;
}

const std::vector<Collection>& moreCollections() {
    static const std::vector<Collection> list = {
        {"stock_batches", "stock batches", "📦"},
        {"supplier_payments", "supplier payments", "💸"},
        {"trips", "trips", "🗺"},
        {"trucks", "trucks", "🚛"},
        {"truck_trips", "truck trips", "🛣"},
        {"staff", "staff", "🧑"},
        {"staff_salaries", "staff salaries", "💵"},
        {"counters", "counters", "#"},
        {"daily_stats", "daily stats", "📈"},
        {"monthly_closings", "monthly closings", "📅"},
        {"audit_logs", "audit logs", "📜"},
        {"business_settings", "business settings", "⚙"},
    };
    return list;
}

const std::vector<Collection>& allCollections() {
    static const std::vector<Collection> list = [] {
        std::vector<Collection> all = collections();
        all.insert(all.end(), moreCollections().begin(), moreCollections().end());
        return all;
    }();
    return list;
}

namespace {
constexpr const char* kCounters = "counters";
constexpr const char* kSettings = "business_settings";
// Collections whose stored documents carry no "businessId": the file's entry
// is given one, and the restore takes it off again.
// Worked out from the restored records afterwards, never read from a file.
constexpr const char* kDayFigures = "daily_stats";
bool unmarked(const std::string& key) { return key == kCounters || key == kSettings; }
// The date a collection's records are laid down by, oldest first (export
// and restore alike); none for the rest.
const char* datedField(const std::string& key) {
    static const std::map<std::string, const char*> fields = {
        {"sales", "saleDate"}, {"receipts", "receiptDate"}, {"sales_returns", "returnDate"},
        {"purchases", "date"}, {"expenses", "date"},        {"commissions", "saleDate"},
    };
    const auto it = fields.find(key);
    return it == fields.end() ? nullptr : it->second;
}
std::string counterId(const std::string& businessId) { return "invoice_" + businessId; }
}  // namespace

std::string collectionPath(const std::string& key, const std::string& businessId) {
    if (key == kSettings) return "businesses/" + businessId + "/settings";
    return key;
}

std::optional<std::string> movedId(const std::string& key, const std::string& id, const std::string& from,
                                   const std::string& to) {
    if (key == kCounters) {
        if (id != counterId(from)) return std::nullopt;
        return counterId(to);
    }
    if (key == "daily_stats" || key == "monthly_closings") {
        if (id.rfind(from + "_", 0) != 0) return std::nullopt;
        return to + id.substr(from.size());
    }
    return id;
}

int collectionIndex(const std::string& key) {
    const auto& list = allCollections();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (key == list[i].key) return static_cast<int>(i);
    return -1;
}

namespace {

void checkStop(const Progress& p) {
    if (p.stop && p.stop->load()) throw Stopped();
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid.
std::size_t utf8Length(const std::string& s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

void appendString(std::string& out, const std::string& s) {
    out.push_back('"');
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        switch (c) {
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
        const std::size_t n = utf8Length(s, i);
        if (n == 0) throw EncodeError("a text is not valid UTF-8");
        out.append(s, i, n);
        i += n;
    }
    out.push_back('"');
}

void indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

std::string storedBusiness(const Json& data) {
    const auto it = data.find("businessId");
    return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The decoder's own text ("[json.exception.parse_error.101] parse error at
// line 563, column 1: ... unexpected end of input ...") said as the owner
// needs it: where the file stops making sense.
std::string damagedText(const std::string& decoderText, bool atTheEnd) {
    std::string where;
    long line = 0, column = 0;
    if (const auto at = decoderText.find("at line "); at != std::string::npos &&
        std::sscanf(decoderText.c_str() + at, "at line %ld, column %ld", &line, &column) == 2) {
        if (atTheEnd || decoderText.find("unexpected end of input") != std::string::npos)
            where = "it ends too early, at line " + std::to_string(line);
        else
            where = "unreadable at line " + std::to_string(line) + ", column " + std::to_string(column);
    } else {
        where = "not a JSON file";
    }
    return std::string(kDamaged) + " (" + where + ")";
}

// ---- Streaming reader ----------------------------------------------------------
// Walks the file: the metadata object and each backed-up collection's entries
// are handed over as values; everything else is skipped unread. Structural
// faults raise FormatError.
class BackupReader final : public nlohmann::json_sax<Json> {
public:
    std::function<void(const std::string& key, int n)> onCollection;
    std::function<void(const std::string& key, Json&& entry)> onEntry;
    std::function<void(const Json& metadata)> onMetadata;  // once it is read
    // Whose entries are built and handed over (all when unset): the others
    // are passed over unbuilt, which is most of a reading's cost.
    std::function<bool(const std::string& key)> wants;
    // When set (and the file is read from a stream), an entry that is an
    // object is passed over unbuilt and unparsed, and handed as the span of
    // the file it takes, [from, to): another thread builds it from those
    // bytes, and so checks them.
    std::function<void(const std::string& key, std::int64_t from, std::int64_t to)> onEntryText;
    // Set by readFile with onEntryText: passes over the rest of an entry's
    // text, up to its closing brace, unparsed (its builder parses it whole).
    std::function<void()> passOver;
    std::optional<Json> metadata;

    bool null() override { return skipDepth_ > 0 || scalar(Json(nullptr)); }
    bool boolean(bool v) override { return skipDepth_ > 0 || scalar(Json(v)); }
    bool number_integer(number_integer_t v) override { return skipDepth_ > 0 || scalar(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return skipDepth_ > 0 || scalar(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return skipDepth_ > 0 || scalar(Json(v)); }
    bool string(string_t& v) override { return skipDepth_ > 0 || scalar(Json(std::move(v))); }
    bool binary(binary_t& v) override { return skipDepth_ > 0 || scalar(Json::binary(v)); }

    bool start_object(std::size_t) override {
        if (skipDepth_ > 0) return ++skipDepth_, true;
        return open(Json::object());
    }
    bool start_array(std::size_t) override {
        if (skipDepth_ > 0) return ++skipDepth_, true;
        return open(Json::array());
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        if (skipDepth_ > 0) return true;
        if (!stack_.empty()) {
            pendingKey_ = std::move(k);
            return true;
        }
        if (level_ == Level::Top) topKey_ = std::move(k);
        else if (level_ == Level::Collection) collectionMember_ = std::move(k);
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
        // Stopped by the file's end (mid-text too): the file is cut short.
        throw FormatError(damagedText(e.what(), fileSize > 0 && position + 1 >= fileSize));
    }

    // The file being read, for how far the reading has come.
    std::istream* in = nullptr;
    std::size_t fileSize = 0;

private:
    enum class Level { Start, Top, Collection, Documents, Done };
    enum class Target { None, Metadata, Entry };

    // Where a value that starts at the current level goes.
    Target place(bool isObject, bool isArray, bool isNull) {
        switch (level_) {
            case Level::Start:
                if (!isObject) throw FormatError("Invalid backup file — not a JSON object");
                return Target::None;
            case Level::Top:
                if (topKey_ == "metadata") {
                    if (isNull) return Target::None;
                    if (!isObject) throw FormatError("Invalid backup file — \"metadata\" is not an object");
                    return Target::Metadata;
                }
                if (collectionIndex(topKey_) >= 0) {
                    if (isNull) return Target::None;
                    if (!isObject) throw FormatError("Invalid backup file — \"" + topKey_ + "\" is not an object");
                }
                return Target::None;
            case Level::Collection:
                if (collectionMember_ == "documents" && !isNull && !isArray)
                    throw FormatError("Invalid backup file — \"documents\" of \"" + currentKey_ +
                                      "\" is not a list");
                return Target::None;
            case Level::Documents:
                return !wants || wants(currentKey_) ? Target::Entry : Target::None;
            case Level::Done:
                return Target::None;
        }
        return Target::None;
    }

    // Only outside a skipped value (the callers look first).
    bool scalar(Json&& v) {
        if (!stack_.empty()) {
            addToOpen(std::move(v));
            return true;
        }
        const Target t = place(false, false, v.is_null());
        if (t == Target::Entry) onEntry(currentKey_, std::move(v));
        return true;
    }

    // Only outside a skipped value (the callers look first).
    bool open(Json&& container) {
        if (!stack_.empty()) {
            stack_.push_back(addToOpen(std::move(container)));
            return true;
        }
        const bool isObject = container.is_object();
        const Target t = place(isObject, !isObject, false);
        if (t == Target::Entry && isObject && onEntryText && in) {
            textFrom_ = static_cast<std::int64_t>(in->tellg()) - 1;  // the "{" just read
            skipDepth_ = 1;
            if (passOver) passOver();
            return true;
        }
        if (t != Target::None) {
            target_ = t;
            built_ = std::move(container);
            stack_.push_back(&built_);
            return true;
        }
        switch (level_) {
            case Level::Start: level_ = Level::Top; return true;
            case Level::Top:
                if (collectionIndex(topKey_) >= 0) {
                    currentKey_ = topKey_;
                    level_ = Level::Collection;
                    if (onCollection) onCollection(currentKey_, collectionIndex(currentKey_) + 1);
                    return true;
                }
                break;
            case Level::Collection:
                if (collectionMember_ == "documents") {
                    level_ = Level::Documents;
                    return true;
                }
                break;
            default: break;
        }
        skipDepth_ = 1;
        return true;
    }

    bool close() {
        if (skipDepth_ > 0) {
            if (--skipDepth_ == 0 && textFrom_ >= 0) {
                onEntryText(currentKey_, textFrom_, static_cast<std::int64_t>(in->tellg()));
                textFrom_ = -1;
            }
            return true;
        }
        if (!stack_.empty()) {
            stack_.pop_back();
            if (stack_.empty()) {
                if (target_ == Target::Metadata) {
                    metadata = std::move(built_);
                    if (onMetadata) onMetadata(*metadata);
                } else {
                    onEntry(currentKey_, std::move(built_));
                }
                built_ = Json();
                target_ = Target::None;
            }
            return true;
        }
        switch (level_) {
            case Level::Top: level_ = Level::Done; break;
            case Level::Collection: level_ = Level::Top; break;
            case Level::Documents: level_ = Level::Collection; break;
            default: break;
        }
        return true;
    }

    Json* addToOpen(Json&& v) {
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(v));
            return &parent.back();
        }
        Json& slot = parent[pendingKey_];
        slot = std::move(v);
        return &slot;
    }

    Level level_ = Level::Start;
    std::string topKey_;
    std::string collectionMember_;
    std::string currentKey_;
    int skipDepth_ = 0;
    std::int64_t textFrom_ = -1;  // where the entry passed over as text starts
    Target target_ = Target::None;
    Json built_;
    std::vector<Json*> stack_;
    std::string pendingKey_;
};

// The file read a block at a time, its position known without asking the
// system (a file stream's tellg asks it each time, twice an entry).
class FileBlocks final : public std::streambuf {
public:
    explicit FileBlocks(const std::string& path) : file_(std::fopen(path.c_str(), "rb")), block_(1 << 20) {}
    ~FileBlocks() override {
        if (file_) std::fclose(file_);
    }
    FileBlocks(const FileBlocks&) = delete;
    FileBlocks& operator=(const FileBlocks&) = delete;
    bool isOpen() const { return file_ != nullptr; }

    // Passes over the rest of an object whose "{" was just read, up to the
    // "}" that closes it, which is left to be read: the parser then meets an
    // empty object, in a fraction of the time its text took to parse. Stops
    // early at a "]" that closes nothing, or at the file's end, for the
    // parser to meet as the fault it is.
    void passOverObject() {
        int depth = 0;
        bool inText = false, escaped = false;
        for (;;) {
            if (gptr() == egptr() && underflow() == traits_type::eof()) return;
            char* const end = egptr();
            for (char* p = gptr(); p < end; ++p) {
                const char c = *p;
                if (inText) {
                    if (escaped) escaped = false;
                    else if (c == '\\') escaped = true;
                    else if (c == '"') inText = false;
                    continue;
                }
                switch (c) {
                    case '"': inText = true; break;
                    case '{':
                    case '[': ++depth; break;
                    case '}':
                    case ']':
                        if (depth == 0) {
                            setg(eback(), p, end);
                            return;
                        }
                        --depth;
                        break;
                    default: break;
                }
            }
            setg(eback(), end, end);
        }
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        base_ += egptr() - eback();
        const std::size_t n = std::fread(block_.data(), 1, block_.size(), file_);
        setg(block_.data(), block_.data(), block_.data() + n);
        return n == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        if (off != 0 || dir != std::ios_base::cur) return pos_type(off_type(-1));
        return pos_type(static_cast<off_type>(base_ + (gptr() - eback())));
    }

private:
    std::FILE* file_;
    std::vector<char> block_;
    std::int64_t base_ = 0;
};

void readFile(const QString& path, BackupReader& reader);

// The first fault a reading that parses every entry meets in the file, as
// the owner is told of it (where the file stops making sense); null when it
// meets none.
std::exception_ptr firstFault(const QString& path) {
    BackupReader whole;
    whole.wants = [](const std::string&) { return false; };
    try {
        readFile(path, whole);
    } catch (const FormatError&) {
        return std::current_exception();
    } catch (const std::exception&) {
    }
    return nullptr;
}

void readFile(const QString& path, BackupReader& reader) {
    FileBlocks blocks(path.toStdString());
    if (!blocks.isOpen()) throw std::runtime_error("Cannot open " + path.toStdString());
    std::istream in(&blocks);
    reader.in = &in;
    reader.fileSize = static_cast<std::size_t>(std::max<qint64>(QFileInfo(path).size(), 0));
    if (reader.onEntryText) reader.passOver = [&blocks] { blocks.passOverObject(); };
    try {
        Json::sax_parse(in, &reader, nlohmann::detail::input_format_t::json, true, false);
    } catch (const FormatError&) {
        // The entries passed over leave the parser's own line and column
        // short: the fault as a whole reading finds it.
        reader.in = nullptr;
        reader.passOver = nullptr;
        if (!reader.onEntryText) throw;
        if (const std::exception_ptr fault = firstFault(path)) std::rethrow_exception(fault);
        throw;
    }
    reader.in = nullptr;
    reader.passOver = nullptr;
    if (!reader.metadata) throw FormatError(kMissingMetadata);
}

// What a walk of the file is handed, in the file's order.
struct FileEvents {
    std::function<void(const std::string& key, int n)> collection;
    std::function<void(const Json& metadata)> metadata;
    // `at`: how far into the file the entry ends (-1 when unknown); `v`:
    // the entry's verdict by `judge`.
    std::function<void(const std::string& key, Json&& entry, std::int64_t at, const EntryVerdict& v)> entry;
    // An entry's verdict on its own, from it alone (required): worked out on
    // the building threads, as the caller's thread is the check's slowest.
    std::function<EntryVerdict(const std::string& key, const Json& entry)> judge;
    unsigned builders = 1;  // threads that build the entries
};

// Reads the file on a thread of its own, a few hundred entries ahead of the
// handlers, which run on the caller's: reading is about half the work of a
// check or a restore, and the two overlap. That thread only finds where
// each entry's text lies; the entries are built (their text checked, each
// judged on its own) on a few more, and handed over in the file's order.
// The reading's own failure (a file that breaks off) reaches the caller
// after every entry before it; a handler's ends the reading.
void readAhead(const QString& path, const FileEvents& events) {
    enum class Kind { Collection, Metadata, Entry, End };
    struct Event {
        Kind kind = Kind::End;
        std::string key;
        int n = 0;
        Json value;
        std::int64_t at = -1;
        std::int64_t from = -1;  // an entry still to build from the file's bytes [from, at)
        bool ready = true;
        std::exception_ptr failure;  // building it failed
        std::optional<EntryVerdict> verdict;
    };
    struct Abandoned {};
    constexpr std::size_t kAhead = 256;
    std::mutex mutex;
    // Each waits on its own: the reading for room, the builders for work,
    // the caller for the next entry built.
    std::condition_variable room, work, next;
    std::deque<Event> queue;  // an element stays put while others come and go
    std::deque<Event*> toBuild;
    bool abandoned = false;
    bool readToEnd = false;
    std::exception_ptr failure;
    // Handed on a few dozen at a time: each hand-over wakes a thread.
    constexpr std::size_t kBatch = 32;
    std::vector<Event> batch;
    const auto handOver = [&] {
        if (batch.empty()) return;
        std::unique_lock lock(mutex);
        room.wait(lock, [&] { return abandoned || queue.size() < kAhead; });
        if (abandoned) throw Abandoned{};
        const bool waited = queue.empty();
        std::size_t jobs = 0;
        for (Event& e : batch) {
            queue.push_back(std::move(e));
            if (!queue.back().ready) {
                toBuild.push_back(&queue.back());
                ++jobs;
            }
        }
        batch.clear();
        if (jobs > 1) work.notify_all();
        else if (jobs == 1) work.notify_one();
        if (waited && queue.front().ready) next.notify_one();
    };
    const auto push = [&](Event&& e) {
        batch.push_back(std::move(e));
        if (batch.size() >= kBatch) handOver();
    };
    const std::string file = path.toStdString();
    // Text the reading passed over unparsed that does not parse: the file's
    // fault, as a whole reading finds it (once), unless it has none.
    std::once_flag faultFound;
    std::exception_ptr fileFault;  // set once findFault returns
    const auto findFault = [&] {
        std::call_once(faultFound, [&] {
            fileFault = firstFault(path);
            if (!fileFault) fileFault = std::make_exception_ptr(FormatError("The file changed while it was read"));
        });
    };
    const auto build = [&] {
        std::ifstream in(file, std::ios::binary);
        std::string text;
        struct Built {
            Json value;
            std::optional<EntryVerdict> verdict;
            std::exception_ptr failure;
        };
        std::vector<Event*> mine;
        std::vector<Built> built;
        for (;;) {
            mine.clear();
            built.clear();
            {
                std::unique_lock lock(mutex);
                work.wait(lock, [&] { return abandoned || readToEnd || !toBuild.empty(); });
                if (abandoned || toBuild.empty()) return;
                while (!toBuild.empty() && mine.size() < 8) {
                    mine.push_back(toBuild.front());
                    toBuild.pop_front();
                }
            }
            for (const Event* e : mine) {
                // The same bytes the reading checked, built by the same
                // parser: only a file changed meanwhile reads otherwise.
                Json value(Json::value_t::discarded);
                text.resize(static_cast<std::size_t>(e->at - e->from));
                in.clear();
                in.seekg(e->from);
                if (in.read(text.data(), static_cast<std::streamsize>(text.size())))
                    value = Json::parse(text, nullptr, false);
                Built b;
                if (value.is_discarded()) {
                    findFault();  // here, not while the others wait on the lock
                } else {
                    try {
                        b.verdict = events.judge(e->key, value);
                    } catch (...) {
                        b.failure = std::current_exception();
                    }
                }
                b.value = std::move(value);
                built.push_back(std::move(b));
            }
            std::lock_guard lock(mutex);
            for (std::size_t i = 0; i < mine.size(); ++i) {
                mine[i]->failure = built[i].value.is_discarded() ? fileFault : built[i].failure;
                mine[i]->value = std::move(built[i].value);
                mine[i]->verdict = std::move(built[i].verdict);
                mine[i]->ready = true;
            }
            if (queue.front().ready) next.notify_one();
        }
    };
    const unsigned builders = std::max(1u, events.builders);
    std::vector<std::thread> building;
    const auto finish = [&] {
        {
            std::lock_guard lock(mutex);
            abandoned = true;
            room.notify_all();
            work.notify_all();
        }
        for (auto& t : building)
            if (t.joinable()) t.join();
    };
    std::thread reading([&] {
        try {
            BackupReader reader;
            reader.onCollection = [&](const std::string& key, int n) { push({Kind::Collection, key, n, {}, -1}); };
            reader.onMetadata = [&](const Json& metadata) { push({Kind::Metadata, {}, 0, metadata, -1}); };
            reader.onEntry = [&](const std::string& key, Json&& entry) {
                const std::int64_t at = reader.in ? static_cast<std::int64_t>(reader.in->tellg()) : -1;
                push({Kind::Entry, key, 0, std::move(entry), at});
            };
            reader.onEntryText = [&](const std::string& key, std::int64_t from, std::int64_t to) {
                Event e{Kind::Entry, key, 0, {}, to};
                e.from = from;
                e.ready = false;
                push(std::move(e));
            };
            readFile(path, reader);
            handOver();
        } catch (const Abandoned&) {
            return;
        } catch (...) {
            try {
                handOver();  // every entry before the fault
            } catch (const Abandoned&) {
                return;
            }
            std::lock_guard lock(mutex);
            failure = std::current_exception();
        }
        std::lock_guard lock(mutex);
        queue.push_back({});
        readToEnd = true;
        work.notify_all();
        next.notify_one();
    });
    try {
        for (unsigned i = 0; i < builders; ++i) building.emplace_back(build);
        std::deque<Event> taken;
        for (;;) {
            if (taken.empty()) {
                std::unique_lock lock(mutex);
                next.wait(lock, [&] { return !queue.empty() && queue.front().ready; });
                while (!queue.empty() && queue.front().ready && taken.size() < kBatch) {
                    taken.push_back(std::move(queue.front()));
                    queue.pop_front();
                }
                room.notify_one();
            }
            Event e = std::move(taken.front());
            taken.pop_front();
            if (e.failure) std::rethrow_exception(e.failure);
            switch (e.kind) {
                case Kind::Collection: events.collection(e.key, e.n); break;
                case Kind::Metadata: events.metadata(e.value); break;
                case Kind::Entry: {
                    // An entry the reading built itself (not an object) is judged here.
                    if (!e.verdict) e.verdict = events.judge(e.key, e.value);
                    events.entry(e.key, std::move(e.value), e.at, *e.verdict);
                    break;
                }
                case Kind::End:
                    reading.join();
                    finish();
                    if (failure) std::rethrow_exception(failure);
                    return;
            }
        }
    } catch (...) {
        finish();
        if (reading.joinable()) reading.join();
        throw;
    }
}

std::string backupDateOf(const Json& metadata) {
    const auto it = metadata.find("backupDate");
    if (it == metadata.end() || it->is_null()) return "Unknown";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// The stored documents of one collection that the given ids name, read
// together.
std::map<std::string, std::optional<Json>> storedDocuments(DocumentDatabase& db, const std::string& path,
                                                           const std::vector<std::string>& ids) {
    return db.runTransaction([&](Transaction& t) {
        std::vector<DocumentRef> refs;
        refs.reserve(ids.size());
        for (const auto& id : ids) refs.push_back(db.collection(path).doc(id));
        t.prefetch(refs);
        std::map<std::string, std::optional<Json>> out;
        for (const auto& ref : refs) {
            const DocumentSnapshot s = t.get(ref);
            out[ref.id()] = s.exists() ? std::optional<Json>(s.data()) : std::nullopt;
        }
        return out;
    });
}

constexpr std::size_t kChunk = 1000;
// Entries of a chunk handed to the thread that prepares them at a time.
constexpr std::size_t kPreparedTogether = 64;
// Nor more of the file than this in one chunk written: a sale goes with a
// document per line, and over the shared server a commit is one request,
// which has a size it may not pass.
constexpr std::int64_t kChunkBytes = 4 * 1024 * 1024;

}  // namespace

// ---- File text -------------------------------------------------------------------
// A map's members, and after them the id entry when `idLast` is given.
static void appendObject(std::string& out, const Json& members, int depth, const std::string* idLast) {
    if (members.empty() && !idLast) {
        out += "{}";
        return;
    }
    out += "{\n";
    bool first = true;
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

void appendJson(std::string& out, const Json& value, int depth) {
    switch (value.type()) {
        case Json::value_t::null: out += "null"; return;
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
        case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
        case Json::value_t::number_float: {
            const double d = value.get<double>();
            if (!std::isfinite(d)) throw EncodeError("a number is not finite");
            out += realText(d);
            return;
        }
        case Json::value_t::string: appendString(out, value.get_ref<const std::string&>()); return;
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

std::string fileNameAt(const DateTime& when) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "backup_%04d%02d%02d_%02d%02d%02d.json", when.year(), when.month(), when.day(),
                  when.hour(), when.minute(), when.second());
    return buf;
}

std::string sizeText(std::int64_t bytes) {
    // One decimal, halves away from zero, on whole tenths of a KB.
    const std::int64_t tenths = (bytes * 10 + 512) / 1024;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// ---- Export ------------------------------------------------------------------------
// Hands over each document of the business in one collection. Documents
// stored without a "businessId" are given the business's.
static void forEachDocument(DocumentDatabase& db, const std::string& key, const std::string& businessId,
                            const std::function<void(const Json&, const std::string&)>& each) {
    const auto marked = [&](const DocumentSnapshot& d) {
        Json data = d.data();
        data["businessId"] = businessId;
        each(data, d.id());
    };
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
    std::unordered_set<std::string> sent;
    all.orderBy(dated).forEach([&](const DocumentSnapshot& d) {
        sent.insert(d.id());
        each(d.data(), d.id());
    });
    // An order leaves out a record without the date: those follow.
    std::int64_t total = 0;
    for (const auto& g : all.aggregate({{}, std::nullopt})) total += g.count;
    if (total == static_cast<std::int64_t>(sent.size())) return;
    all.forEach([&](const DocumentSnapshot& d) {
        if (!sent.count(d.id())) each(d.data(), d.id());
    });
}

ExportResult exportBackup(DocumentDatabase& db, const std::string& businessId, const DateTime& backupDate,
                          const std::function<QString()>& pathAtWriting, const Progress& progress) {
    if (businessId.empty()) throw std::runtime_error("No business is selected");
    ExportResult result;
    result.path = pathAtWriting();
    QSaveFile file(result.path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("Cannot write " + result.path.toStdString() + ": " + file.errorString().toStdString());
    std::string out;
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

    int n = 0;
    std::int64_t entries = 0;
    for (const auto& c : allCollections()) {
        ++n;
        checkStop(progress);
        if (progress.collectionStarted) progress.collectionStarted(n, c.key);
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
                    if (count > 0) body += ",\n";
                    indent(body, 3);
                    appendEntry(body, data, id, 3);
                    ++count;
                    if (body.size() > (1u << 20)) {
                        flushPart();
                        checkStop(progress);
                    }
                    if (progress.entriesDone && (++entries % 1000) == 0) progress.entriesDone(entries);
                } catch (...) {
                    writeError = std::current_exception();
                    throw;
                }
            });
            flushPart();
        } catch (const std::exception& e) {
            if (writeError) std::rethrow_exception(writeError);
            readError = e.what();
        }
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
        flush();
        if (!part.seek(0)) throw std::runtime_error(part.errorString().toStdString());
        std::vector<char> chunk(1u << 20);
        for (qint64 n; (n = part.read(chunk.data(), static_cast<qint64>(chunk.size()))) > 0;) {
            if (file.write(chunk.data(), n) != n) throw std::runtime_error(file.errorString().toStdString());
            checkStop(progress);
        }
        out += "\n    ]\n  }";
        flush();
    }
    if (progress.writingFile) progress.writingFile();
    out += "\n}";
    flush();
    checkStop(progress);
    if (!file.commit()) throw std::runtime_error(file.errorString().toStdString());
    result.bytes = QFileInfo(result.path).size();
    return result;
}

std::string exportSummary(const ExportResult& result) {
    if (result.failedKeys.empty()) return "Backup complete! (" + sizeText(result.bytes) + " KB)";
    std::string keys;
    for (const auto& k : result.failedKeys) keys += (keys.empty() ? "" : ", ") + k;
    return "Backup finished with errors in: " + keys;
}

// ---- Restore -----------------------------------------------------------------------
const std::vector<std::string>& protectedUserKeys() {
    static const std::vector<std::string> keys = {"role", "permissions", "staffCode", "isActive", "enabled"};
    return keys;
}

namespace {

// The products a sale's own lines describe: each line's unit at its factor,
// so the sale is judged on its figures, not on units changed since.
std::map<std::string, ProductModel> productsOfLines(const SalesModel& sale) {
    std::map<std::string, ProductModel> out;
    for (const auto& line : sale.lineItems) {
        const auto [it, added] = out.try_emplace(line.productId);
        ProductModel& p = it->second;
        if (added) p.unit.clear();
        p.id = line.productId;
        p.name = line.productName;
        if (std::abs(line.conversionFactor - 1.0) < 1e-6) {
            if (p.unit.empty()) p.unit = line.sellingUnit;
            continue;
        }
        bool known = false;
        for (const auto& u : p.sellingUnits) known = known || read::asciiLower(u.name) == read::asciiLower(line.sellingUnit);
        if (!known) p.sellingUnits.push_back(SellingUnit{.name = line.sellingUnit, .factor = line.conversionFactor});
    }
    for (auto& [id, p] : out)
        if (p.unit.empty()) p.unit = "base units";
    return out;
}

// A return judged against the prices its own lines carry: its total must
// be what they add to.
SalesModel saleOfReturnLines(const SalesReturnModel& r) {
    SalesModel sale;
    sale.customerId = r.customerId;
    for (const auto& line : r.lineItems) {
        SalesLineItem sold;
        sold.productId = line.productId;
        sold.sellingUnit = line.sellingUnit;
        sold.conversionFactor = line.conversionFactor;
        sold.unitPrice = line.unitPrice;
        sale.lineItems.push_back(sold);
    }
    return sale;
}

}  // namespace

// The record read as R (refused as unreadable when it is not), then judged
// by `judge`: "" when it passes, else why not. Read once, as it stands in
// the file (its id entry is no member of any record).
template <class R, class Judge>
std::string judgedAs(const Json& record, const Judge& judge) {
    std::optional<R> model;
    try {
        model.emplace(R::fromJson(record));
    } catch (const std::exception& e) {
        return std::string("unreadable record: ") + e.what();
    }
    try {
        return judge(*model);
    } catch (const std::exception& e) {
        return e.what();
    }
}

template <class R>
std::string readable(const Json& record) {
    return judgedAs<R>(record, [](const R&) { return std::string(); });
}

// Judged by the check of the posting that makes it (which throws why not).
template <class R, void (*Check)(const R&)>
std::string postable(const Json& record) {
    return judgedAs<R>(record, [](const R& model) {
        Check(model);
        return std::string();
    });
}

// Why a backed-up collection's record may not be restored, or "".
std::string recordRefusal(const std::string& key, const Json& record) {
    using Judge = std::string (*)(const Json&);
    static const std::map<std::string, Judge> judges = {
        {"products",
         [](const Json& r) {
             return judgedAs<ProductModel>(r, [](const ProductModel& product) -> std::string {
                 // Stock stands as the postings left it (a godown oversold
                 // before the checks comes back as it was); prices and units
                 // are judged.
                 // No posting leaves a godown or the vans holding less than nothing.
                 if (product.godownStock < 0) return "Godown stock cannot be below 0";
                 if (product.vanStock < 0) return "Van stock cannot be below 0";
                 ProductModel stock;
                 stock.godownStock = product.godownStock;
                 stock.vanStock = product.vanStock;
                 stock.openingStock = product.openingStock;
                 return product_rules::productRefusal(product, &stock);
             });
         }},
        {"customers",
         [](const Json& r) {
             return judgedAs<CustomerModel>(r, [](const CustomerModel& customer) {
                 // A phone kept in an older form still reaches the customer.
                 CustomerModel phone;
                 phone.phone = customer.phone;
                 return customer_rules::customerRefusal(customer, &phone);
             });
         }},
        {"suppliers", &readable<SupplierModel>},
        {"sales",
         [](const Json& r) {
             return judgedAs<SalesModel>(r, [](const SalesModel& sale) {
                 (void)posting_checks::checkedSale(sale, productsOfLines(sale));
                 return std::string();
             });
         }},
        {"purchases", &postable<PurchaseModel, posting_checks::checkPurchase>},
        {"expenses", &postable<ExpenseModel, posting_checks::checkExpense>},
        {"users", &readable<UserModel>},
        {"orders", &readable<OrderModel>},
        {"commissions", &readable<CommissionModel>},
        {"incentive_configs", &readable<IncentiveConfigModel>},
        {"van_transactions", &postable<VanTransactionModel, posting_checks::checkVanItems>},
        {"stock_adjustments", &readable<StockAdjustmentModel>},
        {"stock_counting_tasks", &readable<StockCountingTaskModel>},
        {"routes", &readable<RouteModel>},
        {"sales_returns",
         [](const Json& r) {
             return judgedAs<SalesReturnModel>(r, [](const SalesReturnModel& ret) -> std::string {
                 for (const auto& line : ret.lineItems)
                     if (line.quantity < 0) return "Quantity of " + line.productName + " cannot be negative";
                 (void)posting_checks::checkedReturn(ret, saleOfReturnLines(ret));
                 return {};
             });
         }},
        {"receipts", &postable<ReceiptModel, posting_checks::checkReceipt>},
        {"stock_batches", &readable<StockBatch>},
        {"supplier_payments", &readable<SupplierPaymentModel>},
        {"trips", &readable<TripModel>},
        {"trucks", &readable<TruckModel>},
        {"truck_trips", &readable<TruckTripModel>},
        {"staff", &readable<StaffMemberModel>},
        {"staff_salaries", &readable<StaffSalaryModel>},
        {"monthly_closings", &readable<MonthlyClosing>},
    };
    const auto judge = judges.find(key);
    return judge == judges.end() ? std::string() : judge->second(record);
}

EntryVerdict checkEntry(const std::string& key, const Json& entry, const std::string& businessId) {
    EntryVerdict v;
    auto refuse = [&](std::string reason) {
        v.kind = EntryVerdict::Kind::Refuse;
        v.reason = std::move(reason);
        return v;
    };
    if (!entry.is_object()) return refuse("not an object");
    const auto idIt = entry.find(kDocIdKey);
    if (idIt == entry.end() || idIt->is_null() || (idIt->is_string() && idIt->get_ref<const std::string&>().empty())) {
        v.kind = EntryVerdict::Kind::Skip;
        return v;
    }
    if (!idIt->is_string()) return refuse("document id is not text");
    v.id = idIt->get<std::string>();
    try {
        docdb::checkDocumentId(v.id);
    } catch (const std::exception&) {
        return refuse("not a valid document id");
    }
    if (storedBusiness(entry) != businessId) return refuse("belongs to another business");
    if (std::string why = recordRefusal(key, entry); !why.empty()) return refuse(why);
    return v;
}

std::int64_t RestorePlan::accepted() const {
    std::int64_t n = 0;
    for (const auto& c : counts) n += c.accepted;
    return n;
}
std::int64_t RestorePlan::refused() const {
    std::int64_t n = 0;
    for (const auto& c : counts) n += c.refused;
    return n;
}
std::int64_t RestorePlan::written() const {
    std::int64_t n = 0;
    for (const auto& c : counts) n += c.written();
    return n;
}

bool everyRecordHere(const RestorePlan& plan) {
    return plan.accepted() > 0 && plan.written() == 0 && plan.refused() == 0 && plan.kept == 0;
}

std::string recordName(const Json& entry) {
    if (!entry.is_object()) return {};
    for (const char* key : {"invoiceNumber", "returnNumber", "name", "referenceNumber", "customerName",
                            "supplierName", "productName", "salesmanName"}) {
        const auto it = entry.find(key);
        if (it != entry.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return it->get<std::string>();
    }
    return {};
}

Json mergeInto(const Json& stored, const Json& update) {
    if (!stored.is_object() || !update.is_object()) return update;
    Json out = stored;
    for (const auto& [k, v] : update.items()) {
        auto it = out.find(k);
        if (it != out.end() && it->is_object() && v.is_object()) *it = mergeInto(*it, v);
        else out[k] = v;
    }
    return out;
}

bool sameValue(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (const auto& [k, v] : a.items()) {
            const auto it = b.find(k);
            if (it == b.end() || !sameValue(v, *it)) return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

namespace {

constexpr const char* kAuditLogs = "audit_logs";
constexpr const char* kHeldElsewhere = "held by another business";

bool isOwnerEntry(const std::string& key, const Json& data) {
    if (key != "users" || !data.is_object()) return false;
    const auto it = data.find("role");
    return it != data.end() && it->is_string() && it->get_ref<const std::string&>() == "owner";
}

std::string textMember(const Json& data, const char* key) {
    const auto it = data.find(key);
    return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Posted records and figures: what the books' stock and money stand on. A
// stored one stays as it is; an older copy would move stock or balances
// away from what was posted, or open a paid salary, a closed trip or a
// completed count to be posted again.
bool keptAsStored(const std::string& key) {
    static const std::set<std::string> keys = {
        "sales",           "purchases", "receipts",         "supplier_payments",   "sales_returns",
        "van_transactions", "stock_batches", "commissions", "daily_stats",         "monthly_closings",
        "trips",           "staff_salaries", "stock_counting_tasks", kAuditLogs,
    };
    return keys.count(key) > 0;
}

bool sameButStamp(Json a, Json b) {
    a.erase("updatedAt");
    b.erase("updatedAt");
    return sameValue(a, b);
}

enum class Outcome { Written, Unchanged, Kept, KeptNewer, Refused, OwnerKept };

// Whether the stored document was changed after `since` (the backup's date):
// then it holds work the file does not know of.
bool changedSince(const Json& stored, const std::optional<DateTime>& since) {
    if (!since) return false;
    const auto it = stored.find("updatedAt");
    if (it == stored.end() || !it->is_string()) return false;
    const auto at = DateTime::parse(it->get_ref<const std::string&>());
    return at && *at > *since;
}
struct Decision {
    Outcome outcome = Outcome::Written;
    Json doc;  // what to write, when Written
};

// What restoring `data` (as this business stores it) as document `id`
// does, over the stored document when there is one.
// `withDoc` false: only the outcome is wanted (a check), and a new record
// is not copied for it.
Decision decide(const std::string& key, const std::string& id, const std::optional<Json>& stored, const Json& data,
                const RestoreTarget& target, bool takeOver, const std::optional<DateTime>& since,
                bool withDoc = true) {
    // A product's sold figures are worked out from its lines after the
    // restore, never taken from a file.
    if (key == "products" && data.is_object() && data.contains(kSoldFigures)) {
        Json own = data;
        own.erase(kSoldFigures);
        return decide(key, id, stored, own, target, takeOver, since, withDoc);
    }
    // The signed-in owner keeps his own account as it is; a file's owner
    // without a stored user would be a second owner no one signs in as.
    if (key == "users" && id == target.ownerId) return {Outcome::OwnerKept, {}};
    if (!stored) {
        if (isOwnerEntry(key, data)) return {Outcome::OwnerKept, {}};
        return {Outcome::Written, withDoc ? data : Json()};
    }
    // Counters and settings carry no business: their id or path names it.
    if (!unmarked(key) && storedBusiness(*stored) != target.businessId) return {Outcome::Refused, {}};
    Json update = data;
    if (key == kCounters) {
        // Invoice numbers already given out are never given again (and one
        // given out with nothing sold is no record of the business's own).
        const auto storedNumber = stored->find("current");
        const auto fileNumber = update.find("current");
        if (storedNumber != stored->end() && storedNumber->is_number() && fileNumber != update.end() &&
            fileNumber->is_number() && storedNumber->get<double>() > fileNumber->get<double>())
            *fileNumber = *storedNumber;
    }
    // Taking a business over only adds what the business lacks (its
    // settings aside, which the file's replace): a stored document that
    // differs in anything is the business's own.
    if (takeOver) {
        // The shared server never reads staff codes back: one the file
        // wrote reads as missing.
        if (key == "users") update.erase("staffCode");
        Json merged = mergeInto(*stored, update);
        if (sameButStamp(merged, *stored)) return {Outcome::Unchanged, {}};
        if (changedSince(*stored, since)) return {Outcome::KeptNewer, {}};
        if (key != kSettings) return {Outcome::Kept, {}};
        return {Outcome::Written, std::move(merged)};
    }
    if (key == "users")
        for (const auto& k : protectedUserKeys()) update.erase(k);
    // Stock, balances and an adjustment's decision stay as the postings left them.
    if (const rights::CollectionRight* right = rights::findCollectionRight(collectionPath(key, target.businessId)))
        for (const std::string_view f : right->postedFields)
            if (stored->contains(std::string(f))) update.erase(std::string(f));
    Json merged = mergeInto(*stored, update);
    if (sameButStamp(merged, *stored)) return {Outcome::Unchanged, {}};
    if (changedSince(*stored, since)) return {Outcome::KeptNewer, {}};
    if (keptAsStored(key)) return {Outcome::Kept, {}};
    return {Outcome::Written, std::move(merged)};
}

// The records a walk has refused so far: collection -> id -> what the
// office calls it (the id when it has no name).
using RefusedInWalk = std::map<std::string, std::map<std::string, std::string>>;
std::string refusedName(const RefusedInWalk& refused, const std::string& key, const std::string& id,
                        const std::string& otherwise = {}) {
    if (const auto r = refused.find(key); r != refused.end())
        if (const auto it = r->second.find(id); it != r->second.end()) return it->second;
    return otherwise;
}

// What findRefused learns before the walk that counts or writes the file
// (handed from a check to its restore in CheckedFile).
struct RefusedFindings {
    // Refused records by collection, for what rests on them from earlier in
    // the file: a sale's goods taken from a refused bill's batch.
    RefusedInWalk refused;
    // The refused postings' moves taken back, so the figures the file holds
    // become what the kept postings leave.
    std::map<std::string, double> godown, van;   // product -> base units
    std::map<std::string, double> supplierOwed;  // supplier -> rupees
    std::map<std::string, double> batchLeft;     // batch -> base units
};

// Whose documents the file holds, and whether they come into this business.
struct RestoreScope : RefusedFindings {
    std::string fileBusiness;
    bool takeOver = false;
    bool ownRecords = false;  // another business's file, and this one has records of its own
    std::set<std::string> fileOwners;  // the file's owners' user ids (another business's file)
    const std::string& entryBusiness(const RestoreTarget& target) const {
        return takeOver ? fileBusiness : target.businessId;
    }
};

std::string named(const std::string& what, const Json& entry, const std::string& id) {
    const std::string name = recordName(entry);
    return what + " " + (name.empty() ? id : name);
}

double numberIn(const Json& j, const char* key, double otherwise = 0.0) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : otherwise;
}

// Each object of the entry's list `list`.
template <class Each>
void eachLine(const Json& entry, const char* list, const Each& each) {
    const auto items = entry.find(list);
    if (items == entry.end() || !items->is_array()) return;
    for (const auto& item : *items)
        if (item.is_object()) each(item);
}

// Why an entry that passed its own checks rests on a refused record, or "".
// A product, customer or supplier is refused for a fault of its own record
// alone; a posting that names a refused record is refused with it, by name.
// `refused` holds what this walk has refused so far; the scope what was
// found refused before it (records later in the file that an entry names).
std::string restsOnRefused(const std::string& key, const Json& entry, const RestoreScope& scope,
                           const RefusedInWalk& refused) {
    if (key == "products" || key == "customers" || key == "suppliers") return {};
    const auto nameOf = [&](const char* base, const std::string& baseId) -> std::string {
        if (baseId.empty()) return {};
        std::string n = refusedName(refused, base, baseId);
        return n.empty() ? refusedName(scope.refused, base, baseId) : n;
    };
    const auto party = [&](const char* base, const char* what, const char* field) -> std::string {
        if (std::string n = nameOf(base, textMember(entry, field)); !n.empty())
            return std::string("its ") + what + " " + n + " is refused";
        return {};
    };
    const auto goods = [&](const char* list, const char* how) -> std::string {
        std::string why;
        eachLine(entry, list, [&](const Json& item) {
            if (why.empty())
                if (std::string n = nameOf("products", textMember(item, "productId")); !n.empty())
                    why = std::string(how) + n;
        });
        return why;
    };
    const auto restsOn = [&](const char* base, const char* what, const std::string& baseId) -> std::string {
        if (std::string n = nameOf(base, baseId); !n.empty()) return std::string("it rests on the refused ") + what + " " + n;
        return {};
    };
    const auto settles = [&](const char* list, const char* base, const char* what) -> std::string {
        const auto ids = entry.find(list);
        if (ids == entry.end() || !ids->is_array()) return {};
        for (const auto& linked : *ids)
            if (linked.is_string())
                if (std::string n = nameOf(base, linked.get<std::string>()); !n.empty())
                    return std::string("it settles the refused ") + what + " " + n;
        return {};
    };
    const auto first = [](std::initializer_list<std::string> whys) {
        for (const auto& w : whys)
            if (!w.empty()) return w;
        return std::string();
    };
    if (key == "sales") {
        std::string fromBill;
        eachLine(entry, "lineItems", [&](const Json& line) {
            eachLine(line, "costBreakdown", [&](const Json& slice) {
                if (fromBill.empty())
                    if (std::string n = refusedName(scope.refused, "stock_batches", textMember(slice, "batchId"));
                        !n.empty())
                        fromBill = "it sells goods of the refused " + n;
            });
        });
        return first({party("customers", "customer", "customerId"), goods("lineItems", "it sells the refused product "),
                      fromBill});
    }
    if (key == "purchases")
        return first({party("suppliers", "supplier", "supplierId"), goods("items", "it buys the refused product ")});
    if (key == "sales_returns")
        return first({restsOn("sales", "sale", textMember(entry, "originalSaleId")),
                      party("customers", "customer", "customerId"),
                      goods("lineItems", "it takes back the refused product ")});
    if (key == "commissions") return restsOn("sales", "sale", textMember(entry, "salesId"));
    if (key == "receipts")
        return first({party("customers", "customer", "customerId"), settles("linkedSaleIds", "sales", "sale")});
    if (key == "supplier_payments")
        return first({party("suppliers", "supplier", "supplierId"),
                      settles("linkedPurchaseIds", "purchases", "purchase")});
    if (key == "stock_batches" || key == "stock_adjustments") {
        const std::string product = nameOf("products", textMember(entry, "productId"));
        return first({key == "stock_batches" ? restsOn("purchases", "purchase", textMember(entry, "purchaseId"))
                                             : std::string(),
                      product.empty() ? std::string() : "it moves stock of the refused product " + product});
    }
    if (key == "van_transactions") return goods("items", "it moves stock of the refused product ");
    return {};
}

// What a refused posting moved, taken back from the figures it moved.
void takeBack(RefusedFindings& f, const std::string& key, const Json& entry) {
    if (key == "sales") {
        // A salesman's own sale sold from his van; any other from the godown.
        auto& from = textMember(entry, "createdByRole") == "salesman" ? f.van : f.godown;
        eachLine(entry, "lineItems", [&](const Json& line) {
            const double base = line.contains("baseQuantity") ? numberIn(line, "baseQuantity")
                                                               : numberIn(line, "quantity") *
                                                                     numberIn(line, "conversionFactor", 1.0);
            from[textMember(line, "productId")] += base;
            eachLine(line, "costBreakdown",
                     [&](const Json& slice) { f.batchLeft[textMember(slice, "batchId")] += numberIn(slice, "qty"); });
        });
    } else if (key == "purchases") {
        eachLine(entry, "items",
                 [&](const Json& item) { f.godown[textMember(item, "productId")] -= numberIn(item, "quantity"); });
        const double owed = numberIn(entry, "totalAmount") - numberIn(entry, "billDiscount") - numberIn(entry, "paidAmount");
        if (owed > 0.005) f.supplierOwed[textMember(entry, "supplierId")] -= owed;
    } else if (key == "sales_returns") {
        eachLine(entry, "lineItems", [&](const Json& line) {
            f.godown[textMember(line, "productId")] -=
                std::trunc(numberIn(line, "quantity") * numberIn(line, "conversionFactor", 1.0));
        });
    } else if (key == "van_transactions") {
        const double toVan = textMember(entry, "type") == "loading" ? 1.0 : -1.0;
        eachLine(entry, "items", [&](const Json& item) {
            const std::string product = textMember(item, "productId");
            f.godown[product] += toVan * numberIn(item, "quantity");
            f.van[product] -= toVan * numberIn(item, "quantity");
        });
    } else if (key == "supplier_payments") {
        f.supplierOwed[textMember(entry, "supplierId")] += numberIn(entry, "amount");
    }
}

// The entry's running figures as the kept postings leave them: the file's
// less what its refused postings moved. Stock and a batch never go below
// nothing (the books refuse to hold less), a batch never above what it
// came with; a supplier may stand in advance.
void takeRefusedOut(const std::string& key, const std::string& id, Json& entry, const RefusedFindings& f) {
    const auto adjust = [&](const std::map<std::string, double>& by, const char* field, bool stock,
                            std::optional<double> most = std::nullopt) {
        const auto d = by.find(id);
        if (d == by.end() || std::abs(d->second) < 1e-9) return;
        double v = numberIn(entry, field) + d->second;
        if (stock) v = std::max(0.0, v);
        if (most) v = std::min(v, *most);
        // Whole base units: what a refused bill's part of a unit leaves is none.
        if (key == "products") entry[field] = static_cast<std::int64_t>(std::floor(v + 1e-9));
        else entry[field] = write::real(v);
    };
    if (key == "products") {
        adjust(f.godown, "godownStock", true);
        adjust(f.van, "vanStock", true);
    } else if (key == "suppliers") {
        adjust(f.supplierOwed, "outstandingBalance", false);
    } else if (key == "stock_batches") {
        adjust(f.batchLeft, "remainingQty", true, numberIn(entry, "originalQty"));
    }
}

// Reads the file for what the walk that counts or writes it must know
// before it meets it: first the products, customers, suppliers and bills (a
// bill rests on its supplier and its goods, a sale on the batches of its
// bills), then the postings that move stock or what a supplier is owed, for
// what the refused ones moved. Each is judged as the walk judges it.
void findRefused(const QString& path, const RestoreTarget& target, RestoreScope& scope, const Progress& progress) {
    static_cast<RefusedFindings&>(scope) = RefusedFindings{};
    if (scope.ownRecords) return;  // the whole file is refused anyway
    const std::string& from = scope.entryBusiness(target);
    struct Past {};
    const auto pass = [&](std::set<std::string> wants, const char* last,
                          const std::function<void(const std::string&, const Json&, const EntryVerdict&)>& each) {
        BackupReader reader;
        reader.wants = [wants = std::move(wants)](const std::string& key) { return wants.count(key) > 0; };
        reader.onCollection = [&](const std::string& key, int) {
            checkStop(progress);
            if (collectionIndex(key) > collectionIndex(last)) throw Past{};
        };
        reader.onEntry = [&](const std::string& key, Json&& entry) {
            const EntryVerdict v = checkEntry(key, entry, from);
            if (v.kind == EntryVerdict::Kind::Skip || v.id.empty() || storedBusiness(entry) != from) return;
            each(key, entry, v);
        };
        try {
            readFile(path, reader);
        } catch (const Past&) {
        } catch (const Stopped&) {
            throw;
        } catch (const std::exception&) {
            // A file that breaks off is reported by the walk itself; what came
            // before the break is judged by what was found.
        }
    };
    RefusedInWalk first;
    pass({"products", "customers", "suppliers", "purchases"}, "purchases",
         [&](const std::string& key, const Json& entry, const EntryVerdict& v) {
             if (v.kind != EntryVerdict::Kind::Refuse && restsOnRefused(key, entry, scope, first).empty()) return;
             const std::string name = recordName(entry);
             first[key].emplace(v.id, name.empty() ? v.id : name);
             if (key == "purchases")
                 eachLine(entry, "items", [&](const Json& item) {
                     scope.refused["stock_batches"].emplace(v.id + "_" + textMember(item, "productId"),
                                                            named("purchase", entry, v.id));
                 });
         });
    for (auto& [key, ids] : first) scope.refused[key] = std::move(ids);
    RefusedInWalk second;
    pass({"sales", "purchases", "sales_returns", "van_transactions", "supplier_payments"}, "supplier_payments",
         [&](const std::string& key, const Json& entry, const EntryVerdict& v) {
             const bool refused = key == "purchases" ? refusedName(scope.refused, key, v.id) != ""
                                                     : v.kind == EntryVerdict::Kind::Refuse ||
                                                           !restsOnRefused(key, entry, scope, second).empty();
             if (!refused) return;
             const std::string name = recordName(entry);
             second[key].emplace(v.id, name.empty() ? v.id : name);
             takeBack(scope, key, entry);
         });
}

}  // namespace

struct CheckedFile {
    QString path;  // canonical
    qint64 size = 0;
    QDateTime modified, changed;
    std::string from;  // the business the entries were judged as
    RefusedFindings found;
    // Whose file it is, as the check settled it (see settleScope).
    std::string fileBusiness;
    std::set<std::string> fileOwners;
};

namespace {

// The file as it is now: a later write changes its size or time.
CheckedFile fileAsItIs(const QString& path) {
    const QFileInfo info(path);
    CheckedFile f;
    f.path = info.canonicalFilePath();
    f.size = info.size();
    f.modified = info.lastModified();
    f.changed = info.metadataChangeTime();  // not set back by a copy that keeps the time
    return f;
}

// Whether the file is still the one the check read.
bool stillAsChecked(const QString& path, const CheckedFile* checked) {
    if (!checked) return false;
    const CheckedFile now = fileAsItIs(path);
    return !now.path.isEmpty() && now.path == checked->path && now.size == checked->size &&
           now.modified == checked->modified && now.changed == checked->changed;
}

// What the check found before its walk, when the file and the business its
// entries are judged as are still those it read; otherwise the file is
// read again for it.
void refusedBaseOf(const QString& path, const RestoreTarget& target, RestoreScope& scope, const Progress& progress,
                   const CheckedFile* checked) {
    if (scope.ownRecords) return;
    if (stillAsChecked(path, checked) && checked->from == scope.entryBusiness(target)) {
        static_cast<RefusedFindings&>(scope) = checked->found;
        return;
    }
    findRefused(path, target, scope, progress);
}

// What an entry writes when nothing is stored under its id, in the stored
// form, with its product lines.
struct Fresh {
    Outcome outcome = Outcome::Written;
    StoredForm doc;  // when Written
    std::vector<std::pair<std::string, StoredForm>> lines;
};

struct Pending {
    std::string id;
    Json data;  // as this business stores it
    std::optional<DateTime> since;  // when the file's copy was taken
    std::int64_t span = 0;          // bytes of the file the entry took
    std::optional<Fresh> fresh;     // made beside the writer (freshOf)
};

// Worked out, copied and encoded on a thread beside the writer's, the
// restore's slowest, as a rule: there they were a third of its work.
Fresh freshOf(const std::string& key, const Pending& p, const RestoreTarget& target, bool withLines) {
    Decision d = decide(key, p.id, std::nullopt, p.data, target, false, p.since);
    Fresh out;
    out.outcome = d.outcome;
    if (d.outcome != Outcome::Written) return out;
    // Settled again from the records afterwards (rebuildSettlements),
    // which then rewrites only the sales paid since they were posted.
    if (key == "sales") sale_settlement::addPostedOwed(d.doc);
    if (withLines && (key == "sales" || key == "purchases"))
        for (const auto& [lineId, line] : recordLineDocs(key, p.id, d.doc, target.businessId))
            out.lines.emplace_back(lineId, docdb::storedForm(line));
    out.doc = docdb::storedForm(d.doc);
    return out;
}

// Whether a chunk of entries is as much as one commit writes.
bool chunkFull(const std::vector<Pending>& chunk) {
    if (chunk.size() >= kChunk) return true;
    std::int64_t bytes = 0;
    for (const Pending& p : chunk) bytes += p.span;
    return bytes >= kChunkBytes;
}

// Hands over the file's entries, each accepted one as this business stores
// it (in a take-over: the current business, ids that name their business
// moved). Returns the file's metadata.
struct EntryWalk {
    std::function<void(const Json& metadata)> metadata;  // before the entries
    std::function<void(const std::string& key, int n)> collectionStarted;
    std::function<void(const std::string& key, const Json& entry)> seen;  // every entry, before its checks
    std::function<void(const std::string& key, Pending&& entry)> accepted;
    std::function<void(const std::string& key, const std::string& id, const std::string& reason,
                       const std::string& name)>
        refused;
    std::function<void(const std::string& key)> skipped;
    std::function<void(double fraction)> fileRead;
    // A restore's writer is its slowest thread, and two building threads
    // keep up with it: more only took its processors and its allocator's
    // arenas. A check writes nothing and waits on the building alone.
    bool writes = false;
};
Json walkEntries(const QString& path, const RestoreTarget& target, const RestoreScope& scope, const EntryWalk& walk) {
    const std::string& from = scope.entryBusiness(target);
    std::optional<Json> metadata;
    std::unordered_set<std::string> idsOfKey;
    RefusedInWalk refusedIds;  // this walk's, for the records resting on them
    const double fileSize = static_cast<double>(std::max<qint64>(QFileInfo(path).size(), 1));
    std::int64_t entries = 0;
    std::int64_t readTo = 0;
    FileEvents events;
    events.collection = [&](const std::string& key, int n) {
        idsOfKey.clear();
        if (walk.collectionStarted) walk.collectionStarted(key, n);
    };
    events.metadata = [&](const Json& m) {
        metadata = m;
        if (walk.metadata) walk.metadata(m);
    };
    events.judge = [&from](const std::string& key, const Json& entry) { return checkEntry(key, entry, from); };
    events.builders = std::clamp(std::thread::hardware_concurrency(), 2u, walk.writes ? 3u : 6u) - 1;
    events.entry = [&](const std::string& key, Json&& entry, std::int64_t at, const EntryVerdict& v) {
        std::int64_t span = 0;
        if (at >= 0) {
            span = std::max<std::int64_t>(0, at - readTo);
            readTo = at;
        }
        if (walk.fileRead && (++entries % 64) == 0)
            walk.fileRead(std::min(1.0, static_cast<double>(readTo) / fileSize));
        if (walk.seen) walk.seen(key, entry);
        // Day figures are worked out from the records once they are in
        // (rebuildDayFigures): a file's are never written, nor counted.
        if (v.kind == EntryVerdict::Kind::Skip || (key == kSettings && v.id == kTakenFromDoc) || key == kDayFigures) {
            if (walk.skipped) walk.skipped(key);
            return;
        }
        const std::string name = recordName(entry);
        if (v.kind == EntryVerdict::Kind::Refuse) {
            const bool theirs = scope.ownRecords && entry.is_object() && storedBusiness(entry) == scope.fileBusiness;
            if (!v.id.empty()) refusedIds[key].emplace(v.id, name.empty() ? v.id : name);
            walk.refused(key, v.id, theirs ? kOwnRecordsReason : v.reason, name);
            return;
        }
        if (std::string why = restsOnRefused(key, entry, scope, refusedIds); !why.empty()) {
            refusedIds[key].emplace(v.id, name.empty() ? v.id : name);
            return walk.refused(key, v.id, why, name);
        }
        if (!idsOfKey.insert(v.id).second) return walk.refused(key, v.id, "appears twice", name);
        const auto newId = movedId(key, v.id, from, target.businessId);
        if (!newId) return walk.refused(key, v.id, "its id names another business", name);
        entry.erase(kDocIdKey);
        takeRefusedOut(key, v.id, entry, scope);
        // What a customer still owes is worked out again from the restored
        // records (rebuildSettlements), never taken from the file.
        if (key == "customers")
            for (const char* figure : sale_settlement::kCustomerFigures) entry.erase(figure);
        if (unmarked(key)) entry.erase("businessId");
        else entry["businessId"] = target.businessId;
        const auto own = entry.find("id");
        if (own != entry.end() && own->is_string() && own->get_ref<const std::string&>() == v.id) *own = *newId;
        // The signed-in owner takes the file's owner's place: what he made
        // (customers, sales, trips) is the signed-in owner's, not no one's.
        if (scope.takeOver && key != "users" && !target.ownerId.empty() && !scope.fileOwners.empty())
            for (auto& member : entry.items())
                if (Json& value = member.value();
                    value.is_string() && scope.fileOwners.count(value.get_ref<const std::string&>()) > 0)
                    value = target.ownerId;
        // Changed after the backup was made: the file's date, or when it
        // has none before its entries, the entry's own change time.
        std::optional<DateTime> since;
        if (metadata)
            if (const auto d = metadata->find("backupDate"); d != metadata->end() && d->is_string())
                since = DateTime::parse(d->get_ref<const std::string&>());
        if (!since)
            if (const auto u = entry.find("updatedAt"); u != entry.end() && u->is_string())
                since = DateTime::parse(u->get_ref<const std::string&>());
        walk.accepted(key, Pending{*newId, std::move(entry), since, span, {}});
    };
    readAhead(path, events);
    if (!metadata) throw FormatError(kMissingMetadata);
    return std::move(*metadata);
}

// The business the file's documents belong to: the first entry's that names one.
std::string fileBusinessOf(const QString& path, const Progress& progress) {
    struct Found {};
    BackupReader reader;
    std::string business;
    reader.onCollection = [&](const std::string&, int) { checkStop(progress); };
    reader.onEntry = [&](const std::string&, Json&& entry) {
        if (!entry.is_object()) return;
        business = storedBusiness(entry);
        if (!business.empty()) throw Found{};
    };
    try {
        readFile(path, reader);
    } catch (const Found&) {
    }
    return business;
}

// The user ids of the file's owners: read up to the end of its users.
std::set<std::string> fileOwnersOf(const QString& path, const std::string& fileBusiness, const Progress& progress) {
    struct PastUsers {};
    BackupReader reader;
    std::set<std::string> owners;
    bool inUsers = false;
    reader.wants = [](const std::string& key) { return key == "users"; };
    reader.onCollection = [&](const std::string& key, int) {
        checkStop(progress);
        if (inUsers) throw PastUsers{};
        inUsers = key == "users";
    };
    reader.onEntry = [&](const std::string& key, Json&& entry) {
        if (key != "users" || !isOwnerEntry(key, entry) || storedBusiness(entry) != fileBusiness) return;
        if (const std::string id = textMember(entry, kDocIdKey); !id.empty()) owners.insert(id);
    };
    try {
        readFile(path, reader);
    } catch (const PastUsers&) {
    }
    return owners;
}

// True when the business holds no document at all but its signed-in
// owner's own user and its sign-in entries (whose ids are drawn at random,
// never a file's): a fresh sign-up, which takes any file over with no
// need to compare the file's documents with stored ones.
bool holdsNothing(DocumentDatabase& db, const RestoreTarget& target) {
    try {
        for (const auto& c : allCollections()) {
            const std::string key = c.key;
            if (key == kAuditLogs || key == kDayFigures) continue;
            if (key == kCounters) {
                if (db.collection(key).doc(counterId(target.businessId)).get().exists()) return false;
                continue;
            }
            if (key == kSettings) {
                if (!db.collection(collectionPath(key, target.businessId)).limit(1).get().docs().empty()) return false;
                continue;
            }
            const auto held = db.collection(key).where("businessId", "==", Json(target.businessId)).limit(2).get();
            for (const auto& d : held.docs())
                if (key != "users" || d.id() != target.ownerId) return false;
        }
    } catch (const DatabaseError&) {
        return false;  // the full comparison says what may be read
    }
    return true;
}

// True when the business holds nothing but its signed-in owner's own user
// (sign-in entries and settings aside) and documents equal to the file's
// (a take-over of this file cut short). Any record made since (a sale, a
// receipt, a changed product) means the business has moved on.
bool holdsOnlyTheFile(DocumentDatabase& db, const RestoreTarget& target, const QString& path,
                      const std::string& fileBusiness, const std::set<std::string>& fileOwners,
                      const Progress& progress) {
    if (holdsNothing(db, target)) return true;
    struct MovedOn {};
    RestoreScope assumed;
    assumed.fileBusiness = fileBusiness;
    assumed.takeOver = true;
    assumed.fileOwners = fileOwners;
    std::map<std::string, std::set<std::string>> ids;
    std::string chunkKey;
    std::vector<Pending> chunk;
    auto compare = [&] {
        if (chunk.empty()) return;
        std::vector<std::string> chunkIds;
        chunkIds.reserve(chunk.size());
        for (const auto& p : chunk) chunkIds.push_back(p.id);
        const auto stored = storedDocuments(db, collectionPath(chunkKey, target.businessId), chunkIds);
        for (const auto& p : chunk)
            if (const Outcome o = decide(chunkKey, p.id, stored.at(p.id), p.data, target, true, p.since, false).outcome;
                o == Outcome::Kept || o == Outcome::KeptNewer)
                throw MovedOn{};
        chunk.clear();
        checkStop(progress);
    };
    EntryWalk walk;
    walk.collectionStarted = [&](const std::string& key, int n) {
        compare();
        chunkKey = key;
        if (progress.collectionStarted) progress.collectionStarted(n, key);
    };
    walk.accepted = [&](const std::string& key, Pending&& p) {
        ids[key].insert(p.id);
        chunk.push_back(std::move(p));
        if (chunk.size() >= kChunk) compare();
    };
    walk.refused = [](const std::string&, const std::string&, const std::string&, const std::string&) {};
    try {
        walkEntries(path, target, assumed, walk);
        compare();
    } catch (const MovedOn&) {
        return false;
    }
    // Nothing of the business's own beyond the file's documents: at most one
    // more than the file holds is read of each collection.
    for (const auto& c : allCollections()) {
        const std::string key = c.key;
        if (key == kAuditLogs || key == kSettings || key == kDayFigures) continue;
        const std::set<std::string>& fromFile = ids[key];
        try {
            if (key == kCounters) {
                const std::string id = counterId(target.businessId);
                if (fromFile.count(id) == 0 && db.collection(key).doc(id).get().exists()) return false;
                continue;
            }
            const QuerySnapshot snap = db.collection(key)
                                           .where("businessId", "==", Json(target.businessId))
                                           .limit(static_cast<int>(fromFile.size()) + 2)
                                           .get();
            for (const auto& d : snap.docs()) {
                if (key == "users" && d.id() == target.ownerId) continue;
                if (fromFile.count(d.id()) == 0) return false;
            }
        } catch (const DatabaseError& e) {
            // A collection this client may not read holds nothing it could write either.
            if (e.code() != DatabaseError::Code::PermissionDenied) throw;
        }
        checkStop(progress);
    }
    return true;
}

// Whose file it is (read from the file, or taken from its check while the
// file is unchanged: its owners lie past the sales), and whether this
// business takes it over, as the business holds now.
// With `ownersLater`, books that hold nothing take the file over without its
// owners read first: the caller's own walk of the file finds them.
RestoreScope settleScope(DocumentDatabase& db, const RestoreTarget& target, const QString& path,
                         const Progress& progress, const CheckedFile* checked = nullptr, bool ownersLater = false) {
    RestoreScope scope;
    const bool asChecked = stillAsChecked(path, checked);
    scope.fileBusiness = asChecked ? checked->fileBusiness : fileBusinessOf(path, progress);
    if (scope.fileBusiness.empty() || scope.fileBusiness == target.businessId) return scope;
    if (ownersLater && !asChecked && holdsNothing(db, target)) {
        scope.takeOver = true;
        return scope;
    }
    scope.fileOwners = asChecked ? checked->fileOwners : fileOwnersOf(path, scope.fileBusiness, progress);
    scope.takeOver = holdsOnlyTheFile(db, target, path, scope.fileBusiness, scope.fileOwners, progress);
    scope.ownRecords = !scope.takeOver;
    return scope;
}

// A document another business holds reads as missing over the shared
// server, and a write to it is refused: each entry that would be written
// over one is refused as held elsewhere, before anything is written.
void markHeldElsewhere(DocumentDatabase& db, const std::string& path, const std::vector<Pending>& chunk,
                       const std::map<std::string, std::optional<Json>>& stored, std::vector<Outcome>& outcomes) {
    std::vector<DocumentRef> refs;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < chunk.size(); ++i)
        if (outcomes[i] == Outcome::Written && !stored.at(chunk[i].id)) {
            refs.push_back(db.collection(path).doc(chunk[i].id));
            at.push_back(i);
        }
    if (refs.empty()) return;
    const std::vector<bool> held = db.heldElsewhere(refs);
    for (std::size_t k = 0; k < at.size() && k < held.size(); ++k)
        if (held[k]) outcomes[at[k]] = Outcome::Refused;
}

std::vector<std::string> idsOf(const std::vector<Pending>& chunk) {
    std::vector<std::string> ids;
    ids.reserve(chunk.size());
    for (const auto& p : chunk) ids.push_back(p.id);
    return ids;
}

}  // namespace

bool mayTakeOver(DocumentDatabase& db, const RestoreTarget& target, const QString& path, const Progress& progress) {
    if (target.businessId.empty()) return false;
    return settleScope(db, target, path, progress).takeOver;
}

namespace {

// The check's walk of the file as `scope` judges it.
RestorePlan judgeFile(DocumentDatabase& db, const RestoreTarget& target, const QString& path,
                      const Progress& progress, const RestoreScope& scope, std::set<std::string>* owners = nullptr) {
    RestorePlan plan;
    for (const auto& c : allCollections()) plan.counts.push_back({c.key, 0, 0, 0});
    const auto countOf = [&](const std::string& key) -> CollectionCount& {
        return plan.counts[static_cast<std::size_t>(collectionIndex(key))];
    };
    auto refuse = [&](const std::string& key, const std::string& id, const std::string& reason,
                      const std::string& name) {
        countOf(key).refused++;
        if (plan.refusals.size() < RestorePlan::kMaxListed) plan.refusals.push_back({key, id, reason, name});
    };

    std::string chunkKey;
    std::vector<Pending> chunk;
    std::int64_t seen = 0;
    std::string anyBusinessName;
    auto checkStored = [&] {
        if (chunk.empty()) return;
        const std::string path = collectionPath(chunkKey, target.businessId);
        const auto stored = storedDocuments(db, path, idsOf(chunk));
        std::vector<Outcome> outcomes;
        outcomes.reserve(chunk.size());
        for (const auto& p : chunk)
            outcomes.push_back(
                decide(chunkKey, p.id, stored.at(p.id), p.data, target, scope.takeOver, p.since, false).outcome);
        markHeldElsewhere(db, path, chunk, stored, outcomes);
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            const Pending& p = chunk[i];
            const Outcome o = outcomes[i];
            switch (o) {
                case Outcome::Unchanged: countOf(chunkKey).unchanged++; [[fallthrough]];
                case Outcome::Written: countOf(chunkKey).accepted++; break;
                case Outcome::KeptNewer: plan.keptNewer++; [[fallthrough]];
                case Outcome::Kept:
                    plan.kept++;
                    countOf(chunkKey).kept++;
                    if (plan.keptList.size() < RestorePlan::kMaxListed)
                        plan.keptList.push_back({chunkKey, p.id,
                                                 o == Outcome::KeptNewer ? "changed since this backup" : "posted",
                                                 recordName(p.data)});
                    break;
                case Outcome::OwnerKept: plan.ownersKept++; break;
                case Outcome::Refused: refuse(chunkKey, p.id, kHeldElsewhere, recordName(p.data)); break;
            }
        }
        chunk.clear();
        checkStop(progress);
    };
    auto entrySeen = [&] {
        if (progress.entriesDone && (++seen % 1000) == 0) progress.entriesDone(seen);
    };

    EntryWalk walk;
    walk.collectionStarted = [&](const std::string& key, int n) {
        checkStored();
        chunkKey = key;
        if (progress.collectionStarted) progress.collectionStarted(n, key);
    };
    walk.seen = [&](const std::string& key, const Json& entry) {
        if (key != "users" || !entry.is_object() || storedBusiness(entry) != scope.fileBusiness) return;
        const std::string name = textMember(entry, "businessName");
        if (isOwnerEntry(key, entry) && plan.fileBusinessName.empty()) plan.fileBusinessName = name;
        if (anyBusinessName.empty()) anyBusinessName = name;
        if (owners && isOwnerEntry(key, entry))
            if (const std::string id = textMember(entry, kDocIdKey); !id.empty()) owners->insert(id);
    };
    walk.accepted = [&](const std::string&, Pending&& p) {
        chunk.push_back(std::move(p));
        if (chunk.size() >= kChunk) checkStored();
        entrySeen();
    };
    walk.refused = [&](const std::string& key, const std::string& id, const std::string& reason,
                       const std::string& name) {
        refuse(key, id, reason, name);
        entrySeen();
    };
    walk.skipped = [&](const std::string& key) { countOf(key).skipped++; };
    walk.fileRead = progress.fileRead;
    const Json metadata = walkEntries(path, target, scope, walk);
    checkStored();
    plan.backupDate = backupDateOf(metadata);
    plan.fileBusinessId = scope.fileBusiness;
    if (plan.fileBusinessName.empty()) plan.fileBusinessName = anyBusinessName;
    plan.takeOver = scope.takeOver;
    plan.ownRecords = scope.ownRecords;
    return plan;
}

}  // namespace

RestorePlan checkBackup(DocumentDatabase& db, const RestoreTarget& target, const QString& path,
                        const Progress& progress) {
    if (target.businessId.empty()) throw std::runtime_error("No business is selected");
    // Stamped before the reading: a file changed meanwhile is read again by the restore.
    auto checked = std::make_shared<CheckedFile>(fileAsItIs(path));
    // Into books that hold nothing, the file's owners (past its sales) are
    // found by the walk that judges it: judged so, no entry depends on them.
    RestoreScope scope = settleScope(db, target, path, progress, nullptr, true);
    const bool ownersLater = scope.takeOver && scope.fileOwners.empty();
    checked->fileBusiness = scope.fileBusiness;
    checked->fileOwners = scope.fileOwners;
    // What rests on records later in the file, and what the refused
    // postings moved, is found first; the walk then judges and counts each
    // entry as the restore will write it.
    findRefused(path, target, scope, progress);
    RestorePlan plan = judgeFile(db, target, path, progress, scope, ownersLater ? &checked->fileOwners : nullptr);
    if (!scope.ownRecords) {
        checked->from = scope.entryBusiness(target);
        checked->found = static_cast<const RefusedFindings&>(scope);
        plan.checked = std::move(checked);
    }
    return plan;
}

namespace {

// The signed-in owner, as the restore's own audit entry names him.
UserModel ownerOf(DocumentDatabase& db, const RestoreTarget& target) {
    UserModel who;
    try {
        if (const DocumentSnapshot s = db.collection("users").doc(target.ownerId).get(); s.exists())
            who = UserModel::fromJson(s.data());
    } catch (const std::exception&) {
    }
    who.id = target.ownerId;
    who.role = UserRole::owner;
    who.businessId = target.businessId;
    return who;
}

Outcome outcomeNamed(const Json& name) {
    const std::string n = name.is_string() ? name.get<std::string>() : std::string();
    if (n == "written") return Outcome::Written;
    if (n == "unchanged") return Outcome::Unchanged;
    if (n == "kept") return Outcome::Kept;
    return Outcome::Refused;
}

// A chunk of audit entries, through their posting (as many as it takes).
std::vector<Outcome> writeAuditEntries(DocumentDatabase& db, const std::vector<Pending>& chunk,
                                       const RestoreTarget& target, const std::string& backupDate) {
    std::vector<Outcome> out;
    out.reserve(chunk.size());
    for (std::size_t from = 0; from < chunk.size(); from += kAuditEntriesAtOnce) {
        const std::size_t to = std::min(chunk.size(), from + kAuditEntriesAtOnce);
        Json entries = Json::array();
        for (std::size_t i = from; i < to; ++i) entries.push_back(documentEntry(chunk[i].data, chunk[i].id));
        const Json input{{"backupDate", backupDate}, {"entries", std::move(entries)}};
        if (std::string refusal = rights::postingInputRefusal(kRestoreAuditPosting, input); !refusal.empty())
            throw std::runtime_error(refusal);
        Json answer = db.runPosting(kRestoreAuditPosting, input,
                                    [&] { return restoreAuditEntriesHere(db, ownerOf(db, target), input); });
        if (const auto r = answer.find("refusal"); r != answer.end() && r->is_string())
            throw std::runtime_error(r->get<std::string>());
        const Json& outcomes = answer["output"]["outcomes"];
        if (!outcomes.is_array() || outcomes.size() != to - from)
            throw std::runtime_error("the audit entries' posting answered a different number of entries");
        for (const auto& o : outcomes) out.push_back(outcomeNamed(o));
    }
    return out;
}

// Writes one chunk in one transaction; the stored documents are read again
// under it, so a document taken or changed meanwhile is judged as it is now.
// With `withLines`, each sale and bill written or found unchanged has its
// product lines written with it, as its posting writes them.
std::vector<Outcome> writeChunk(DocumentDatabase& db, const std::string& key, const std::vector<Pending>& chunk,
                                const RestoreTarget& target, bool takeOver, bool withLines, const DateTime& now,
                                const std::string& backupDate) {
    if (key == kAuditLogs) return writeAuditEntries(db, chunk, target, backupDate);
    const CollectionRef collection = db.collection(collectionPath(key, target.businessId));
    return db.runTransaction([&](Transaction& t) {
        std::vector<DocumentRef> refs;
        refs.reserve(chunk.size());
        for (const auto& p : chunk) refs.push_back(collection.doc(p.id));
        t.prefetch(refs);
        std::vector<DocumentSnapshot> stored;
        stored.reserve(refs.size());
        for (const auto& ref : refs) stored.push_back(t.get(ref));
        std::vector<Outcome> outcomes;
        outcomes.reserve(chunk.size());
        const CollectionRef lines = db.collection(kProductLines);
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            const DocumentSnapshot& s = stored[i];
            const Pending& p = chunk[i];
            if (!s.exists()) {
                // Made before as a rule; shared, not taken: a transaction run
                // again sets them again.
                std::optional<Fresh> made;
                const Fresh& f = p.fresh ? *p.fresh : made.emplace(freshOf(key, p, target, withLines));
                if (f.outcome == Outcome::Written) t.set(refs[i], f.doc);
                for (const auto& [lineId, line] : f.lines) t.set(lines.doc(lineId), line);
                outcomes.push_back(f.outcome);
                continue;
            }
            Decision d = decide(key, p.id, s.data(), p.data, target, takeOver, p.since);
            if (d.outcome == Outcome::Written && d.doc.contains("updatedAt")) d.doc["updatedAt"] = now.toIso();
            const bool lined = withLines && (key == "sales" || key == "purchases") &&
                               (d.outcome == Outcome::Written || d.outcome == Outcome::Unchanged);
            std::vector<LineDoc> written;
            if (lined)
                written = recordLineDocs(key, p.id, d.outcome == Outcome::Written ? d.doc : p.data, target.businessId);
            if (d.outcome == Outcome::Written) t.set(refs[i], std::move(d.doc));
            if (lined) {
                for (const std::string& stale : staleLineIds(key, p.id, s.data(), written))
                    t.remove(lines.doc(stale));
                for (auto& [lineId, line] : written) t.set(lines.doc(lineId), std::move(line));
            }
            outcomes.push_back(d.outcome);
        }
        return outcomes;
    });
}

// The dated records of a file that holds them out of date order (files of
// earlier versions are in id order), kept on disk while the file is read
// and handed back oldest first: written so, a range of recent days lies in
// neighbouring pages of the database. Never held in memory whole.
class DateSpool {
public:
    DateSpool() {
        if (!dir_.isValid())
            throw std::runtime_error("Cannot make a temporary folder: " + dir_.errorString().toStdString());
        const std::string file = dir_.filePath(QStringLiteral("spool.sqlite")).toStdString();
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("Cannot open a temporary file: " + why);
        }
        // A scratch file: nothing to recover if the run dies.
        exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
             "PRAGMA cache_size=-8192;"
             "CREATE TABLE spool(at INTEGER, coll INTEGER NOT NULL, id TEXT NOT NULL, since INTEGER,"
             " sinceUtc INTEGER, span INTEGER NOT NULL, entry BLOB NOT NULL);"
             "BEGIN");
        insert_ = prepare("INSERT INTO spool VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    }
    ~DateSpool() {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    DateSpool(const DateSpool&) = delete;
    DateSpool& operator=(const DateSpool&) = delete;

    void add(int collection, const Pending& p, std::optional<std::int64_t> at) {
        const std::vector<std::uint8_t> entry = Json::to_cbor(p.data);
        sqlite3_reset(insert_);
        if (at) sqlite3_bind_int64(insert_, 1, *at);
        else sqlite3_bind_null(insert_, 1);
        sqlite3_bind_int(insert_, 2, collection);
        sqlite3_bind_text(insert_, 3, p.id.data(), static_cast<int>(p.id.size()), SQLITE_STATIC);
        if (p.since) {
            sqlite3_bind_int64(insert_, 4, p.since->wallMicros());
            sqlite3_bind_int(insert_, 5, p.since->isUtc() ? 1 : 0);
        } else {
            sqlite3_bind_null(insert_, 4);
            sqlite3_bind_null(insert_, 5);
        }
        sqlite3_bind_int64(insert_, 6, p.span);
        sqlite3_bind_blob(insert_, 7, entry.data(), static_cast<int>(entry.size()), SQLITE_STATIC);
        if (sqlite3_step(insert_) != SQLITE_DONE) fail("write");
        sqlite3_clear_bindings(insert_);
        bytes_ += p.span;
        ++count_;
    }
    bool empty() const { return count_ == 0; }
    std::int64_t bytes() const { return bytes_; }  // of the file, the spooled entries took

    // Each record by its date (then collection and id), then those without
    // one in the order they came.
    void drain(const std::function<void(int collection, Pending&& p)>& each) {
        if (count_ == 0) return;
        exec("COMMIT; CREATE INDEX spool_order ON spool(at, coll, id)");
        for (const char* sql :
             {"SELECT coll, id, since, sinceUtc, span, entry FROM spool WHERE at IS NOT NULL ORDER BY at, coll, id",
              "SELECT coll, id, since, sinceUtc, span, entry FROM spool WHERE at IS NULL ORDER BY rowid"}) {
            sqlite3_stmt* s = prepare(sql);
            try {
                int rc;
                while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                    Pending p;
                    p.id.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                                static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
                    if (sqlite3_column_type(s, 2) != SQLITE_NULL)
                        p.since = DateTime::fromWallMicros(sqlite3_column_int64(s, 2), sqlite3_column_int(s, 3) != 0);
                    p.span = sqlite3_column_int64(s, 4);
                    const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 5));
                    p.data = Json::from_cbor(blob, blob + sqlite3_column_bytes(s, 5));
                    each(sqlite3_column_int(s, 0), std::move(p));
                }
                if (rc != SQLITE_DONE) fail("read");
            } catch (...) {
                sqlite3_finalize(s);
                throw;
            }
            sqlite3_finalize(s);
        }
    }

private:
    void exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string why = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw std::runtime_error("Temporary file: " + why);
        }
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) fail("prepare");
        return s;
    }
    [[noreturn]] void fail(const char* what) {
        throw std::runtime_error(std::string("Temporary file (") + what + "): " + sqlite3_errmsg(db_));
    }

    QTemporaryDir dir_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    std::int64_t bytes_ = 0;
    std::int64_t count_ = 0;
};

// Runs one piece of work at a time on a thread of its own, in the order
// given: the restore writes a chunk there while it reads the next from the
// file, two halves of the work that took about as long and ran one after
// the other. A failure reaches the caller at its next wait.
class Worker {
public:
    Worker() : thread_([this] { loop(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Until the work handed over is done; rethrows its failure.
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !work_; });
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }
    // Waits for the work before, then hands this over.
    void start(std::function<void()> work) {
        wait();
        {
            std::lock_guard lock(mutex_);
            work_ = std::move(work);
        }
        changed_.notify_all();
    }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return closing_ || work_; });
            if (!work_) return;
            lock.unlock();
            std::exception_ptr failed;
            try {
                work_();
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            work_ = nullptr;
            failure_ = failed;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> work_;
    std::exception_ptr failure_;
    bool closing_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

// One chunk's outcomes, added to the restore's in the file's order.
void addTally(RestoreResult& into, const RestoreResult& tally) {
    into.restored += tally.restored;
    into.unchanged += tally.unchanged;
    into.errors += tally.errors;
    into.ownersKept += tally.ownersKept;
    into.kept += tally.kept;
    into.keptNewer += tally.keptNewer;
    if (into.firstError.empty()) into.firstError = tally.firstError;
    if (into.firstKept.empty()) into.firstKept = tally.firstKept;
}

// The record's moment, for its order; none when it has no readable date.
std::optional<std::int64_t> momentOf(const Json& data, const char* field) {
    const auto it = data.find(field);
    if (it == data.end() || !it->is_string()) return std::nullopt;
    const auto d = DateTime::parse(it->get_ref<const std::string&>());
    return d ? std::optional<std::int64_t>(d->toEpochMicros()) : std::nullopt;
}

}  // namespace

RestoreResult restoreBackup(DocumentDatabase& db, const RestoreTarget& target, const QString& path,
                            const DateTime& now, const Progress& progress, const RestorePlan* checked) {
    if (target.businessId.empty()) throw std::runtime_error("No business is selected");
    RestoreResult result;
    const CheckedFile* asChecked = checked ? checked->checked.get() : nullptr;
    RestoreScope scope = settleScope(db, target, path, progress, asChecked);
    refusedBaseOf(path, target, scope, progress, asChecked);
    // Books that hold nothing but the file's records once it is written:
    // their product lines are written with them, none left to a later pass.
    const bool withLines = scope.takeOver || holdsNothing(db, target);
    std::string backupDate = "Unknown";  // as the file holds it, for the audit entries' posting
    std::string chunkKey;
    std::vector<Pending> chunk;
    std::int64_t done = 0;
    auto errorInto = [](RestoreResult& into, const std::string& reason) {
        into.errors++;
        if (into.firstError.empty()) into.firstError = reason;
    };
    auto countInto = [&](RestoreResult& into, Outcome o, const std::string& key, const Pending& p) {
        switch (o) {
            case Outcome::Refused: errorInto(into, kHeldElsewhere); return;
            case Outcome::OwnerKept: into.ownersKept++; return;
            case Outcome::KeptNewer: into.keptNewer++; [[fallthrough]];
            case Outcome::Kept:
                if (into.firstKept.empty()) {
                    const std::string name = recordName(p.data);
                    into.firstKept = key + " " + (name.empty() ? p.id : name);
                }
                into.kept++;
                return;
            case Outcome::Unchanged: into.unchanged++; [[fallthrough]];
            case Outcome::Written: into.restored++; return;
        }
    };
    // Runs on the writer's thread; its outcomes go to `tally` alone.
    auto writeEntries = [&](const std::string& key, std::vector<Pending>& entries, RestoreResult& tally) {
        const auto error = [&](const std::string& reason) { errorInto(tally, reason); };
        const auto count = [&](Outcome o, const std::string& k, const Pending& p) { countInto(tally, o, k, p); };
        try {
            const std::vector<Outcome> outcomes = writeChunk(db, key, entries, target, scope.takeOver, withLines, now, backupDate);
            for (std::size_t i = 0; i < outcomes.size(); ++i) count(outcomes[i], key, entries[i]);
        } catch (const std::exception&) {
            // Ids another business holds (the check refused them too) are
            // refused by name; the rest go again together, and only when
            // that fails too, each on its own: one bad document must not
            // cost its neighbours.
            std::vector<Pending> rest;
            try {
                std::vector<DocumentRef> refs;
                for (const auto& p : entries) refs.push_back(db.collection(collectionPath(key, target.businessId)).doc(p.id));
                const std::vector<bool> held = db.heldElsewhere(refs);
                for (std::size_t i = 0; i < entries.size(); ++i)
                    if (i < held.size() && held[i]) error(named(key, entries[i].data, entries[i].id) + ": " + kHeldElsewhere);
                    else rest.push_back(entries[i]);
            } catch (const std::exception&) {
                rest = entries;
            }
            if (rest.size() < entries.size() && !rest.empty()) {
                try {
                    const std::vector<Outcome> outcomes = writeChunk(db, key, rest, target, scope.takeOver, withLines, now, backupDate);
                    for (std::size_t i = 0; i < outcomes.size(); ++i) count(outcomes[i], key, rest[i]);
                    rest.clear();
                } catch (const std::exception&) {
                }
            }
            for (const auto& p : rest) {
                try {
                    count(writeChunk(db, key, {p}, target, scope.takeOver, withLines, now, backupDate).front(), key, p);
                } catch (const DatabaseError& e) {
                    // The shared server refuses a record the books cannot
                    // carry (a negative price): the entry it was, by id.
                    std::string reason = e.what();
                    if (const std::string code = std::string(e.codeName()) + ": "; reason.rfind(code, 0) == 0)
                        reason.erase(0, code.size());
                    error(key + " " + p.id + ": " + reason);
                } catch (const std::exception& e) {
                    error(e.what());
                }
            }
        }
    };
    // The chunk being written, and the refusals met in the file meanwhile,
    // which come after its outcomes.
    RestoreResult writing, metMeanwhile;
    std::vector<Pending> written;  // the writer's last chunk, once written (guarded by its waits)
    std::int64_t writingEntries = 0;
    bool inFlight = false;
    Worker preparer;  // after what its work reads: it ends first
    Worker writer;
    auto settle = [&] {
        writer.wait();
        if (!inFlight) return;
        inFlight = false;
        addTally(result, writing);
        addTally(result, metMeanwhile);
        writing = metMeanwhile = RestoreResult{};
        done += writingEntries;
        if (progress.entriesDone) progress.entriesDone(done);
    };
    // Entries [from, to) of `entries` prepared on the preparer's thread; the
    // vector must not grow past its room, nor lose them, until it is waited for.
    auto prepare = [&](const std::string& key, std::vector<Pending>& entries, std::size_t from, std::size_t to) {
        if (from >= to) return;
        preparer.start([&entries, &target, &withLines, key, from, to] {
            for (std::size_t i = from; i < to; ++i) {
                try {
                    entries[i].fresh = freshOf(key, entries[i], target, withLines);
                } catch (const std::exception&) {
                    // Left to the writer, which meets the fault as before.
                }
            }
        });
    };
    std::size_t chunkPrepared = 0;  // of `chunk`, handed to the preparer
    auto write = [&](const std::string& key, std::vector<Pending>& entries, std::size_t prepared = 0) {
        if (entries.empty()) return;
        // Made while the writer writes the chunk before.
        prepare(key, entries, prepared, entries.size());
        settle();  // its progress may be what stops the restore
        preparer.wait();
        checkStop(progress);
        inFlight = true;
        writingEntries = static_cast<std::int64_t>(entries.size());
        // The chunk written before is freed here while the writer writes
        // this one: freeing its entries (built on the reading's threads) was
        // a twentieth of the writer's time, the restore's slowest thread.
        std::vector<Pending> freed = std::move(written);
        writer.start([&, key, batch = std::move(entries)]() mutable {
            writeEntries(key, batch, writing);
            written = std::move(batch);
        });
        entries.clear();
    };
    // Room for a whole chunk, so that adding an entry never moves the ones
    // being prepared.
    chunk.reserve(kChunk);
    auto writePending = [&] {
        write(chunkKey, chunk, chunkPrepared);
        chunkPrepared = 0;
        chunk.reserve(kChunk);
    };

    // The bar moves over the whole file as it is read, a spooled entry's
    // share only in part, and the rest of it as the spooled ones are written.
    constexpr double kSpoolShare = 0.2;
    const double fileSize = static_cast<double>(std::max<qint64>(QFileInfo(path).size(), 1));
    double shown = 0;
    auto show = [&](double fraction) {
        shown = std::clamp(fraction, shown, 1.0);
        if (progress.fileRead) progress.fileRead(shown);
    };
    std::unique_ptr<DateSpool> spool;
    // Per dated collection: written as it comes while its records come oldest
    // first, spooled from the first that does not (the chunk not yet
    // written with it).
    struct Order {
        bool spooling = false;
        bool undatedSeen = false;
        std::optional<std::int64_t> last;
    };
    std::map<std::string, Order> orders;
    auto toSpool = [&](const std::string& key, const Pending& p, std::optional<std::int64_t> at) {
        if (!spool) spool = std::make_unique<DateSpool>();
        spool->add(collectionIndex(key), p, at);
    };

    EntryWalk walk;
    walk.writes = true;
    walk.metadata = [&](const Json& m) { backupDate = backupDateOf(m); };
    walk.collectionStarted = [&](const std::string& key, int n) {
        writePending();
        chunkKey = key;
        if (progress.collectionStarted) progress.collectionStarted(n, key);
    };
    walk.accepted = [&](const std::string& key, Pending&& p) {
        if (key == "sales" || key == "van_transactions")
            if (const std::string salesman = textMember(p.data, "salesmanId"); !salesman.empty())
                result.vanSalesmen.insert(salesman);
        if (const char* field = datedField(key)) {
            const auto at = momentOf(p.data, field);
            Order& order = orders[key];
            if (!order.spooling) {
                if (at ? order.undatedSeen || (order.last && *at < *order.last) : false) {
                    order.spooling = true;
                    preparer.wait();
                    chunkPrepared = 0;
                    for (const Pending& held : chunk) toSpool(key, held, momentOf(held.data, field));
                    chunk.clear();
                } else if (at) {
                    order.last = at;
                } else {
                    order.undatedSeen = true;
                }
            }
            if (order.spooling) {
                checkStop(progress);
                toSpool(key, p, at);
                return;
            }
        }
        chunk.push_back(std::move(p));
        if (chunkFull(chunk)) {
            writePending();
        } else if (chunk.size() - chunkPrepared >= kPreparedTogether) {
            // As they come, while the writer writes the chunk before: prepared
            // only once a chunk was whole, they kept the writer waiting.
            prepare(chunkKey, chunk, chunkPrepared, chunk.size());
            chunkPrepared = chunk.size();
        }
    };
    walk.refused = [&](const std::string& key, const std::string& id, const std::string& reason,
                       const std::string& name) {
        // A refusal of one record names it; one of the whole file's business does not.
        const bool wholeFile = reason == kOwnRecordsReason || reason == "belongs to another business";
        (void)name;
        errorInto(inFlight ? metMeanwhile : result, id.empty() || wholeFile ? reason : key + " " + id + ": " + reason);
    };
    walk.fileRead = [&](double f) { show(f - (1 - kSpoolShare) * (spool ? spool->bytes() : 0) / fileSize); };

    // The spooled records, oldest first, a chunk of each collection at a time.
    auto writeSpooled = [&] {
        if (!spool || spool->empty()) return;
        std::map<int, std::vector<Pending>> chunks;
        std::map<int, std::set<std::string>> idsIn;
        const double base = shown;
        std::int64_t written = 0;
        int announced = -1;
        auto writeOf = [&](int n) {
            std::vector<Pending>& entries = chunks[n];
            if (entries.empty()) return;
            const std::string key = allCollections()[static_cast<std::size_t>(n)].key;
            if (n != announced && progress.collectionStarted) progress.collectionStarted(n + 1, key);
            announced = n;
            for (const Pending& p : entries) written += p.span;
            write(key, entries);
            idsIn[n].clear();
            show(base + (1 - kSpoolShare) * static_cast<double>(written) / fileSize);
        };
        spool->drain([&](int n, Pending&& p) {
            // The same record twice (a collection listed twice) goes in the next chunk.
            if (!idsIn[n].insert(p.id).second) {
                writeOf(n);
                idsIn[n].insert(p.id);
            }
            chunks[n].push_back(std::move(p));
            if (chunkFull(chunks[n])) writeOf(n);
        });
        for (auto& [n, entries] : chunks) writeOf(n);
        spool.reset();
    };

    try {
        walkEntries(path, target, scope, walk);
    } catch (const Stopped&) {
        throw;
    } catch (...) {
        // A file that breaks off still restores what came before the break,
        // as it would have in file order.
        writeSpooled();
        settle();
        throw;
    }
    writePending();
    writeSpooled();
    settle();
    show(1.0);
    result.takeOver = scope.takeOver;
    result.linesWritten = withLines;
    // The indexes the pages read are made once the figures worked out from
    // these records are written too (rebuildAfterRestore).
    return result;
}

Json restoreAuditEntriesHere(DocumentDatabase& db, const UserModel& who, const Json& input) {
    const std::string& business = who.businessId;
    if (business.empty()) throw std::runtime_error("No business is selected");
    if (!input.is_object()) throw std::runtime_error("bad posting input");
    const auto date = input.find("backupDate");
    const auto list = input.find("entries");
    if (date == input.end() || !date->is_string() || list == input.end() || !list->is_array())
        throw std::runtime_error("bad posting input");
    if (list->size() > kAuditEntriesAtOnce) throw std::runtime_error("too many audit entries in one posting");
    // Each entry must be the business's own, under an id of its own.
    std::vector<std::optional<std::pair<std::string, Json>>> entries;
    entries.reserve(list->size());
    for (const auto& e : *list) {
        std::optional<std::pair<std::string, Json>> ok;
        if (e.is_object() && storedBusiness(e) == business)
            if (const std::string id = textMember(e, kDocIdKey); !id.empty()) {
                try {
                    docdb::checkDocumentId(id);
                    Json data = e;
                    data.erase(kDocIdKey);
                    ok.emplace(id, std::move(data));
                } catch (const std::exception&) {
                }
            }
        entries.push_back(std::move(ok));
    }
    const CollectionRef log = db.collection(kAuditLogs);
    const std::string ownId = DocumentDatabase::generateId();
    return db.runTransaction([&](Transaction& t) {
        std::vector<DocumentRef> refs;
        for (const auto& e : entries)
            if (e) refs.push_back(log.doc(e->first));
        t.prefetch(refs);
        // Every read before the first write.
        std::vector<DocumentSnapshot> stored;
        stored.reserve(refs.size());
        for (const auto& ref : refs) stored.push_back(t.get(ref));
        Json outcomes = Json::array();
        std::int64_t written = 0;
        std::size_t at = 0;
        for (const auto& e : entries) {
            if (!e) {
                outcomes.push_back("refused");
                continue;
            }
            const DocumentSnapshot& s = stored[at++];
            if (!s.exists()) {
                t.set(log.doc(e->first), e->second);
                ++written;
                outcomes.push_back("written");
            } else if (storedBusiness(s.data()) != business) {
                outcomes.push_back("refused");
            } else {
                // Entries are only ever added: a stored one stays as it is.
                outcomes.push_back(sameValue(s.data(), e->second) ? "unchanged" : "kept");
            }
        }
        if (written > 0) {
            const std::string& backupDate = date->get_ref<const std::string&>();
            Json own = Json::object();
            own["id"] = ownId;
            own["action"] = kRestoredAction;
            own["module"] = kRestoredModule;
            own["targetId"] = backupDate;
            own["targetName"] = "Backup of " + dateShown(backupDate);
            own["details"] = "Activity entries restored: " + std::to_string(written);
            own["changes"] = Json::object();
            own["userId"] = who.id;
            own["userName"] = who.name;
            own["userRole"] = std::string(enumName(who.role));
            own["createdAt"] = clock::now().toIso();
            own["businessId"] = business;
            t.set(log.doc(ownId), std::move(own));
        }
        return Json{{"outcomes", std::move(outcomes)}};
    });
}

std::string dateShown(const std::string& backupDate) {
    const auto d = DateTime::parse(backupDate);
    if (!d) return backupDate;
    const DateTime local = d->isUtc() ? d->toLocal() : *d;
    // Both calendars, as every date the office reads, and the time of day.
    return NepaliDateHelper::formatDate(local) + " " + fmt::ddMMyyyyHHmm(local).substr(11);
}

std::string restoreSummary(const RestoreResult& result, const std::string& backupDate) {
    const std::string from = ". Backup was from " + dateShown(backupDate);
    const std::int64_t written = result.restored - result.unchanged;
    const std::int64_t keptPosted = result.kept - result.keptNewer;
    std::vector<std::string> parts;
    const auto part = [&](std::int64_t n, const std::string& what) {
        if (n > 0) parts.push_back(std::to_string(n) + what);
    };
    part(written, " documents restored");
    part(result.unchanged, " already here");
    part(result.keptNewer, " kept: changed since this backup");
    part(keptPosted, " kept as posted");
    if (!result.firstKept.empty() && result.kept > 0 && !parts.empty())
        parts.back() += " (" + result.firstKept + (result.kept > 1 ? ", ..." : "") + ")";
    part(result.errors, std::string(parts.empty() ? " documents" : "") + " refused (" + result.firstError + ")");
    std::string counts;
    for (const auto& p : parts) counts += (counts.empty() ? "" : ", ") + p;
    if (result.errors > 0) return (written > 0 ? "Restored with errors: " : "Nothing was restored: ") + counts + from;
    if (written > 0) return "Restore complete! " + counts + from;
    if (result.kept > 0) return "Nothing to restore: " + counts + from;
    if (result.unchanged > 0 || result.ownersKept > 0) return "Nothing to restore: every record is already here" + from;
    return "Nothing was restored: the file holds no documents to restore" + from;
}

}  // namespace tallyvo::backup
