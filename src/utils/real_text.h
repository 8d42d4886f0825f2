#pragma once
// The text form of a real number used in audit details and log lines:
// the shortest digits that read back to the same double, with ".0" on
// integral values ("1500.0", "2.75", "1e+21", "1e-7", "NaN", "-Infinity").

#include <string>

namespace tallyvo {

std::string realText(double value);

}  // namespace tallyvo
