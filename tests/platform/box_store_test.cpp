/*
 * Exercises the box store through real files in a temporary directory. Expected files are built
 * byte by byte by a small builder, so the encoder and the decoder are each checked against fixed
 * bytes rather than against one another. Many tests first write or damage a file, then open it
 * through a fresh BoxStore and compare records, stale frame counts and the bytes left on disk. A
 * store has to be destroyed before another one opens the same box, because an open box holds a
 * lock; inner blocks and loop bodies in the tests exist to end that lifetime. Cases that need a
 * second process or a process-wide limit run in a forked child and report through its exit code.
 */
#include "platform/files/box_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

namespace tallyvo {
namespace {

namespace fs = std::filesystem;

// ---- bytes assembled from the format table, independently of the store ----
struct Bytes {
    // Raw bytes built so far. The appending calls return the builder itself so they can be
    // chained, and the string may hold zero bytes, so its size counts and not a terminator.
    std::string b;
    // Keeps just the low eight bits of v; it serves for tags, key kinds, booleans and one-byte
    // lengths alike.
    Bytes& u8(unsigned v) {
        b.push_back(static_cast<char>(v));
        return *this;
    }
    // Low byte first whatever the host's byte order: 9 becomes 09 00 00 00.
    Bytes& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        return *this;
    }
    // Copies the bit pattern and writes it low byte first. 2.0 has the bits 0x4000000000000000, so
    // it becomes seven zero bytes and then 0x40.
    Bytes& f64(double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
        return *this;
    }
    Bytes& raw(const std::string& s) {
        b += s;
        return *this;
    }
    // A tagged text: tag 4, the length in bytes (not characters), then the bytes. "id" gives 04 02
    // 00 00 00 69 64. Map keys are written the same way.
    Bytes& text(const std::string& s) { return u8(4).u32(static_cast<std::uint32_t>(s.size())).raw(s); }
};

// Wraps key and value bytes into a frame: length, key, value, zlib CRC-32.
std::string frame(const std::string& keyBytes, const std::string& valueBytes) {
    Bytes f;
    // The length counts the whole frame, its own 4 bytes and the 4 of the checksum included. A
    // two-letter text key (4 bytes) with a null value (1 byte) gives 4 + 4 + 1 + 4 = 13. With
    // empty value bytes the frame is a tombstone, which deletes its key.
    f.u32(static_cast<std::uint32_t>(4 + keyBytes.size() + valueBytes.size() + 4)).raw(keyBytes).raw(valueBytes);
    // The checksum covers the length field, the key and the value, so it must be taken before its
    // own bytes are appended.
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(f.b.data()), static_cast<uInt>(f.b.size())));
    f.u32(crc);
    return f.b;
}
// Key kind 1, a one-byte length, then the text. The single length byte limits a key to 255 bytes.
std::string textKey(const std::string& k) {
    return Bytes().u8(1).u8(static_cast<unsigned>(k.size())).raw(k).b;
}

// Binary mode keeps the bytes as they are. A file that can't be opened yields an empty string, not
// an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// Replaces the whole file. The stream is flushed and closed on return, so a store opened next sees
// every byte.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class BoxStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/tallyvo-box-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& file) const { return dir + "/" + file; }
    std::string dataFile(const std::string& box) const { return path(box + std::string(kBoxDataExtension)); }

    // The quantity is a whole number and the amount a real, so both number tags occur in each
    // record. Numbers take eight bytes whatever their value, so records whose ids are equally long
    // have frames of equal size.
    static Json record(int i) {
        return Json{{"id", "r" + std::to_string(i)}, {"qty", i}, {"amount", i * 1.5}};
    }
    void fill(const std::string& box, int count) {
        // The store ends with this function, which gives the lock back and lets the caller damage
        // or reopen the file. Each key is written once, so the file holds no stale frames.
        BoxStore store(dir);
        Box& b = store.open(box);
        for (int i = 0; i < count; ++i) b.put("r" + std::to_string(i), record(i), BoxFlush::No);
    }

    std::string dir;
};

