#pragma once
// The office sales list's figures of its whole range, kept sale by sale, so
// that a live change moves them by what changed instead of reading the
// range again. Plain C++, tested without widgets.

#include <compare>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/date_time.h"
#include "models/sales_model.h"
#include "screens/sales/sales_list_rules.h"

namespace tallyvo::sales_list {

class RangeSums {
public:
    // Counts a sale of the range (again, as it is now, if counted already).
    void put(const SalesModel& sale, const ProductMap& products);
    void remove(const std::string& id);

    // A live delivery of the newest `window` sales of the range, in the
    // list's order. Its sales are counted as they are now; those counted
    // before that it no longer holds are dropped when it holds the whole
    // range, and otherwise returned: they may have been deleted, changed
    // out of the filters or moved further back, so the caller reads each
    // (as the list would) and hands it to settle().
    std::vector<std::string> follow(const std::vector<SalesModel>& newest, std::size_t window,
                                    const ProductMap& products);
    // What a sale returned by follow() is now: the listed sale, or none. A
    // reading older than what a later delivery brought is ignored.
    void settle(const std::string& id, const std::optional<SalesModel>& listed, const ProductMap& products);

    // The figures summed in the list's order, as summarize() over the
    // whole range would.
    Summary summary() const;
    std::size_t size() const { return byOrder_.size(); }

private:
    // The list's order: the newest sale date first, then the largest id.
    struct Place {
        DateTime date;
        std::string id;
        bool operator<(const Place& o) const {
            if (auto c = o.date <=> date; c != 0) return c < 0;
            return o.id < id;
        }
    };
    struct Share {
        double total = 0;
        double cash = 0;
        double credit = 0;
        double profit = 0;
        DateTime updatedAt;
    };
    std::map<Place, Share> byOrder_;
    std::unordered_map<std::string, Place> places_;
    // The ids of the latest delivery: a sale it holds is not settled away.
    std::set<std::string> delivered_;
};

}  // namespace tallyvo::sales_list
