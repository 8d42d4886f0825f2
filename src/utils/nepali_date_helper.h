#pragma once
// Bikram Sambat (BS) dates: conversion to and from the Gregorian (AD) calendar
// and the texts shown beside stored dates.
//
// NepaliDateHelper is a namespace rather than a class of static functions so
// that the date picker, which needs Qt Widgets, can join it from the
// components library (components/nepali_date_picker.h adds pickDate).

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "models/date_time.h"

namespace tallyvo {

struct BsDate {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..32

    friend bool operator==(const BsDate&, const BsDate&) = default;
    friend auto operator<=>(const BsDate&, const BsDate&) = default;
};

namespace NepaliDateHelper {

// Shown in place of a BS date that the calendar table does not cover.
inline constexpr const char* kUnavailableText = "BS unavailable";

// "Baisakh" .. "Chaitra"; empty for a month outside 1..12.
std::string monthName(int month);

// The span of the calendar table.
BsDate firstSupportedDate();
BsDate lastSupportedDate();
// Days in a BS month; 0 when the table does not hold it.
int daysInMonth(int year, int month);

// The BS date of the value's own year, month and day (no zone conversion);
// nullopt outside the table.
std::optional<BsDate> toBs(const DateTime& date);
// Local midnight of the AD day of a BS date; nullopt for a date that does not
// exist or lies outside the table.
std::optional<DateTime> toAd(const BsDate& date);

// "2081 Baisakh 05".
std::string formatBSOnly(const DateTime& date);
// "2081/01/05".
std::string formatBSShort(const DateTime& date);
// "2024-04-17 (2081 Baisakh 05)".
std::string formatDate(const DateTime& date);

}  // namespace NepaliDateHelper
}  // namespace tallyvo