// Compares a written file with hand-built frames. Map entries are expected in insertion order, and
// the box opened as "Golden" is stored under its lower-case name.
TEST_F(BoxStoreTest, WrittenBoxMatchesTheFormatByteForByte) {
    Json value = Json::object();
    value["id"] = "s1";
    value["note"] = nullptr;
    value["qty"] = 12;
    value["price"] = 2.0;
    value["isSynced"] = false;
    value["ids"] = Json::array({"a", "bc"});
    value["empty"] = Json::array();
    value["lines"] = Json::array({Json{{"n", -3}}, nullptr});
    value["meta"] = Json{{"k", "é"}};

    BoxStore store(dir + "/");  // one trailing separator is dropped
    Box& box = store.open("Golden");
    box.setTextListKeys({"empty"});
    box.put("s1", value);
    // The same key again appends a second frame and leaves the first in place, hence two frames in
    // the expected file and one stale frame.
    box.put("s1", Json{{"v", true}});

    Bytes v;
    v.u8(11).u32(9);
    v.text("id").text("s1");
    v.text("note").u8(0);
    // Whole numbers and reals both occupy eight bytes as doubles; just the tag, 1 or 2, keeps 12
    // and 12.0 apart.
    v.text("qty").u8(1).f64(12.0);
    v.text("price").u8(2).f64(2.0);
    v.text("isSynced").u8(3).u8(0);
    // Elements of a text list carry a length but no tag of their own, unlike the elements of the
    // mixed list (tag 10) below.
    v.text("ids").u8(9).u32(2).u32(1).raw("a").u32(2).raw("bc");
    v.text("empty").u8(9).u32(0);  // a declared list of texts keeps its tag when empty
    v.text("lines").u8(10).u32(2).u8(11).u32(1).text("n").u8(1).f64(-3.0).u8(0);
    v.text("meta").u8(11).u32(1).text("k").text("\xc3\xa9");
    const std::string second = Bytes().u8(11).u32(1).text("v").u8(3).u8(1).b;
    const std::string expected = frame(textKey("s1"), v.b) + frame(textKey("s1"), second);

    EXPECT_EQ(store.dataPath("golden"), dataFile("golden"));
    EXPECT_EQ(readFile(dataFile("golden")), expected);
    EXPECT_TRUE(fs::exists(path("golden.lock")));
    EXPECT_EQ(fs::file_size(path("golden.lock")), 0u);
    EXPECT_EQ(box.staleFrames(), 1u);
}

// Covers forms that the writing test doesn't produce: integer keys, byte strings, typed number and
// boolean lists, and a tombstone. Six keys are written and one is deleted again, which leaves
// five.
TEST_F(BoxStoreTest, HandAssembledFileReadsBack) {
    const std::string bytes =
        frame(textKey("b"), Bytes().u8(11).u32(3)
                                .text("w").u8(1).f64(7.9)  // whole numbers read back truncated
                                .u8(1).f64(5).text("int key")
                                .text("bytes").u8(5).u32(2).u8(1).u8(255)
                                .b) +
        frame(Bytes().u8(0).u32(42).b, Bytes().u8(6).u32(2).f64(1).f64(-2.5).b) +
        frame(textKey("c"), Bytes().u8(7).u32(1).f64(0.5).b) +
        frame(textKey("d"), Bytes().u8(8).u32(2).u8(0).u8(9).b) +
        frame(textKey("gone"), Bytes().u8(3).u8(1).b) + frame(textKey("gone"), "") +
        frame(textKey("a"), Bytes().u8(10).u32(1).u8(10).u32(1).text("x").b);
    writeFile(dataFile("hand"), bytes);

    BoxStore store(dir);
    Box& box = store.open("hand");
    ASSERT_EQ(box.size(), 5u);
    const Json b = *box.get("b");
    // The type is checked on its own because reading a real 7.9 as an integer would also give 7.
    EXPECT_TRUE(b["w"].is_number_integer());
    EXPECT_EQ(b["w"].get<std::int64_t>(), 7);
    // A whole number used as a map key turns into its decimal text.
    EXPECT_EQ(b["5"], "int key");
    EXPECT_EQ(b["bytes"], Json::array({1, 255}));
    EXPECT_EQ(*box.get("c"), Json::array({0.5}));
    EXPECT_TRUE((*box.get("c"))[0].is_number_float());
    EXPECT_EQ(*box.get("d"), Json::array({false, true}));
    EXPECT_EQ(*box.get("a"), Json::array({Json::array({"x"})}));
    EXPECT_FALSE(box.contains("gone"));
    // The tombstone supersedes one value; integer keys order before texts.
    EXPECT_EQ(box.staleFrames(), 1u);
    const auto keys = box.keys();
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_TRUE(keys[0].isInt);
    EXPECT_EQ(keys[0].intKey, 42u);
    // Truncation goes toward zero, so -2.5 becomes -2 and not -3.
    EXPECT_EQ(box.values()[0], Json::array({1, -2}));
    EXPECT_EQ(keys[1].text, "a");
    EXPECT_EQ(keys[4].text, "d");
}

