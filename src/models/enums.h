#pragma once
// The enumerations of the stored records, their stored names and fallbacks.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "models/record_json.h"

namespace tallyvo {

enum class UserRole { owner, accountant, storekeeper, salesman };
enum class PaymentStatus { paid, partial, credit };
enum class OrderStatus { pending, confirmed, fulfilled, cancelled };
enum class CommissionStatus { pending, paid, partial, forfeited };
enum class AdjustmentStatus { pending, approved, rejected };
enum class CountingTaskStatus { pending, inProgress, completed };
enum class TripStatus { active, completed };
enum class TruckTripStatus { active, completed };
enum class VanTransactionType { loading, return_ };
enum class StaffRole { driver, laborer, helper, other };
enum class SalaryStatus { due, paid };

// Names in declaration order, and the fallback of a read that matches none.
template <class E>
struct EnumTraits;

#define TALLYVO_ENUM_TRAITS(E, FALLBACK, ...)                                   \
    template <>                                                                  \
    struct EnumTraits<E> {                                                       \
        static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__}); \
        static constexpr E fallback = E::FALLBACK;                               \
    };

TALLYVO_ENUM_TRAITS(UserRole, salesman, "owner", "accountant", "storekeeper", "salesman")
TALLYVO_ENUM_TRAITS(PaymentStatus, credit, "paid", "partial", "credit")
TALLYVO_ENUM_TRAITS(OrderStatus, pending, "pending", "confirmed", "fulfilled", "cancelled")
TALLYVO_ENUM_TRAITS(CommissionStatus, pending, "pending", "paid", "partial", "forfeited")
TALLYVO_ENUM_TRAITS(AdjustmentStatus, pending, "pending", "approved", "rejected")
TALLYVO_ENUM_TRAITS(CountingTaskStatus, pending, "pending", "inProgress", "completed")
TALLYVO_ENUM_TRAITS(TripStatus, active, "active", "completed")
TALLYVO_ENUM_TRAITS(TruckTripStatus, active, "active", "completed")
TALLYVO_ENUM_TRAITS(VanTransactionType, loading, "loading", "return_")
TALLYVO_ENUM_TRAITS(StaffRole, other, "driver", "laborer", "helper", "other")
TALLYVO_ENUM_TRAITS(SalaryStatus, due, "due", "paid")
#undef TALLYVO_ENUM_TRAITS

template <class E>
constexpr std::string_view enumName(E value) {
    return EnumTraits<E>::names[static_cast<std::size_t>(value)];
}

namespace read {

// "name, fallback X": exact match by name; anything else gives the fallback.
template <class E>
E enumByName(const Json& map, const Key& key) {
    const Json* v = find(map, key);
    if (v == nullptr || !v->is_string()) return EnumTraits<E>::fallback;
    const auto& s = v->template get_ref<const std::string&>();
    const auto& names = EnumTraits<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == s) return static_cast<E>(i);
    return EnumTraits<E>::fallback;
}

std::string asciiLower(std::string_view s);

// "lower-cased name, fallback X": text or missing only; another kind fails.
template <class E>
E enumByLowerName(const Json& map, const Key& key) {
    const Json* v = find(map, key);
    if (v == nullptr) return EnumTraits<E>::fallback;
    if (!v->is_string()) throw RecordReadError(std::string(key.primary), "not text");
    const std::string s = asciiLower(v->template get_ref<const std::string&>());
    const auto& names = EnumTraits<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == s) return static_cast<E>(i);
    return EnumTraits<E>::fallback;
}

// Salary status: "paid" in any casing gives paid, anything else due;
// a value that is not text fails.
SalaryStatus salaryStatus(const Json& map, const Key& key);

}  // namespace read

namespace write {
template <class E>
Json enumeration(E value) {
    return Json(std::string(enumName(value)));
}
}  // namespace write

}  // namespace tallyvo
