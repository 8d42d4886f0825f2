#pragma once
// Base units on a document line that sells or orders in a larger unit.

namespace tallyvo {

// The stored base quantity, or quantity x factor for a line that has none
// (old documents; a NaN fails the comparison and is derived too).
inline double lineBaseQuantity(double storedBaseQuantity, double quantity, double conversionFactor) {
    return storedBaseQuantity > 0 ? storedBaseQuantity : quantity * conversionFactor;
}

}  // namespace tallyvo
