#pragma once
// The one business database of the application, shared by every service
// that reads or writes business records.

#include "platform/document_db.h"

namespace tallyvo {

// Opens the instance named by the installation settings in the application's data folder on first use
// and returns the same object afterwards. Raises DatabaseError
// "unavailable" when it cannot be opened (a later call tries again).
DocumentDatabase& getFirestoreInstance();

}  // namespace tallyvo
