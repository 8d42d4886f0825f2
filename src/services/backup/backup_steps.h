#pragma once
// What the steps of a backup's restore share (reading the file, checking it,
// writing it): the file's reader, the walk over its entries and what the
// check hands its restore. Only the files of this folder include it.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/database/document_db.h"
#include "services/backup_service.h"

namespace tallyvo::backup {
namespace detail {

inline constexpr const char* kCounters = "counters";
inline constexpr const char* kSettings = "business_settings";
// Collections whose stored documents carry no "businessId": the file's entry
// is given one, and the restore takes it off again.
// Worked out from the restored records afterwards, never read from a file.
inline constexpr const char* kDayFigures = "daily_stats";
inline bool unmarked(const std::string& key) { return key == kCounters || key == kSettings; }
// The date a collection's records are laid down by, oldest first (export
// and restore alike); none for the rest.
inline const char* datedField(const std::string& key) {
    static const std::map<std::string, const char*> fields = {
        {"sales", "saleDate"}, {"receipts", "receiptDate"}, {"sales_returns", "returnDate"},
        {"purchases", "date"}, {"expenses", "date"},        {"commissions", "saleDate"},
    };
    const auto it = fields.find(key);
    return it == fields.end() ? nullptr : it->second;
}
inline std::string counterId(const std::string& businessId) { return "invoice_" + businessId; }

inline void checkStop(const Progress& p) {
    if (p.stop && p.stop->load()) throw Stopped();
}

std::string storedBusiness(const Json& data);
// The decoder's words for a file that breaks off, with where.
std::string damagedText(const std::string& decoderText, bool atTheEnd);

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

// Reads the whole file through the reader, on the caller's thread.
void readFile(const QString& path, BackupReader& reader);
// Reads the file on a thread of its own, a few hundred entries ahead of the
// handlers (see its definition).
void readAhead(const QString& path, const FileEvents& events);
std::string backupDateOf(const Json& metadata);
// The stored documents of one collection that the given ids name, read together.
std::map<std::string, std::optional<Json>> storedDocuments(DocumentDatabase& db, const std::string& path,
                                                           const std::vector<std::string>& ids);

inline constexpr std::size_t kChunk = 1000;
// Entries of a chunk handed to the thread that prepares them at a time.
inline constexpr std::size_t kPreparedTogether = 64;
// Nor more of the file than this in one chunk written: a sale goes with a
// document per line, and over the shared server a commit is one request,
// which has a size it may not pass.
inline constexpr std::int64_t kChunkBytes = 4 * 1024 * 1024;

inline constexpr const char* kAuditLogs = "audit_logs";
inline constexpr const char* kHeldElsewhere = "held by another business";

enum class Outcome { Written, Unchanged, Kept, KeptNewer, Refused, OwnerKept };

struct Decision {
    Outcome outcome = Outcome::Written;
    Json doc;  // what to write, when Written
};

bool isOwnerEntry(const std::string& key, const Json& data);
std::string textMember(const Json& data, const char* key);
// What restoring `data` (as this business stores it) as document `id` does,
// over the stored document when there is one; `withDoc` false: the outcome
// alone (a check), a new record not copied for it.
Decision decide(const std::string& key, const std::string& id, const std::optional<Json>& stored, const Json& data,
                const RestoreTarget& target, bool takeOver, const std::optional<DateTime>& since,
                bool withDoc = true);

// The records a walk has refused so far: collection -> id -> what the
// office calls it (the id when it has no name).
using RefusedInWalk = std::map<std::string, std::map<std::string, std::string>>;
inline std::string refusedName(const RefusedInWalk& refused, const std::string& key, const std::string& id,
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

inline std::string named(const std::string& what, const Json& entry, const std::string& id) {
    const std::string name = recordName(entry);
    return what + " " + (name.empty() ? id : name);
}

inline double numberIn(const Json& j, const char* key, double otherwise = 0.0) {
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



}  // namespace detail

struct CheckedFile {
    QString path;  // canonical
    qint64 size = 0;
    QDateTime modified, changed;
    std::string from;  // the business the entries were judged as
    detail::RefusedFindings found;
    // Whose file it is, as the check settled it (see settleScope).
    std::string fileBusiness;
    std::set<std::string> fileOwners;
};

namespace detail {


// The file as it is now, and whether it is still the one the check read.
CheckedFile fileAsItIs(const QString& path);
bool stillAsChecked(const QString& path, const CheckedFile* checked);
// What the check found before its walk, or the file read again for it.
void refusedBaseOf(const QString& path, const RestoreTarget& target, RestoreScope& scope, const Progress& progress,
                   const CheckedFile* checked);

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

// What an entry writes when nothing is stored under its id (see freshOf).
Fresh freshOf(const std::string& key, const Pending& p, const RestoreTarget& target, bool withLines);
// Whether a chunk of entries is as much as one commit writes.
bool chunkFull(const std::vector<Pending>& chunk);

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

Json walkEntries(const QString& path, const RestoreTarget& target, const RestoreScope& scope, const EntryWalk& walk);
// True when the business holds nothing of its own but its signed-in owner's user.
bool holdsNothing(DocumentDatabase& db, const RestoreTarget& target);
// Whose file it is, and whether this business takes it over (see its definition).
RestoreScope settleScope(DocumentDatabase& db, const RestoreTarget& target, const QString& path,
                         const Progress& progress, const CheckedFile* checked = nullptr, bool ownersLater = false);
std::vector<std::string> idsOf(const std::vector<Pending>& chunk);

}  // namespace detail

using namespace detail;

}  // namespace tallyvo::backup
