// Encoding (CBOR), decoding (the server's bounded frame reader) and sort-key
// building of documents nested 10, 100 and the limit's levels deep, each at
// one and ten times the size. Each level of a chain holds a number, a text
// and the next level; a document holds one or ten chains. Prints the time of
// each ten-times document over its one-time one, from the same run: work
// linear in the document's size keeps it near 10 (the target: at most 12),
// whether the size grows in depth or in width.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/database/document_db.h"
#include "platform/database/remote_protocol.h"
#include "support/ratio_reporter.h"

namespace {

using tallyvo::Json;
namespace docdb = tallyvo::docdb;
namespace remote = tallyvo::remote;

// `chains` fields, each `depth` - 1 lists deep: a document `depth` levels deep.
Json document(int depth, int chains) {
    Json doc = Json::object();
    for (int c = 0; c < chains; ++c) {
        Json v = Json::array({c, "end"});
        for (int level = 2; level < depth; ++level) v = Json::array({level, "level text", std::move(v)});
        doc["chain" + std::to_string(c)] = std::move(v);
    }
    return doc;
}

struct Shape {
    std::string name;
    int depth;
    int chains;
};

// The pairs compared: ten times the size by depth, and by width at each depth.
const std::vector<std::pair<Shape, Shape>> kPairs = {
    {{"d10_w1", 10, 1}, {"d100_w1", 100, 1}},
    {{"d10_w1", 10, 1}, {"d10_w10", 10, 10}},
    {{"d100_w1", 100, 1}, {"d100_w10", 100, 10}},
    {{"dmax_w1", docdb::kMaxDocumentDepth, 1}, {"dmax_w10", docdb::kMaxDocumentDepth, 10}},
};

void encode(benchmark::State& state, const Json& doc) {
    for (auto _ : state) benchmark::DoNotOptimize(remote::encodeFrame(doc));
}

void decode(benchmark::State& state, const Json& doc) {
    const std::string frame = remote::encodeFrame(doc);
    for (auto _ : state) benchmark::DoNotOptimize(remote::decodeFrame(frame));
}

// As a commit stores them: the key of every top-level field.
void sortKeys(benchmark::State& state, const Json& doc) {
    for (auto _ : state)
        for (const auto& field : doc) benchmark::DoNotOptimize(docdb::sortKey(field));
}

}  // namespace

int main(int argc, char** argv) {
    using Work = void (*)(benchmark::State&, const Json&);
    const std::vector<std::pair<std::string, Work>> works = {
        {"Encode", encode}, {"Decode", decode}, {"SortKey", sortKeys}};
    std::vector<Shape> shapes;
    for (const auto& [small, large] : kPairs)
        for (const Shape& s : {small, large}) {
            bool seen = false;
            for (const auto& known : shapes) seen = seen || known.name == s.name;
            if (!seen) shapes.push_back(s);
        }
    std::vector<tallyvo::bench::RatioReporter::Pair> pairs;
    for (const auto& [work, run] : works) {
        for (const Shape& s : shapes)
            benchmark::RegisterBenchmark((work + "_" + s.name).c_str(),
                                         [run, doc = document(s.depth, s.chains)](benchmark::State& st) { run(st, doc); });
        for (const auto& [small, large] : kPairs)
            pairs.push_back({work + " " + large.name, work + "_" + large.name, work + "_" + small.name});
    }
    tallyvo::bench::RatioReporter reporter("Ten times the size over one time", 12.0, std::move(pairs));
    return tallyvo::bench::runBenchmarks(argc, argv, reporter);
}
