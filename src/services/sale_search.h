#pragma once
// The sales a picker finds for what is typed, searched where the sales are
// stored, so a firm's years of sales are never read to find one.

#include <string>
#include <vector>

#include "models/customer_model.h"
#include "models/sales_model.h"
#include "models/sales_return_model.h"
#include "services/firestore_service.h"

namespace tallyvo {

// At most `limit` (at least 1) sales, newest first. With no text, the
// newest. Otherwise the sales whose invoice number, customer name or
// Nepali name holds the text (letter case ignored) among the newest few
// hundred, together with older ones found by index: invoice numbers
// beginning with the text (also as "INV-" and the number padded to four
// digits), and the newest sales of up to kSearchedCustomers of `customers`
// whose name or Nepali name holds it (each a share of `limit`, at least 10).
inline constexpr int kSearchedCustomers = 30;
std::vector<SalesModel> findSales(const FirestoreService& fs, const std::string& text,
                                  const std::vector<CustomerModel>& customers, int limit);

// The returns stored against one sale of the current business.
std::vector<SalesReturnModel> returnsOfSale(const FirestoreService& fs, const std::string& saleId);

}  // namespace tallyvo
