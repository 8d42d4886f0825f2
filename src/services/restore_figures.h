#pragma once
// What a restore works out once its records are written: the figures the
// books keep beside their records are never taken from a file, so they are
// worked out again from the records now stored, a step at a time, each
// named and moving its own bar (backup::Progress::stepStarted, stepDone).

#include "services/backup_service.h"

namespace tallyvo {

class FirestoreService;

namespace backup {

// After restoreBackup: the vans of the salesmen whose sales or van moves
// the file brought, each product's lines (only its figures and the mark
// when the restore wrote the lines with their records), the day figures and every
// customer's balance, in that order, then every index the pages read (made
// after the figures' writes, which they would otherwise slow). A step that
// fails is logged and the next goes on: the pages then work that figure
// out from the records as before (or make the index on first asking). A
// stop ends it at the next step.
void rebuildAfterRestore(FirestoreService& fs, const RestoreResult& restored, const Progress& progress = {});

}  // namespace backup
}  // namespace tallyvo
