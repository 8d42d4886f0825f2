// Reading a backup file: its collections, where each lives, and the
// streaming reader that hands its entries over without holding the file.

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

namespace detail {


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


}  // namespace detail

}  // namespace tallyvo::backup
