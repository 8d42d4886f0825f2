# Turns data/bs-calendar.tsv into a C++ table, so the data file stays the one
# place where month lengths are kept.
#   cmake -DINPUT=<tsv> -DOUTPUT=<header> -P GenerateBsCalendar.cmake
# Fails the build on any malformed line rather than embed a wrong calendar.
if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "GenerateBsCalendar: INPUT and OUTPUT are required")
endif()

file(STRINGS "${INPUT}" _lines)

set(_anchor_found FALSE)
set(_first_year "")
set(_prev_year "")
set(_rows "")
set(_count 0)
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^#")
    if(_line MATCHES "Anchor: BS ([0-9]+) month 1 day 1 .*= AD ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])")
      set(_anchor_bs ${CMAKE_MATCH_1})
      math(EXPR _anchor_y "${CMAKE_MATCH_2}")
      math(EXPR _anchor_m "${CMAKE_MATCH_3}")
      math(EXPR _anchor_d "${CMAKE_MATCH_4}")
      set(_anchor_found TRUE)
    endif()
    continue()
  endif()
  string(STRIP "${_line}" _stripped)
  if(_stripped STREQUAL "")
    continue()
  endif()
  string(REPLACE "\t" ";" _fields "${_stripped}")
  list(LENGTH _fields _n)
  if(NOT _n EQUAL 13)
    message(FATAL_ERROR "GenerateBsCalendar: expected 13 columns: '${_line}'")
  endif()
  list(GET _fields 0 _year)
  if(NOT _year MATCHES "^[0-9]+$")
    message(FATAL_ERROR "GenerateBsCalendar: bad year: '${_line}'")
  endif()
  if(_prev_year STREQUAL "")
    set(_first_year ${_year})
  else()
    math(EXPR _expected "${_prev_year} + 1")
    if(NOT _year EQUAL _expected)
      message(FATAL_ERROR "GenerateBsCalendar: year ${_year} does not follow ${_prev_year}")
    endif()
  endif()
  set(_prev_year ${_year})
  list(REMOVE_AT _fields 0)
  foreach(_len IN LISTS _fields)
    if(NOT _len MATCHES "^[0-9]+$" OR _len LESS 29 OR _len GREATER 32)
      message(FATAL_ERROR "GenerateBsCalendar: month length '${_len}' out of 29..32 in year ${_year}")
    endif()
  endforeach()
  string(REPLACE ";" ", " _joined "${_fields}")
  string(APPEND _rows "    {${_joined}},  // ${_year}\n")
  math(EXPR _count "${_count} + 1")
endforeach()

if(NOT _anchor_found)
  message(FATAL_ERROR "GenerateBsCalendar: no 'Anchor:' line in ${INPUT}")
endif()
if(_count EQUAL 0)
  message(FATAL_ERROR "GenerateBsCalendar: no data rows in ${INPUT}")
endif()
if(NOT _anchor_bs EQUAL _first_year)
  message(FATAL_ERROR "GenerateBsCalendar: anchor year ${_anchor_bs} is not the first row ${_first_year}")
endif()

set(_content "// Generated from data/bs-calendar.tsv by cmake/GenerateBsCalendar.cmake. Do not edit.
#pragma once

namespace tallyvo::bs_table {

inline constexpr int kFirstYear = ${_first_year};
inline constexpr int kYearCount = ${_count};
// 1 Baisakh of kFirstYear in the Gregorian calendar.
inline constexpr int kAnchorYear = ${_anchor_y};
inline constexpr int kAnchorMonth = ${_anchor_m};
inline constexpr int kAnchorDay = ${_anchor_d};

inline constexpr unsigned char kMonthDays[kYearCount][12] = {
${_rows}};

}  // namespace tallyvo::bs_table
")

# Rewrite only on change, so an unchanged table does not rebuild its users.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" _old)
  if(_old STREQUAL _content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${_content}")
