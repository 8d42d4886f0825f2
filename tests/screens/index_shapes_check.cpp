// Every read the screens' tests make through the services finds its index
// in the program's list (support/index_shape_check.h).

#include "support/index_shape_check.h"

namespace tallyvo::testing {
namespace {

[[maybe_unused]] ::testing::Environment* const kEveryRead =
    ::testing::AddGlobalTestEnvironment(new EveryReadHasItsIndex);

}  // namespace
}  // namespace tallyvo::testing