// U+1F600 is D83D DE00 in UTF-16 and sorts before FF61, while its first UTF-8 byte F0 is above EF.
// Comparing the stored bytes directly would therefore reverse the first two checks.
TEST(BoxKeyOrder, TextKeysOrderByUtf16CodeUnits) {
    // U+FF61 is one code unit above the surrogates that encode U+1F600.
    EXPECT_TRUE(utf16Less("\xF0\x9F\x98\x80", "\xEF\xBD\xA1"));
    EXPECT_FALSE(utf16Less("\xEF\xBD\xA1", "\xF0\x9F\x98\x80"));
    EXPECT_TRUE(utf16Less("A", "a"));
    EXPECT_TRUE(utf16Less("ab", "abc"));
    EXPECT_TRUE(utf16Less("\xC3\xA9", "\xEF\xBD\xA1"));
    // Equal texts must not count as less, as an ordered container needs a strict ordering.
    EXPECT_FALSE(utf16Less("abc", "abc"));
}

TEST_F(BoxStoreTest, ValuesComeBackInKeyOrderAfterReopening) {
    {
        BoxStore store(dir);
        Box& box = store.open("order");
        for (const char* k : {"s10", "s2", "S1", "s1"}) box.put(k, Json{{"id", k}});
    }
    BoxStore store(dir);
    const auto values = store.open("order").values();
    ASSERT_EQ(values.size(), 4u);
    // Capital S (0x53) precedes small s (0x73), and "s10" precedes "s2" because '1' is below '2';
    // digits are not compared as numbers. Keys keep their case, while box names do not.
    EXPECT_EQ(values[0]["id"], "S1");
    EXPECT_EQ(values[1]["id"], "s1");
    EXPECT_EQ(values[2]["id"], "s10");
    EXPECT_EQ(values[3]["id"], "s2");
}

TEST_F(BoxStoreTest, EmptyBoxIsCreatedAndOpensEmpty) {
    // Neither of the two directories exists yet; opening the box has to create both.
    BoxStore store(dir + "/new/deeper");
    Box& box = store.open("sales");
    EXPECT_EQ(box.size(), 0u);
    EXPECT_TRUE(fs::exists(dir + "/new/deeper/sales" + std::string(kBoxDataExtension)));
    EXPECT_EQ(&store.open("SALES"), &box);  // already open: the same box
    // box() hands out boxes that are already open and doesn't open one itself. A name that would
    // lead out of the directory is refused as well.
    EXPECT_THROW(store.box("receipts"), BoxNotFoundError);
    EXPECT_THROW(store.open("../escape"), BoxError);
}

TEST_F(BoxStoreTest, CutOffTailIsDroppedAndEarlierRecordsKept) {
    fill("tail", 3);
    const std::string whole = readFile(dataFile("tail"));
    // The complete frame would be 14 bytes. Cuts at 1 and 3 end inside the length field; 10 ends
    // just before the checksum, with length, key and value all present.
    for (std::size_t cut : {1u, 3u, 10u}) {
        const std::string partial = frame(textKey("r9"), Bytes().u8(3).u8(1).b).substr(0, cut);
        // Starts again from the three original records, which also removes the "r3" appended in
        // the round before.
        writeFile(dataFile("tail"), whole + partial);
        BoxStore store(dir);
        Box& box = store.open("tail");
        EXPECT_EQ(box.size(), 3u) << cut;
        EXPECT_EQ(*box.get("r2"), record(2));
        EXPECT_EQ(readFile(dataFile("tail")), whole) << cut;
        box.put("r3", record(3));  // appended where the whole frames end
    }
    BoxStore store(dir);
    EXPECT_EQ(*store.open("tail").get("r3"), record(3));
}

