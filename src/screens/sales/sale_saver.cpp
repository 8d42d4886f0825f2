/*
 * Takes a sale from request to result on the calling thread, which waits until the work is done.
 * An edit goes to the cloud first and to the device after; a new sale goes to the device first,
 * then to the trip, then to the cloud. Steps a sale can do without, such as the server's invoice
 * number, the trip or the commission, catch their own failure, log it and go on. What other steps
 * raise reaches the outer catch and comes back as a failed result, not as an exception.
 */
#include "screens/sales/sale_saver.h"

#include <exception>
#include <stdexcept>

#include "models/date_time.h"
#include "services/service_log.h"
#include "utils/record_id.h"
#include "utils/sale_draft.h"
#include "utils/time_limit.h"

namespace tallyvo {

namespace {

// The record stays default-built in a failed result, so callers must read `error` and leave
// `record` alone.
SaleSaveResult failed(std::string error) {
    SaleSaveResult r;
    r.kind = SaleSaveResult::Kind::failed;
    r.error = std::move(error);
    return r;
}

}  // namespace

SaleSaveResult saveSale(const std::shared_ptr<SalesEntryBackend>& backend, const SaleSaveRequest& request,
                        std::chrono::milliseconds cloudLimit) {
    try {
        const std::optional<UserModel> user = backend->currentUser();
        if (!user) return failed("nobody is signed in");

        sale_draft::SaleInput in;
        // `in` holds pointers to `user` and into `request`, not copies, so both must stay alive
        // until the record has been built from it.
        in.user = &*user;
        in.selectedSalesman = request.selectedSalesman ? &*request.selectedSalesman : nullptr;
        in.customer = &request.customer;
        in.lines = request.lines;
        in.cash = request.cash;
        in.notes = request.notes;

        const DateTime now = clock::now();
        if (request.editing) {
            // An edit rewrites the stored sale only where the cloud accepts it.
            if (!backend->isOnline()) return failed("editing a sale needs a connection");
            const SalesModel record = sale_draft::editedSale(*request.editing, in, now);
            try {
                // The lambda holds its own copies of the backend pointer and the record, so it
                // depends on nothing in this frame. A failure or timeout returns before
                // saveLocal(), leaving the device copy as it was.
                runWithin([backend, record] { backend->updateSale(record); }, cloudLimit);
            } catch (const std::exception& e) {
                logLine(std::string("Firestore sync failed: ") + e.what());
                return failed(std::string("the sale could not be updated: ") + e.what());
            }
            backend->saveLocal(record);
            SaleSaveResult r;
            r.kind = SaleSaveResult::Kind::saved;
            r.record = record;
            try {
                backend->markSynced(record.id);
                // Set only after markSynced() has returned, so the record handed back does not
                // claim a mark the device failed to store.
                r.record.isSynced = true;
            } catch (const std::exception& e) {
                logLine(std::string("Error marking sale as synced: ") + e.what());
            }
            return r;
        }

        std::string invoiceNumber;
        try {
            invoiceNumber = backend->nextInvoiceNumber();
        } catch (const std::exception& e) {
            logLine(std::string("Could not get invoice number from server: ") + e.what());
            // Without a number from the server, one is made from the current time in milliseconds,
            // so a sale can be numbered offline.
            invoiceNumber = sale_draft::localInvoiceNumber(clock::now().toEpochMillis());
        }
        try {
            in.tripId = backend->activeTripId();
        } catch (const std::exception& e) {
            logLine(std::string("Error reading the active trip: ") + e.what());
        }
        // The id made here ties the later steps together: the device copy, the trip entry, the
        // cloud posting and the synced mark use the same one.
        SalesModel record = sale_draft::newSale(in, makeRecordId(), invoiceNumber, now);

        std::optional<CommissionModel> commission;
        try {
            commission = backend->calculateCommission(record, request.products);
            if (commission) record = sale_draft::withCommission(record, commission->totalCommission);
        } catch (const std::exception& e) {
            logLine(std::string("Error calculating commission: ") + e.what());
            // withCommission() can raise after `commission` was filled. Clearing it keeps the pair
            // consistent: the posting never gets a commission that the record does not carry.
            commission.reset();
        }

        // A failure here goes to the outer catch and is reported as failed; nothing has been
        // posted at this point.
        backend->saveLocal(record);
        if (record.tripId) {
            // The sale is kept already: a trip that cannot take it must not
            // make it look unsaved (and entered again).
            try {
                backend->addSaleToTrip(record.id);
            } catch (const std::exception& e) {
                logLine(std::string("Error adding sale to trip: ") + e.what());
            }
        }

        SaleSaveResult r;
        r.record = record;
        r.kind = SaleSaveResult::Kind::saved;
        if (!backend->isOnline()) return r;  // the synchroniser pushes it later
        try {
            runWithin([backend, record, commission] { backend->createSale(record, commission); }, cloudLimit);
        } catch (const std::exception& e) {
            logLine(std::string("Firestore sync failed: ") + e.what());
            r.kind = SaleSaveResult::Kind::savedLocally;
            r.warning = std::string("Not in the books yet: ") + e.what() +
                        ". Kept on this device and posted again by the next synchronisation.";
            return r;
        }
        try {
            backend->markSynced(record.id);
            r.record.isSynced = true;
        } catch (const std::exception& e) {
            // Posted: a later push finds it stored and only marks the copy.
            logLine(std::string("Error marking sale as synced: ") + e.what());
            // The kind stays `saved`, because the posting succeeded; only the warning tells the
            // caller about the missing mark.
            r.warning = std::string("In the books, but this device could not record it: ") + e.what();
        }
        return r;
    } catch (const std::exception& e) {
        return failed(e.what());
    }
}

}  // namespace tallyvo
