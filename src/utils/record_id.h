#pragma once
// Identifiers of records made on this device (sales, orders, returns,
// receipts, customers): the creation time in milliseconds, "-", then eight
// random hex digits, so two devices saving in the same millisecond cannot
// overwrite each other's document.

#include <string>

namespace tallyvo {

// "1723456789012-9f3a0c7e", the time taken from clock::now().
std::string makeRecordId();

}  // namespace tallyvo
