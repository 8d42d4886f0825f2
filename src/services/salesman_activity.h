#pragma once
// A salesman's orders, sales and van moves of one calendar day, gathered
// from the current business, oldest first.

#include <string>
#include <vector>

#include "services/firestore_service.h"

namespace tallyvo {

// Adds the day's activities to `into` as they are read; a failed read
// raises, leaving in `into` what was gathered before it.
void gatherSalesmanActivity(const FirestoreService& fs, const std::string& salesmanId, const DateTime& day,
                            std::vector<SalesmanActivityEntry>& into);

// The whole day, or the read's error: a screen never shows part of a day as
// the whole of it (FirestoreService::getSalesmanActivity keeps what it got).
inline std::vector<SalesmanActivityEntry> salesmanActivityOrThrow(const FirestoreService& fs,
                                                                  const std::string& salesmanId,
                                                                  const DateTime& day) {
    std::vector<SalesmanActivityEntry> entries;
    gatherSalesmanActivity(fs, salesmanId, day, entries);
    return entries;
}

}  // namespace tallyvo