// Everything from the first damaged frame on is dropped, even the intact frames behind it, and the
// file is cut at that point. The full damaged file is kept beside it as a copy.
TEST_F(BoxStoreTest, BadChecksumMidFileKeepsEarlierRecordsAndACopy) {
    fill("mid", 5);
    const std::string original = readFile(dataFile("mid"));
    // Frames are the same size; damage one byte inside the third.
    const std::size_t frameSize = original.size() / 5;
    std::string damaged = original;
    // Offset 12 lies behind the 4 length bytes and 4 key bytes, so it falls in the value. The
    // length still reads correctly and the checksum has to reveal the damage.
    damaged[2 * frameSize + 12] ^= 0x40;
    writeFile(dataFile("mid"), damaged);

    BoxStore store(dir);
    Box& box = store.open("mid");
    EXPECT_EQ(box.size(), 2u);
    EXPECT_TRUE(box.contains("r1"));
    EXPECT_FALSE(box.contains("r2"));
    EXPECT_FALSE(box.contains("r4"));
    EXPECT_EQ(readFile(dataFile("mid")), original.substr(0, 2 * frameSize));

    int copies = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Finding the text at position 0 makes this a prefix test, since the ending of the copy's
        // name isn't fixed here.
        if (name.rfind("mid" + std::string(kBoxDataExtension) + ".corrupt-", 0) == 0) {
            ++copies;
            EXPECT_EQ(readFile(entry.path().string()), damaged);
        }
    }
    EXPECT_EQ(copies, 1);
}

// A compaction file without a data file is taken as the data; with a data file present, the data
// file wins.
TEST_F(BoxStoreTest, OnlyCompactionFilePresentIsRestored) {
    fill("restore", 2);
    const std::string compaction = path("restore" + std::string(kBoxCompactionExtension));
    fs::rename(dataFile("restore"), compaction);
    {
        BoxStore store(dir);
        EXPECT_EQ(store.open("restore").size(), 2u);
    }
    EXPECT_TRUE(fs::exists(dataFile("restore")));
    EXPECT_FALSE(fs::exists(compaction));

    // Beside a data file, a leftover compaction file is discarded.
    writeFile(compaction, "partial");
    BoxStore store(dir);
    EXPECT_EQ(store.open("restore").size(), 2u);
    EXPECT_FALSE(fs::exists(compaction));
}

// A matching checksum means the frame was written this way, so unlike a torn or damaged frame it
// is not cut off. The opening throws and leaves the file untouched.
TEST_F(BoxStoreTest, MalformedFrameWithGoodChecksumFailsTheOpening) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"key kind 2", frame(Bytes().u8(2).u8(1).raw("k").b, Bytes().u8(0).b), "key kind 2"},
        {"tag 13", frame(textKey("k"), Bytes().u8(13).b), "tag 13"},
        {"tag 16", frame(textKey("k"), Bytes().u8(16).f64(0).b), "tag 16"},
        {"bad UTF-8", frame(textKey("k"), Bytes().u8(4).u32(1).u8(0xff).b), "UTF-8"},
        {"value past frame", frame(textKey("k"), Bytes().u8(4).u32(50).raw("ab").b), "past"},
    };
    for (const auto& c : cases) {
        // A valid record comes first, so the failure arises after something has already been read
        // and the box must still not count as open.
        const std::string good = frame(textKey("ok"), Bytes().u8(0).b);
        writeFile(dataFile("bad"), good + c.bytes);
        BoxStore store(dir);
        try {
            store.open("bad");
            ADD_FAILURE() << c.what << " opened";
        } catch (const BoxError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(store.isOpen("bad"));
        // Nothing was cut, and the lock was given back.
        EXPECT_EQ(readFile(dataFile("bad")), good + c.bytes) << c.what;
    }
}

