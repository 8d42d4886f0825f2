#pragma once
// The sales and purchases that hold a line of one product: what the price
// history of that product is made of, without keeping the rest.

#include <string>
#include <vector>

#include "models/purchase_model.h"
#include "models/sales_model.h"
#include "services/firestore_service.h"

namespace tallyvo {

struct ProductPriceRecords {
    std::vector<SalesModel> sales;  // newest first
    std::vector<PurchaseModel> purchases;  // newest first
};

// One pass over the business's sales and purchases, each document decoded
// into a record only when one of its lines is the product's. Sales that
// cannot be read fail the call; purchases that cannot be read are logged
// ("Error getting purchases: ") and yield none.
ProductPriceRecords getProductPriceRecords(const FirestoreService& fs, const std::string& productId);

}  // namespace tallyvo
