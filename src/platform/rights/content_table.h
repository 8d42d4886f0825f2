#pragma once
// The content-rule table, beside the rights table: for every collection a
// role may write directly and every posting a role may ask for, what its
// numbers may hold. The posting code (FirestoreService::_post and the
// server's PostingRunner) and the server's direct-write rules
// (server/content_rules) read it alike; a collection or posting with no row
// here is refused, so a new one cannot slip through unjudged.
//
// Every number is judged by the figure of its key (or of the nearest
// enclosing key the row names; else the row's `otherwise`): finite, within
// a bound far above any real firm, whole where it counts base units. With
// every figure bounded so, sums and products of them stay far inside a
// double's exact range and an int64, so nothing downstream can wrap.
//
// Plain C++ over models/record_json.h.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "models/record_json.h"

namespace tallyvo::rights {

inline constexpr double kMostMoney = 1e12;  // rupees
inline constexpr double kMostUnits = 1e9;   // base units, selling units, kg
// Lines of one posting (a bill's items, a sale's lines, a trip's expenses):
// each holds locks to its end, so a larger one is refused before it runs.
inline constexpr std::size_t kMostLines = 500;

enum class Figure {
    Amount,          // money 0..kMostMoney
    SignedAmount,    // a balance, shortage or profit: -kMostMoney..kMostMoney
    Quantity,        // whole base units 0..kMostUnits
    SignedQuantity,  // a stock figure an oversell before the checks left below 0
    Measure,         // a count in a selling unit, a factor, kilograms: 0..kMostUnits
    Whole,           // a year, month, day count or counter: whole, 0..kMostMoney
    Coordinate,      // degrees: -180..180
    Stamp,           // seconds or nanoseconds of a stored time: whole, >= 0
};

struct FieldFigure {
    std::string_view field;
    Figure figure;
};

struct ContentRule {
    // A collection as the rights table names it, or a posting's name.
    std::string_view name;
    std::vector<FieldFigure> figures;
    Figure otherwise = Figure::Amount;
    // A record (or posting input) as the program writes it, every numeric
    // field present: what the generated tests vary.
    Json (*sample)() = nullptr;
    // A posting's fields whose sign its own checks word for the user ("Price
    // of Rice must be greater than 0"); every other number is judged whole.
    std::vector<std::string_view> signWorded = {};
};

const std::vector<ContentRule>& collectionContentRules();
const std::vector<ContentRule>& postingContentRules();

// The row of a collection path ("businesses/b1/settings" gives
// "businesses/settings") or a posting; nullptr for one with no row.
const ContentRule* findCollectionContentRule(std::string_view collectionPath);
const ContentRule* findPostingContentRule(std::string_view posting);

// The figure of a number under `key` (enclosing keys outermost first).
Figure figureOf(const ContentRule& rule, const std::vector<std::string_view>& keys);

// How much of a figure is judged: all of it, or all but its sign (a field
// whose sign the posting's own checks word).
enum class Judge { All, AllButSign };

// Why the number cannot stand as that figure ("quantity must be a whole
// number"), or "" when it can.
std::string figureRefusal(Figure figure, const Json& number, std::string_view field, Judge judge = Judge::All);

// The first number of the document (at any depth) its figure refuses, as
// "<field> must ...", or "". With `changedFrom`, top-level fields equal to
// theirs there are not judged: a record stored before the rules can still be
// edited.
std::string numbersRefusal(const ContentRule& rule, const Json& doc, const Json* changedFrom = nullptr,
                           Judge judge = Judge::All);

// The refusal of a posting's input: no row, more than kMostLines lines in
// one of its lists, or a number out of its figure (its sign left to the
// posting's own checks).
std::string postingInputRefusal(std::string_view posting, const Json& input);

}  // namespace tallyvo::rights