TEST_F(BoxStoreTest, OutOfRangeWholeNumbersSaturateAndTheBoxOpens) {
    // 2^63 is one more than INT64_MAX and is the nearest double to it. Converting such a double to
    // int64 is undefined in C++, so values out of range must be clamped before the conversion.
    const double two63 = 9223372036854775808.0;
    const double two64 = 18446744073709551616.0;
    const double inf = std::numeric_limits<double>::infinity();
    writeFile(dataFile("big"),
              frame(textKey("p"), Bytes().u8(11).u32(4)
                                      .text("max").u8(1).f64(two63)
                                      .text("min").u8(1).f64(-two64)
                                      .text("nan").u8(1).f64(std::numeric_limits<double>::quiet_NaN())
                                      .text("list").u8(6).u32(3).f64(inf).f64(-inf).f64(-12.7)
                                      .b) +
                  frame(textKey("q"), Bytes().u8(1).f64(42).b));
    writeFile(dataFile("after"), frame(textKey("r"), Bytes().u8(4).u32(2).raw("ok").b));

    BoxStore store(dir);
    Box& big = store.open("big");
    const Json p = *big.get("p");
    EXPECT_EQ(p["max"].get<std::int64_t>(), INT64_MAX);
    EXPECT_EQ(p["min"].get<std::int64_t>(), INT64_MIN);
    EXPECT_EQ(p["nan"].get<std::int64_t>(), 0);
    EXPECT_EQ(p["list"], Json::array({INT64_MAX, INT64_MIN, -12}));
    EXPECT_EQ(*big.get("q"), Json(42));  // the records after it are read too
    EXPECT_EQ(*store.open("after").get("r"), Json("ok"));
}

