#pragma once
// The printable HTML page of one sale (an A5 invoice opened in the browser).
// Every text taken from a record is escaped; the page loads nothing from
// the network (the installed Noto Devanagari face comes first).

#include <string>
#include <string_view>

#include "models/sales_model.h"

namespace tallyvo::invoice_html {

// & < > " ' replaced by entities, "&" first so nothing is escaped twice.
std::string esc(std::string_view text);

// The whole page.
std::string build(const SalesModel& sale);

}  // namespace tallyvo::invoice_html
