#pragma once
// The business's JSON backup file and its restore.
//
// Export reads one collection at a time and streams it into the file, which
// appears whole (QSaveFile) or not at all. Restore reads the file twice as a
// stream, never as one JSON value: first every entry is checked (structure,
// ids, business of the entry and of the stored document, readability as its
// record) and counted, so a faulty file writes nothing; then the accepted
// entries are written in chunks, each one transaction that checks its stored
// documents again. A business without records yet takes the file's business
// over (a firm restoring onto a new installation after signing up anew);
// once it has records of its own, another business's file writes nothing.

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "models/date_time.h"
#include "services/build_settings.h"
#include "models/record_json.h"

namespace tallyvo {

class DocumentDatabase;
struct UserModel;

namespace backup {

struct Collection {
    const char* key;    // member of the file, and the database collection
    const char* label;  // the chip's label
    const char* icon;   // the chip's symbol
};
// The first collections of the file, in file order: all that files of
// earlier versions hold.
const std::vector<Collection>& collections();
// The rest of the business's books, written after them in the same form.
const std::vector<Collection>& moreCollections();
// Both lists, in file order.
const std::vector<Collection>& allCollections();
int collectionIndex(const std::string& key);  // 0-based in allCollections(); -1 when not backed up
// Where a collection's documents live for a business ("businesses/b/settings"
// for the business's settings).
std::string collectionPath(const std::string& key, const std::string& businessId);
// The id a document of `key` takes in business `to` when it had `id` in
// business `from` (counters and day and month figures name their business);
// none when the id names a business other than `from`.
std::optional<std::string> movedId(const std::string& key, const std::string& id, const std::string& from,
                                   const std::string& to);

inline constexpr const char* kAppName = "Tallyvo";
inline constexpr const char* kAppVersion = build::kVersion;  // the program's own version
inline constexpr const char* kDocIdKey = "__docId__";
inline constexpr const char* kMissingMetadata = "Invalid backup file — missing metadata";
// What a file the reader cannot follow to its end is called, before the place.
inline constexpr const char* kDamaged = "This file is damaged or cut short";

// A value the file cannot hold (a non-finite number, bytes, invalid UTF-8).
class EncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A file that is not a backup, or a member of the wrong kind: nothing is written.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The run was stopped by its owner (the screen closed).
class Stopped : public std::runtime_error {
public:
    Stopped() : std::runtime_error("stopped") {}
};

// ---- The file's text ----------------------------------------------------------
// Appends `value` as the file writes it: two blanks per level from `depth`,
// members and elements on lines of their own, reals always with a fraction,
// timestamps as local ISO text, non-ASCII characters unescaped.
void appendJson(std::string& out, const Json& value, int depth);
// A stored document as a file entry: its fields, then "__docId__" (a field of
// that name keeps its place and gets the id).
Json documentEntry(const Json& data, const std::string& id);
// "backup_yyyyMMdd_HHmmss.json"
std::string fileNameAt(const DateTime& when);
// Bytes / 1024 with one decimal: "12.3".
std::string sizeText(std::int64_t bytes);

struct Progress {
    // Collection n (1-based, of collections()) begins.
    std::function<void(int n, const std::string& key)> collectionStarted;
    // Entries checked or written so far in the current pass.
    std::function<void(std::int64_t entries)> entriesDone;
    // How far the check or the restore has read the file, 0..1: the bar
    // moves with the records, not the collections.
    std::function<void(double fraction)> fileRead;
    // Every collection is read; the file is being finished.
    std::function<void()> writingFile;
    // A restore's step after its records are written begins (one of the
    // kStep... names), and how far it is, 0..1.
    std::function<void(const std::string& step)> stepStarted;
    std::function<void(double fraction)> stepDone;
    const std::atomic<bool>* stop = nullptr;
};

// What a restore does once its records are written, in this order, each
// named on the page while it runs.
inline constexpr const char* kStepIndexes = "Preparing the indexes the pages read";
inline constexpr const char* kStepVans = "Working out each van's stock";
inline constexpr const char* kStepProductLines = "Writing each product's sale and bill lines";
inline constexpr const char* kStepDayFigures = "Rebuilding the day figures";
inline constexpr const char* kStepBalances = "Working out what each customer owes";

// ---- Export -------------------------------------------------------------------
struct ExportResult {
    QString path;
    std::int64_t bytes = 0;
    std::vector<std::string> failedKeys;  // collections written with "error"
};
// Writes the business's backup to the file that `pathAtWriting` names when
// writing begins. A failed read of one collection is written into the file as
// its "error"; any other failure, or a stop, leaves no file and raises.
ExportResult exportBackup(DocumentDatabase& db, const std::string& businessId, const DateTime& backupDate,
                          const std::function<QString()>& pathAtWriting, const Progress& progress = {});
std::string exportSummary(const ExportResult& result);

// ---- Restore ------------------------------------------------------------------
// The business restored into, and its signed-in owner.
struct RestoreTarget {
    std::string businessId;
    std::string ownerId;
};
// Whether the business takes the file's business over: the file is another
// business's, and this one holds nothing but its signed-in owner's own user
// (sign-in entries and settings aside) and documents exactly as this file
// writes them (a restore of it cut short). Reads the file and the stored
// documents; writes nothing.
bool mayTakeOver(DocumentDatabase& db, const RestoreTarget& target, const QString& path,
                 const Progress& progress = {});
// An earlier build's note of a take-over, kept out of files and restores.
inline constexpr const char* kTakenFromDoc = "restored_from";
// Why another business's entries are refused once this business has records.
inline constexpr const char* kOwnRecordsReason =
    "belongs to another business, and this business already holds records of its own";

struct EntryVerdict {
    enum class Kind { Accept, Skip, Refuse } kind = Kind::Accept;
    std::string id;
    std::string reason;  // why refused
};
// The rules an entry must pass on its own (without the stored document),
// its content included (contentRefusal).
EntryVerdict checkEntry(const std::string& key, const Json& entry, const std::string& businessId);
// Why the books cannot carry the record (read back from its entry) that a
// posting would have refused, or "" when they can: a sale's money from its
// lines, whole quantities, finite figures in range, as the postings and the
// forms judge them. History may outlive the products and units a sale
// names, so a record is judged on its own figures.
std::string contentRefusal(const std::string& key, const Json& record);

struct CollectionCount {
    std::string key;
    std::int64_t accepted = 0;   // written, or already here as the file has it
    std::int64_t refused = 0;
    std::int64_t skipped = 0;
    std::int64_t kept = 0;       // stored documents that stay as they are
    std::int64_t unchanged = 0;  // of accepted: already here as the file has it
    std::int64_t written() const { return accepted - unchanged; }
};
struct Refusal {
    std::string key;
    std::string id;
    std::string reason;
    std::string name;  // what the office calls the record ("Shop One", "INV-0002"); "" when it has none
};
// What the office calls a record: its name, number or party, or "".
std::string recordName(const Json& entry);
// What a check learned of its file that the restore would otherwise read
// the file again for (the records others rest on that are refused).
struct CheckedFile;
struct RestorePlan {
    std::string backupDate;                  // as the file holds it; "Unknown" when it has none
    std::string fileBusinessId;              // the business the file's documents belong to
    std::string fileBusinessName;            // as its users name it; "" when none does
    bool takeOver = false;                   // the file's business comes into this one
    bool ownRecords = false;                 // another business's file, and this one has records of its own
    std::int64_t ownersKept = 0;             // owners not written: the signed-in one stays as he is
    std::int64_t kept = 0;                   // stored documents that stay as this business holds them
    std::int64_t keptNewer = 0;              // of kept: changed since the backup was made
    std::vector<CollectionCount> counts;     // every backed-up collection, in order
    std::vector<Refusal> refusals;           // the first kMaxListed
    std::vector<Refusal> keptList;           // the first kMaxListed kept (reason: why)
    std::int64_t accepted() const;
    std::int64_t refused() const;
    std::int64_t written() const;            // documents the restore would write
    static constexpr std::size_t kMaxListed = 200;
    // Handed to restoreBackup; trusted only while the file is as the check read it.
    std::shared_ptr<const CheckedFile> checked;
};
// What the confirmation says of a file that would change nothing: every
// record it holds is stored as it has it, none kept otherwise or refused.
inline constexpr const char* kEveryRecordHere = "✔ Every record of this file is already here: nothing to restore.";
bool everyRecordHere(const RestorePlan& plan);
// Reads and checks the whole file; writes nothing. Raises FormatError for a
// file that is not a backup.
RestorePlan checkBackup(DocumentDatabase& db, const RestoreTarget& target, const QString& path,
                        const Progress& progress = {});

struct RestoreResult {
    std::int64_t restored = 0;   // written or already equal
    std::int64_t unchanged = 0;  // of restored: equal to the stored document
    std::int64_t errors = 0;     // refused entries and failed writes
    std::int64_t ownersKept = 0; // owners not written
    std::int64_t kept = 0;       // stored documents left as this business holds them
    std::int64_t keptNewer = 0;  // of kept: changed since the backup was made
    bool takeOver = false;
    bool linesWritten = false;   // every sale's and bill's product lines went with it (books that held none of their own)
    std::string firstError;      // why the first refused entry was refused
    std::string firstKept;       // the first kept document, named
    // Salesmen whose sales or van moves the file brought: their vans'
    // running figures are to be worked out again from the history.
    std::set<std::string> vanSalesmen;
};
// Writes the accepted entries. When the business takes the file's business
// over (mayTakeOver), every document gets the current business and only
// documents it does not hold yet are written. Otherwise only the current
// business's documents are written, merged into the stored ones, except
// what the books' figures stand on: a stored posted record (sale, receipt,
// batch, trip, paid salary, day and month figures ...) stays as it is, and
// stock, balances and an adjustment's decision keep their stored values; a
// counter never goes back. The signed-in owner's own user is never written,
// nor a file's owner without a stored user; stored users keep their role,
// permissions, staff code and active flags. A stored document changed after
// the backup was made (its `updatedAt` later than the file's date) is never
// replaced: the newer work stays. A document that replaces a different
// stored one gets `updatedAt` = now where it has that key. In a take-over,
// what the file's owner made is credited to the signed-in owner, who takes
// his place. Given the check of this file (`checked`), the restore reads the
// file once, unless it has changed since or the business it judges the
// entries as has.
RestoreResult restoreBackup(DocumentDatabase& db, const RestoreTarget& target, const QString& path,
                            const DateTime& now, const Progress& progress = {},
                            const RestorePlan* checked = nullptr);
// A restore's audit entries go through this posting, the one path by which
// entries of no change of the commit's own are written: the shared server
// refuses them in a direct write. At most this many entries a posting.
inline constexpr const char* kRestoreAuditPosting = "restoreAuditEntries";
inline constexpr std::size_t kAuditEntriesAtOnce = 500;
// What the activity log calls the restore's own entry.
inline constexpr const char* kRestoredModule = "backup";
inline constexpr const char* kRestoredAction = "restored";
// The posting: input {"backupDate": the file's date, "entries": [entry with
// its "__docId__", ...]}. Each entry of `who`'s business with nothing stored
// under its id is written as it stands; one stored already stays ("kept",
// or "unchanged" when equal); another business's is "refused". When any is
// written, one entry of the restore's own says so, by `who`, naming the
// file's date. Answers {"outcomes": [...]}, one per entry in order.
Json restoreAuditEntriesHere(DocumentDatabase& db, const UserModel& who, const Json& input);

// The final line: "Restore complete! ...", "Restored with errors: ...",
// "Nothing to restore: ..." (nothing to change) or "Nothing was restored:
// ...", with the counts restored, already here, kept and refused, ending
// with the backup's date as shown.
std::string restoreSummary(const RestoreResult& result, const std::string& backupDate);
// The file's backup date in the program's date form ("16/12/2026 04:34"); a
// text that is no date ("Unknown") as it is.
std::string dateShown(const std::string& backupDate);

// The stored user's keys a restore never changes.
const std::vector<std::string>& protectedUserKeys();
// Firestore merge: maps merge deeply, anything else replaces.
Json mergeInto(const Json& stored, const Json& update);
// Equal values of equal kinds (2 and 2.0 differ).
bool sameValue(const Json& a, const Json& b);

}  // namespace backup
}  // namespace tallyvo