// A refused put has to fail before it touches anything: the old value, the stale count and the
// file size are compared at the end.
TEST_F(BoxStoreTest, ValuesThatCannotBeStoredLeaveTheBoxAlone) {
    BoxStore store(dir);
    Box& box = store.open("kinds");
    box.put("a", Json{{"x", 1}});
    const auto size = fs::file_size(dataFile("kinds"));
    try {
        box.put("a", Json{{"when", makeTimestamp(Timestamp{1, 0})}});
        ADD_FAILURE() << "timestamp stored";
    } catch (const BoxError& e) {
        EXPECT_NE(std::string(e.what()).find("timestamp"), std::string::npos);
    }
    // C0 80 is an overlong form of the zero character and not valid UTF-8. The next key is one
    // byte too long for its one-byte length.
    EXPECT_THROW(box.put("a", Json("\xC0\x80")), BoxError);
    EXPECT_THROW(box.put(std::string(256, 'k'), Json(1)), BoxError);
    // Whole numbers beyond 2^53 would read back as another figure.
    const std::int64_t exact = std::int64_t{1} << 53;
    for (const Json& n : {Json(exact + 1), Json(-exact - 1), Json(INT64_MAX), Json(UINT64_MAX),
                          Json{{"stock", Json::array({1, exact + 1})}}}) {
        try {
            box.put("a", n);
            ADD_FAILURE() << n.dump() << " stored";
        } catch (const BoxError& e) {
            EXPECT_NE(std::string(e.what()).find("exactly"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(*box.get("a"), (Json{{"x", 1}}));
    EXPECT_EQ(box.staleFrames(), 0u);
    EXPECT_EQ(fs::file_size(dataFile("kinds")), size);
}

// With 100 records the 61st stale frame triggers compaction, and with 1000 the 151st. These
// figures fit a rule that asks for more than 60 stale frames and also more than 15 percent of the
// live records.
TEST_F(BoxStoreTest, CompactionThresholds) {
    struct Case {
        int records;
        int lastWithoutCompaction;
    };
    for (const Case c : {Case{100, 60}, Case{1000, 150}}) {
        const std::string name = "compact" + std::to_string(c.records);
        fill(name, c.records);
        // Measured while each key has just one frame, so this is the size that a compacted file
        // must return to.
        const auto liveSize = fs::file_size(dataFile(name));
        BoxStore store(dir);
        Box& box = store.open(name);
        Json changed = record(0);
        for (int i = 1; i <= c.lastWithoutCompaction; ++i) {
            changed["qty"] = i;  // same size, so the live size stays put
            box.put("r0", changed, BoxFlush::No);
        }
        EXPECT_EQ(box.staleFrames(), static_cast<std::size_t>(c.lastWithoutCompaction));
        EXPECT_GT(fs::file_size(dataFile(name)), liveSize);
        changed["qty"] = -1;
        // The one write that crosses the threshold; compaction happens inside this put.
        box.put("r0", changed);
        EXPECT_EQ(box.staleFrames(), 0u) << c.records;
        EXPECT_EQ(fs::file_size(dataFile(name)), liveSize);
        EXPECT_FALSE(fs::exists(path(name + std::string(kBoxCompactionExtension))));

        box.put("r1", record(11));  // writes go on after the rewritten frames
        EXPECT_EQ(box.staleFrames(), 1u);
    }
    BoxStore store(dir);
    Box& box = store.open("compact100");
    EXPECT_EQ(box.size(), 100u);
    EXPECT_EQ((*box.get("r0"))["qty"], -1);
    EXPECT_EQ(*box.get("r1"), record(11));
    EXPECT_EQ(*box.get("r99"), record(99));
    EXPECT_EQ(box.staleFrames(), 1u);  // counted again while opening
}

TEST_F(BoxStoreTest, CompactionFailureKeepsTheWriteAndTheFile) {
    fill("shrunk", 100);
    BoxStore store(dir);
    Box& box = store.open("shrunk");
    // Leaves 60 stale frames, one short of compaction, so that the next put triggers it against
    // the cut file.
    for (int i = 0; i < 60; ++i) box.put("r5", record(5), BoxFlush::No);
    // Someone else cut the file: the live frames are gone from it.
    fs::resize_file(dataFile("shrunk"), 100);
    const std::string cut = readFile(dataFile("shrunk"));
    // The write itself succeeds and just the compaction after it fails, so put must not throw. The
    // count stays at 61 because nothing was rewritten.
    EXPECT_NO_THROW(box.put("r6", record(66)));
    EXPECT_EQ(*box.get("r6"), record(66));
    EXPECT_EQ(box.staleFrames(), 61u);
    EXPECT_FALSE(fs::exists(path("shrunk" + std::string(kBoxCompactionExtension))));
    EXPECT_EQ(readFile(dataFile("shrunk")).substr(0, 100), cut);

    // Cuts away what the last put wrote, so the whole file can be compared after the explicit
    // compact(), which does report its failure.
    fs::resize_file(dataFile("shrunk"), 100);
    try {
        box.compact();
        ADD_FAILURE() << "compacted a cut file";
    } catch (const BoxError& e) {
        EXPECT_STREQ(e.what(), "Could not compact box: Unexpected EOF.");
    }
    EXPECT_EQ(readFile(dataFile("shrunk")), cut);
    EXPECT_FALSE(fs::exists(path("shrunk" + std::string(kBoxCompactionExtension))));
}

// Each thread uses 40 keys of its own, so 4 * 40 = 160 remain. The other 440 of the 600 puts
// replace a value, enough to bring on compaction while the threads are still writing.
TEST_F(BoxStoreTest, WritesFromSeveralThreadsAllLand) {
    {
        BoxStore store(dir);
        Box& box = store.open("threads");
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&box, t] {
                for (int i = 0; i < 150; ++i) {
                    box.put("t" + std::to_string(t) + "-" + std::to_string(i % 40),
                            Json{{"t", t}, {"i", i}}, BoxFlush::No);
                    if (i % 50 == 0) box.flush();
                }
            });
        }
        for (auto& th : threads) th.join();
        EXPECT_EQ(box.size(), 160u);
    }
    BoxStore store(dir);
    Box& box = store.open("threads");
    ASSERT_EQ(box.size(), 160u);
    // Key 9 of a thread is written at i = 9, 49, 89 and 129, so the last write in that thread's
    // order must win.
    for (int t = 0; t < 4; ++t) EXPECT_EQ((*box.get("t" + std::to_string(t) + "-9"))["i"], 129) << t;
}

// Opening keeps values in stored form and decodes each at its first read. The undecoded count
// makes this visible: 100, then 99 after reading "r7", then 98 once "r0" is replaced by a value
// from memory.
TEST_F(BoxStoreTest, ValuesAreDecodedWhenFirstReadAndSurviveCompaction) {
    fill("lazy", 100);
    BoxStore store(dir);
    Box& box = store.open("lazy");
    EXPECT_EQ(box.undecodedCount(), 100u);
    EXPECT_EQ(*box.get("r7"), record(7));
    EXPECT_EQ(*box.get("r7"), record(7));  // kept once decoded
    EXPECT_EQ(box.undecodedCount(), 99u);

    // Rewriting one key past the threshold compacts the file under the
    // values still held in stored form.
    Json changed = record(0);
    // The 61 rewrites of one key leave 61 stale frames, the first count that compacts a box of
    // 100.
    for (int i = 0; i < 61; ++i) {
        changed["qty"] = 1000 + i;
        box.put("r0", changed, BoxFlush::No);
    }
    EXPECT_EQ(box.staleFrames(), 0u);
    EXPECT_EQ(box.undecodedCount(), 98u);

    // Reading all items decodes the rest. It has to give correct values although the file was
    // rewritten after they were loaded.
    const auto items = box.items();
    ASSERT_EQ(items.size(), 100u);
    for (const auto& [key, value] : items) {
        const int i = std::stoi(key.text.substr(1));
        EXPECT_EQ(*value, i == 0 ? changed : record(i)) << key.text;
    }
    EXPECT_EQ(box.undecodedCount(), 0u);
    EXPECT_EQ(box.values().size(), 100u);
}

// Values are decoded late, yet opening must walk each one completely, or a broken value would
// surface at some later read instead.
TEST_F(BoxStoreTest, MalformedValueNestedInARecordFailsTheOpening) {
    const std::string deep = [] {
        Bytes b;
        // Builds 600 lists, each holding the next as its sole element, around one null. The bytes
        // are well formed; the depth alone has to be refused.
        for (int i = 0; i < 600; ++i) b.u8(10).u32(1);
        return b.u8(0).b;
    }();
    struct Case {
        const char* what;
        std::string value;
        const char* message;
    };
    // Each value sits in a frame with a correct length and checksum, so the walk through the value
    // has to find the error. For example, a text announcing 9 bytes where 3 follow runs past the
    // frame.
    const Case cases[] = {
        {"tag in a list in a map", Bytes().u8(11).u32(1).text("lines").u8(10).u32(2).u8(0).u8(14).b, "tag 14"},
        {"map key not UTF-8", Bytes().u8(11).u32(1).u8(4).u32(1).u8(0xC3).u8(0).b, "UTF-8"},
        {"text list element not UTF-8", Bytes().u8(9).u32(2).u32(1).raw("a").u32(2).u8(0xED).u8(0xA0).b, "UTF-8"},
        {"text past the frame in a map", Bytes().u8(11).u32(1).text("k").u8(4).u32(9).raw("abc").b, "past"},
        {"real cut short", Bytes().u8(10).u32(1).u8(2).u32(0).b, "past"},
        {"more entries than bytes", Bytes().u8(11).u32(1000).text("k").u8(0).b, "past"},
        {"bytes after the value", Bytes().u8(3).u8(1).u8(0).b, "after its value"},
        {"nested too deeply", deep, "deeply"},
    };
    for (const auto& c : cases) {
        const std::string good = frame(textKey("ok"), Bytes().text("\xE0\xA4\x95\xC3\xA9").b);
        writeFile(dataFile("nested"), good + frame(textKey("k"), c.value));
        BoxStore store(dir);
        try {
            store.open("nested");
            ADD_FAILURE() << c.what << " opened";
        } catch (const BoxError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
        EXPECT_FALSE(store.isOpen("nested")) << c.what;
    }
    // The same good frame alone opens, its text read back whole.
    writeFile(dataFile("nested"), frame(textKey("ok"), Bytes().text("\xE0\xA4\x95\xC3\xA9").b));
    BoxStore store(dir);
    EXPECT_EQ(*store.open("nested").get("ok"), Json("\xE0\xA4\x95\xC3\xA9"));
}

TEST_F(BoxStoreTest, ReadersAndAWriterShareABoxOpenedUndecoded) {
    fill("shared", 2000);
    // Every third record is rewritten while the readers run.
    const auto rewritten = [](int i) {
        Json r = record(i + 1000);
        r["id"] = "r" + std::to_string(i);
        return r;
    };
    BoxStore store(dir);
    Box& box = store.open("shared");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                // The items must stay readable while the writer replaces the same keys. Either
                // version is right, as the order of reads and writes isn't fixed.
                for (const auto& [key, value] : box.items()) {
                    const int i = std::stoi(key.text.substr(1));
                    if (*value != record(i) && *value != rewritten(i)) ++wrong;
                }
                // Gives 0 to 2, 7 to 9 and 14 to 16 for the three readers, a mix of keys that are
                // rewritten and keys that are not.
                const int i = t * 7 + round;
                const Json one = *box.get("r" + std::to_string(i));
                if (one != record(i) && one != rewritten(i)) ++wrong;
            }
        });
    }
    threads.emplace_back([&] {
        // Performs 667 writes on 2000 records, about a third, which by the thresholds tested above
        // lets compaction run among the reads.
        for (int i = 0; i < 2000; i += 3) box.put("r" + std::to_string(i), rewritten(i), BoxFlush::No);
    });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(*box.get("r" + std::to_string(i)), i % 3 == 0 ? rewritten(i) : record(i)) << i;
    EXPECT_EQ(box.undecodedCount(), 0u);
}

