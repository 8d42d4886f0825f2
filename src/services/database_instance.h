#pragma once
// The one business database of the application, shared by every service
// that reads or writes business records, and the facilities that go with
// it: the embedded database in the data folder, or a shared server when
// the installation names one ("server/address").

#include <memory>
#include <string>

#include "platform/database/document_db.h"

namespace tallyvo {

class AccountStore;
class CodeSender;
class Connectivity;

// Opens the database named by the installation settings on first use and
// returns the same object afterwards: the shared server's when the settings
// name one (connecting in the background, so a server that is down means
// "offline", not a failed start), else the embedded instance in the
// application's data folder. Raises DatabaseError "unavailable" when the
// embedded file cannot be opened (a later call tries again).
DocumentDatabase& getFirestoreInstance();

// True when the database is the embedded one and holds a firm's books: its
// indexes are then made at start-up (prepareIndexes), off the window's
// thread; a shared server makes its own.
bool holdsBooksToIndex(DocumentDatabase& db);

// What the database is, for the log: "embedded database in <folder>" or
// "Tallyvo server at <address>".
std::string databaseDescription();

// The WebSocket address of a server setting: "host:port" becomes
// "ws://host:port"; "ws://" and "wss://" addresses stay as they are.
std::string serverUrl(const std::string& address);

// The account layer over the database: the server's own when the database
// is a shared server's, else the local one (phone codes through `sender`,
// none: the phone way is not offered).
std::unique_ptr<AccountStore> makeAccountStore(DocumentDatabase& db, std::shared_ptr<CodeSender> sender);

// What decides "online": the server connection for a shared server's
// database, else the system's network reports.
std::unique_ptr<Connectivity> makeConnectivity(DocumentDatabase& db);

}  // namespace tallyvo
