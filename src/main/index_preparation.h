#pragma once
// The first start after an update that brings new queries: the embedded
// database's indexes are made on a worker while a small window shows how
// far it has come, before the main window opens.

#include <chrono>

namespace tallyvo {

class DocumentDatabase;

// Makes the missing indexes of a database holding a firm's books off the
// window's thread, the event loop running meanwhile; returns when done (a
// failure is logged: the queries then make their indexes as they ask).
// The window shows only when the work outlasts `showAfter`, so an ordinary
// start, with every index in place, shows nothing.
void prepareIndexesAtStart(DocumentDatabase& db,
                           std::chrono::milliseconds showAfter = std::chrono::milliseconds(300));

}  // namespace tallyvo
