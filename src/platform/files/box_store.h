#pragma once
// Embedded key-value store of named boxes. Each box is one append-only data
// file of checksummed frames, held in memory in full while open, plus a
// compaction file used while rewriting it and a lock file that keeps a second
// process out. Opening checks every frame but keeps a value as its stored
// bytes until it is first read, then keeps the decoded value.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/record_json.h"

namespace tallyvo {

class BoxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// An operation named a box that is not open.
class BoxNotFoundError : public BoxError {
public:
    using BoxError::BoxError;
};
// Another process holds the box's lock.
class BoxLockedError : public BoxError {
public:
    using BoxError::BoxError;
};

inline constexpr std::string_view kBoxDataExtension = ".tvbox";
inline constexpr std::string_view kBoxCompactionExtension = ".tvboxc";
inline constexpr std::string_view kBoxLockExtension = ".lock";

// CRC-32 (ISO-HDLC, as zlib computes it).
std::uint32_t boxCrc32(const void* data, std::size_t size);

// A key as stored: text (the only kind written) or a 32-bit integer (read only).
// Integer keys order before text keys; text keys order by UTF-16 code unit.
struct BoxKey {
    bool isInt = false;
    std::uint32_t intKey = 0;
    std::string text;

    static BoxKey ofText(std::string t) { return BoxKey{false, 0, std::move(t)}; }
    static BoxKey ofInt(std::uint32_t k) { return BoxKey{true, k, {}}; }
    friend bool operator==(const BoxKey&, const BoxKey&) = default;
};
struct BoxKeyLess {
    bool operator()(const BoxKey& a, const BoxKey& b) const;
};
// Orders UTF-8 texts as their UTF-16 code units would order.
bool utf16Less(std::string_view a, std::string_view b);
bool isValidUtf8(std::string_view text);

// Frame and value codec, exposed for the store's own tests.
namespace boxcodec {
// Map keys whose list values are declared lists of texts: such a list gets the
// text-list tag also when it is empty.
using TextListKeys = std::set<std::string, std::less<>>;

// Appends the tagged value; throws BoxError naming the kind that cannot be stored.
void encodeValue(std::string& out, const Json& value, const TextListKeys* textLists = nullptr);
// Appends one whole frame; a null value makes a deletion frame.
void encodeFrame(std::string& out, const std::string& key, const Json* value,
                 const TextListKeys* textLists = nullptr);
// Reads one tagged value from [pos, end); throws BoxError on a bad tag, bad
// UTF-8 or a value running past `end`. A whole number outside 64 bits reads
// back as the nearest 64-bit value.
Json decodeValue(const std::uint8_t*& pos, const std::uint8_t* end);
}  // namespace boxcodec

enum class BoxFlush { No, Yes };

class Box {
public:
    ~Box();
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    const std::string& name() const { return name_; }

    std::optional<Json> get(std::string_view key) const;
    bool contains(std::string_view key) const;
    std::size_t size() const;
    // Every value, in key order.
    std::vector<Json> values() const;
    std::vector<BoxKey> keys() const;
    // Every entry, in key order. Values are shared and never change once
    // stored, so a reader may use them after the box moved on.
    std::vector<std::pair<BoxKey, std::shared_ptr<const Json>>> items() const;
    // Values not decoded yet (for tests and measurements).
    std::size_t undecodedCount() const;
    // Superseded frames in the data file since it was last compacted.
    std::size_t staleFrames() const;

    // Stores `value` under `key`, applied in memory and appended to the data
    // file. With BoxFlush::Yes the frame is on disk when this returns. On a
    // failed write the box and its file are as they were before. A whole
    // number beyond ±2^53 is refused (it would not read back the same).
    void put(const std::string& key, const Json& value, BoxFlush flush = BoxFlush::Yes);
    // Removes the key (a deletion frame); nothing happens when it is absent.
    // On a failed write the box and its file are as they were before.
    void remove(const std::string& key, BoxFlush flush = BoxFlush::Yes);
    // Forces earlier unflushed appends to disk.
    void flush();
    // Declares keys whose list values are lists of texts (for the empty list).
    void setTextListKeys(boxcodec::TextListKeys keys);

    // Rewrites the data file with only the live frames.
    void compact();

private:
    friend class BoxStore;
    struct Entry {
        // Null until the value is first read; `raw` then points at its
        // stored bytes inside raw_.
        std::shared_ptr<const Json> value;
        const std::uint8_t* raw = nullptr;
        std::uint32_t rawSize = 0;
        std::uint32_t length = 0;
        std::uint64_t offset = 0;
    };
    using Item = std::pair<BoxKey, std::shared_ptr<const Json>>;
    // A value read while still in stored form: items[slot] gets it decoded.
    struct Undecoded {
        std::size_t slot;
        const std::uint8_t* raw;
        std::uint32_t rawSize;
    };

    Box(std::string name, std::string folder);
    void open();
    void closeFiles();
    void compactLocked();
    void maybeCompactLocked();
    // Appends one frame at the end of the file; on a failed write cuts the
    // file back and raises BoxError, the box's memory left to the caller.
    void appendFrameLocked(const std::string& frame, BoxFlush flush);
    void recoverLocked(const std::uint8_t* bytes, std::size_t size, std::uint64_t badOffset);
    std::map<BoxKey, Entry, BoxKeyLess>::const_iterator findText(std::string_view key) const;
    // Decodes the pending values with the lock released, so that writers
    // are not held up, then keeps each in its entry unless the entry changed
    // meanwhile.
    void decodeInto(std::vector<Item>& items, const std::vector<Undecoded>& pending,
                    std::unique_lock<std::mutex>& lock) const;
    void releaseRawIfDoneLocked() const;

    std::string name_;
    std::string dataPath_;
    std::string compactionPath_;
    std::string lockPath_;
    std::string folder_;

    mutable std::mutex mutex_;
    // Decoding on first read fills in entries from const readers.
    mutable std::map<BoxKey, Entry, BoxKeyLess> entries_;
    // The data file's bytes as read at opening, kept while an entry still
    // points into them.
    mutable std::shared_ptr<const std::uint8_t[]> raw_;
    mutable std::size_t undecoded_ = 0;
    boxcodec::TextListKeys textLists_;
    std::size_t stale_ = 0;
    std::uint64_t writeOffset_ = 0;
    int dataFd_ = -1;
    int lockFd_ = -1;
    bool compacting_ = false;
};

// The boxes of one folder. Boxes stay open until the store is destroyed.
class BoxStore {
public:
    // An empty folder means the user's documents folder.
    explicit BoxStore(std::string folder = {});
    ~BoxStore();
    BoxStore(const BoxStore&) = delete;
    BoxStore& operator=(const BoxStore&) = delete;

    static std::string documentsFolder();
    const std::string& folder() const { return folder_; }

    // Opens the box (or returns it when already open). Throws BoxError,
    // BoxLockedError when another process holds it.
    Box& open(std::string_view name);
    // The open box; throws BoxNotFoundError when it is not open.
    Box& box(std::string_view name);
    bool isOpen(std::string_view name) const;

    std::string dataPath(std::string_view name) const;
    std::string compactionPath(std::string_view name) const;
    std::string lockPath(std::string_view name) const;

private:
    std::string folder_;
    mutable std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Box>, std::less<>> boxes_;
};

}  // namespace tallyvo
