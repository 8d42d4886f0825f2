#pragma once
// Saving a sale, from the filled form to the device and the cloud: the
// invoice number, the record, the commission, the device copy, the day
// trip and the cloud posting under a time limit. Runs off the UI thread.
//
// A new sale is always kept on the device first, so a missing connection
// never loses it; the posting raises the customer's balance and writes the
// commission itself, once per sale, so a late or later-pushed write cannot
// count twice. An edit moves no stock or balance and needs the cloud: a
// failed or timed-out update is an error and keeps the form as it was.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/customer_model.h"
#include "models/product_model.h"
#include "models/sales_model.h"
#include "models/user_model.h"
#include "screens/sales/sales_entry_backend.h"

namespace tallyvo {

struct SaleSaveRequest {
    std::optional<SalesModel> editing{};
    std::optional<UserModel> selectedSalesman{};
    CustomerModel customer{};
    std::vector<SalesLineItem> lines{};
    double cash = 0.0;
    std::string notes{};
    std::vector<ProductModel> products{};
};

struct SaleSaveResult {
    enum class Kind {
        saved,          // on the device and in the cloud (or offline: on the device, to be pushed)
        savedLocally,   // on the device; the cloud write failed or ran out of time
        failed,         // nothing saved (or, for an edit, nothing changed in the cloud)
    };
    Kind kind = Kind::failed;
    SalesModel record{};
    std::string error{};
    // A saved sale's trouble the user must hear of (the books or this
    // device's store could not take it): shown with the completion.
    std::string warning{};
};

inline constexpr std::chrono::milliseconds kCloudWriteLimit{30000};

SaleSaveResult saveSale(const std::shared_ptr<SalesEntryBackend>& backend, const SaleSaveRequest& request,
                        std::chrono::milliseconds cloudLimit = kCloudWriteLimit);

}  // namespace tallyvo