// Runs `body` in a child process and returns its exit code.
template <class F>
int inChild(F body) {
    // The child leaves through _exit, which skips exit handlers and buffers inherited from the
    // test runner; returning normally would run the remaining tests twice.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Reported when the body throws, so it must differ from the codes the bodies return.
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code and gives -1, which no expected result equals.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(BoxStoreTest, SecondProcessCannotOpenALockedBox) {
    // Yields 0 when the box opened and 1 when it was locked; any other exception gives 99.
    auto tryOpen = [this] {
        return inChild([this] {
            BoxStore other(dir);
            try {
                other.open("sales");
                return 0;
            } catch (const BoxLockedError&) {
                return 1;
            }
        });
    };
    {
        BoxStore store(dir);
        store.open("sales").put("s1", Json{{"id", "s1"}});
        EXPECT_EQ(tryOpen(), 1);
        // The refused attempt must leave the holder's box usable.
        EXPECT_EQ(store.box("sales").size(), 1u);
    }
    EXPECT_EQ(tryOpen(), 0);
}

TEST_F(BoxStoreTest, FailedWriteRestoresMemoryAndFile) {
    fill("full", 1);
    const std::string before = readFile(dataFile("full"));
    // The size limit applies to a whole process and its hard value can't normally be raised again,
    // so it is set in a child. Codes 2 to 5 tell which step failed.
    const int code = inChild([this, &before] {
        BoxStore store(dir);
        Box& box = store.open("full");
        // A file size limit makes the append fail like a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        // The file is 68 bytes and the new frame over 280, so up to 20 bytes may land before the
        // write fails. That partial frame must be removed again.
        rlimit limit{static_cast<rlim_t>(before.size() + 20), static_cast<rlim_t>(before.size() + 20)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        Json big = record(0);
        big["pad"] = std::string(200, 'x');
        // One key exists and one doesn't: the first failure must bring back the old value, the
        // second must leave no entry behind.
        for (const char* key : {"r0", "new"}) {
            try {
                box.put(key, big);
                return 3;
            } catch (const BoxError&) {
            }
        }
        if (*box.get("r0") != record(0) || box.contains("new") || box.staleFrames() != 0) return 4;
        if (readFile(dataFile("full")) != before) return 5;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace tallyvo
