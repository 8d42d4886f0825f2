// Every posting as one request naming its method and input: run in process
// on the embedded and PostgreSQL back ends, by the shared server (for the
// caller) over the network. The handlers below are what the server runs.

#include <map>
#include <set>

#include "models/record_json.h"
#include "platform/rights/content_table.h"
#include "services/backup_service.h"
#include "services/firestore_service.h"
#include "services/day_figures.h"
#include "services/posting_requests.h"
#include "services/refused_records.h"
#include "services/service_error.h"
#include "services/session.h"
#include "services/staff_member_service.h"

namespace tallyvo {

namespace {

using Code = DatabaseError::Code;

// Returns a reference into input, so the result lives no longer than input does. A key holding
// null counts as present here; the type checks in the helpers below, or the fromJson given the
// part, have to deal with it.
const Json& inputPart(const Json& input, const char* key) {
    if (!input.is_object()) throw DatabaseError(Code::InvalidArgument, "bad posting input");
    const auto it = input.find(key);
    if (it == input.end()) throw DatabaseError(Code::InvalidArgument, std::string("posting input lacks ") + key);
    return *it;
}

// Also a reference into the input, not a copy. An empty string passes, since only the type is
// checked.
const std::string& inputText(const Json& input, const char* key) {
    const Json& v = inputPart(input, key);
    if (!v.is_string()) throw DatabaseError(Code::InvalidArgument, std::string("bad posting input ") + key);
    return v.get_ref<const std::string&>();
}

// Takes whole and fractional JSON numbers alike, so 5 and 5.0 both give 5.0; a number written as
// text is refused.
double inputNumber(const Json& input, const char* key) {
    const Json& v = inputPart(input, key);
    if (!v.is_number()) throw DatabaseError(Code::InvalidArgument, std::string("bad posting input ") + key);
    return v.get<double>();
}

// Goes by the JSON type and not by the value: 7 passes, 7.0 is refused.
int inputWhole(const Json& input, const char* key) {
    const Json& v = inputPart(input, key);
    if (!v.is_number_integer()) throw DatabaseError(Code::InvalidArgument, std::string("bad posting input ") + key);
    return v.get<int>();
}

// Writes the list that stockFiguresOf reads back on the calling side. The three key names must
// stay the same in both, or the reader falls back to its defaults without an error.
Json stockFiguresJson(const std::vector<StockFigure>& figures) {
    Json out = Json::array();
    for (const auto& f : figures)
        out.push_back(Json{{"productId", f.productId}, {"godownStock", f.godownStock}, {"vanStock", f.vanStock}});
    return out;
}

// Lenient where the input helpers are strict: anything but an array gives an empty list, and a
// missing figure reads as 0.
std::vector<StockFigure> stockFiguresOf(const Json& list) {
    std::vector<StockFigure> out;
    if (!list.is_array()) return out;
    for (const auto& f : list)
        out.push_back({read::text(f, "productId", ""), read::whole(f, "godownStock", 0), read::whole(f, "vanStock", 0)});
    return out;
}

// The caller: the server's principal as the session holds it.
UserModel callerOf(const FirestoreService& fs) {
    // The handlers take identity and role from here and not from the posted input, which is what
    // gives the ownership checks below their meaning.
    auto who = fs.session().currentUser();
    if (!who) throw DatabaseError(Code::Unauthenticated, "sign in first");
    return *who;
}

bool callerIsOwner(const UserModel& who) { return who.role == UserRole::owner; }

// A salesman posts only as himself: a record naming no salesman is his.
void mustBeOwnSalesman(const UserModel& who, std::string& salesmanId) {
    // Only the salesman role is bound; for other roles the id stays as it came, empty or not.
    if (who.role != UserRole::salesman) return;
    // Filled in through the reference before the comparison, so the caller's model goes on to be
    // posted with his id. Calling this after the posting, or on a copy, would leave the record
    // without a salesman.
    if (salesmanId.empty()) salesmanId = who.id;
    if (salesmanId != who.id) throw DatabaseError(Code::PermissionDenied, "not allowed");
}

// A salesman sells to, collects from and takes back from his own customers
// only, as his pages show him; a customer not stored yet (added on the
// device) is his to sell to.
void mustBeOwnCustomer(FirestoreService& fs, const UserModel& who, const std::string& customerId) {
    // A record naming no customer has nobody to check ownership of and passes.
    if (who.role != UserRole::salesman || customerId.empty()) return;
    const DocumentSnapshot customer = fs.database().collection("customers").doc(customerId).get();
    // A stored customer without a createdBySalesmanId reads as empty text, which does not match
    // the caller, so he is refused as somebody else's.
    if (customer.exists() && read::text(customer.data(), "createdBySalesmanId", "") != who.id)
        throw DatabaseError(Code::PermissionDenied, "not allowed");
}

// A salesman takes back goods of his own sales only.
void mustBeOwnSale(FirestoreService& fs, const UserModel& who, const std::string& saleId) {
    if (who.role != UserRole::salesman) return;
    const DocumentSnapshot sale = fs.database().collection("sales").doc(saleId).get();
    // Stricter than the customer check: a sale that is not stored is refused too, because nothing
    // shows that it is his.
    if (!sale.exists() || read::text(sale.data(), "salesmanId", "") != who.id)
        throw DatabaseError(Code::PermissionDenied, "not allowed");
}

// Posts a sale for the signed-in caller. An owner's sale and commission go through as sent; for
// other roles the creator fields are overwritten from the session and the sent commission's
// figures are dropped before _createSaleHere sees them.
Json saleHandler(FirestoreService& fs, const Json& in) {
    const UserModel who = callerOf(fs);
    SalesModel sale = SalesModel::fromJson(inputPart(in, "sale"));
    std::optional<CommissionModel> commission;
    // The commission is optional: a missing key, null or anything but an object means none was
    // sent.
    if (auto c = in.find("commission"); c != in.end() && c->is_object()) commission = CommissionModel::fromJson(*c);
    std::string commissionId;
    if (!callerIsOwner(who)) {
        mustBeOwnSalesman(who, sale.salesmanId);
        // His own customers only: checked on the customer the posting peeks
        // at in its first round trip, not by a read of its own.
        sale.createdByUserId = who.id;
        // Creator id and role are set together from the same user, so the two cannot disagree on
        // the stored sale.
        sale.createdByRole = std::string(enumName(who.role));
        // Computed here from the sale and the business's settings.
        if (commission) commissionId = commission->id;
        // Only the id sent by the client is kept, read on the line above while the commission
        // still exists; resetting first would lose it.
        commission.reset();
    }
    // The last argument names the salesman when the caller is one and is empty for other roles. It
    // stands in for the mustBeOwnCustomer call that receiptHandler makes.
    return Json(fs._createSaleHere(sale, commission, commissionId,
                                   who.role == UserRole::salesman ? who.id : std::string()));
}

Json receiptHandler(FirestoreService& fs, const Json& in) {
    const UserModel who = callerOf(fs);
    ReceiptModel receipt = ReceiptModel::fromJson(inputPart(in, "receipt"));
    // Runs on a receipt that is not const because it may fill in the salesman; both checks come
    // before the posting, so a refused caller changes nothing.
    mustBeOwnSalesman(who, receipt.salesmanId);
    mustBeOwnCustomer(fs, who, receipt.customerId);
    return Json(fs._createReceiptHere(receipt));
}

Json tripHandler(FirestoreService& fs, const Json& in) {
    const UserModel who = callerOf(fs);
    TripModel trip = TripModel::fromJson(inputPart(in, "trip"));
    mustBeOwnSalesman(who, trip.salesmanId);
    // mustBeOwnSalesman settles only the id, so the name is taken from the session as well to keep
    // the two together.
    if (who.role == UserRole::salesman) trip.salesmanName = who.name;
    // The trip returned need not be the one sent, so the answer carries it along with the created
    // flag. startTripUnlessActive reads these same two keys.
    const auto [stored, created] = fs._startTripUnlessActiveHere(trip);
    return Json{{"trip", stored.toJson()}, {"created", created}};
}

// A push the books refused is kept for attention only as the books refuse
// it now: its record is posted again here, as its own posting would, and
// only that posting's refusal sets it aside, with that reason and the
// record's own figures, whatever the client claimed. One the books take now
// is simply posted.
Json refusalHandler(FirestoreService& fs, const Json& in) {
    const UserModel who = callerOf(fs);
    const RefusedRecord sent = RefusedRecord::fromJson(inputPart(in, "refused"));
    // Checked before isSale splits the work in two: past this line anything that is not a sale is
    // handled as a receipt.
    if (sent.kind != "sale" && sent.kind != "receipt") throw ServiceError("A refused record is a sale or a receipt");
    const bool sale = sent.isSale();
    const char* posting = sale ? "createSale" : "createReceipt";
    // Built in the shape that the posting's own handler expects, with the record under "sale" or
    // "receipt". No commission goes along, so saleHandler posts the sale without one.
    const Json input{{sale ? "sale" : "receipt", sent.record}};
    // No device enters figures past every bound or below 0: such a record
    // is nobody's to set aside.
    if (std::string r = rights::numbersRefusal(*rights::findPostingContentRule(posting), input); !r.empty())
        throw ServiceError(r);
    // Filled only by the last catch clause; each other way out of the try returns or throws.
    RefusedRecord refused;
    try {
        if (sale) {
            const SalesModel s = SalesModel::fromJson(sent.record);
            // Compared before posting, so a request whose outer id and record id differ posts
            // nothing and sets nothing aside.
            if (s.id != sent.id) throw DatabaseError(Code::InvalidArgument, "bad posting input refused");
            saleHandler(fs, input);
            // False because nothing was set aside. What saleHandler answered is not looked at:
            // returning without a throw is enough to show that the books did not refuse the sale.
            return Json(false);
        }
        const ReceiptModel r = ReceiptModel::fromJson(sent.record);
        if (r.id != sent.id) throw DatabaseError(Code::InvalidArgument, "bad posting input refused");
        receiptHandler(fs, input);
        return Json(false);
    } catch (const DatabaseError&) {
        // A failure of access or of the database is not a refusal by the books, so it goes out
        // unchanged and nothing is kept. This clause and the next must stay ahead of
        // std::runtime_error: clauses are tried in order, and an exception type derived from it
        // would be filed as a refusal.
        throw;
    } catch (const RecordReadError&) {
        // A record that cannot be read is bad input, not something the books turned down.
        throw DatabaseError(Code::InvalidArgument, "bad posting input refused");
    } catch (const std::runtime_error& e) {
        // The record is parsed again because the models above went out of scope with the try.
        // Reason and time come from this run: the text of the exception just caught and the clock
        // here.
        refused = sale ? refusals::ofSale(SalesModel::fromJson(sent.record), e.what(), clock::now())
                       : refusals::ofReceipt(ReceiptModel::fromJson(sent.record), e.what(), clock::now());
    }
    if (who.role == UserRole::salesman) {
        // Set even when the record named him already, so that queries by salesmanId and the
        // ownership check in dropRefusal find the record as his. The name is only filled when
        // empty, as it is when the record carried none.
        refused.salesmanId = who.id;
        if (refused.salesmanName.empty()) refused.salesmanName = who.name;
    }
    // True when newly kept, false when a record with this id was kept before. A caller therefore
    // gets false in two cases: the books took the record, or it was already set aside.
    return Json(fs._recordRefusalHere(refused));
}

// Maps each posting name to the code that runs it, built once on the first call. A name here must
// equal the one its public method gives to _post, and the Json returned must have the shape that
// method reads, such as a bool for createReceipt. The keys are views, so the text behind them has
// to outlive the map, as literals do.
const std::map<std::string_view, PostingHandler>& handlers() {
    static const std::map<std::string_view, PostingHandler> all = {
        {"createSale", saleHandler},
        {"createReceipt", receiptHandler},
        {"recordRefusal", refusalHandler},
        {"dropRefusal",
         [](FirestoreService& fs, const Json& in) {
             const UserModel who = callerOf(fs);
             const std::string& id = inputText(in, "id");
             // A salesman resolves his own records only.
             if (who.role == UserRole::salesman) {
                 // An id with no document passes the check, and the drop below then does nothing,
                 // so a repeated request succeeds.
                 const DocumentSnapshot doc = fs.database().collection("refused_records").doc(id).get();
                 if (doc.exists() && read::text(doc.data(), "salesmanId", "") != who.id)
                     throw DatabaseError(Code::PermissionDenied, "not allowed");
             }
             fs._dropRefusalHere(id);
             // A null answer is what postings without a result give; their public methods ignore
             // it.
             return Json();
         }},
        {"createSalesReturn",
         [](FirestoreService& fs, const Json& in) {
             const UserModel who = callerOf(fs);
             const SalesReturnModel back = SalesReturnModel::fromJson(inputPart(in, "salesReturn"));
             // Sale and customer are separate ids in the input, so each is checked: owning the
             // sale does not show that the customer named beside it is his.
             mustBeOwnSale(fs, who, back.originalSaleId);
             mustBeOwnCustomer(fs, who, back.customerId);
             return Json(fs._createSalesReturnHere(back));
         }},
        {"createSupplierPayment",
         [](FirestoreService& fs, const Json& in) {
             return Json(fs._createSupplierPaymentHere(SupplierPaymentModel::fromJson(inputPart(in, "payment"))));
         }},
        {"createCommission",
         [](FirestoreService& fs, const Json& in) {
             fs._createCommissionHere(CommissionModel::fromJson(inputPart(in, "commission")));
             return Json();
         }},
        {"saveCommissionSettings",
         [](FirestoreService& fs, const Json& in) {
             fs._saveCommissionSettingsHere(inputNumber(in, "commissionRate"), inputNumber(in, "minProfitMarginPercent"));
             return Json();
         }},
        {"createPurchase",
         [](FirestoreService& fs, const Json& in) {
             return Json(fs._createPurchaseHere(PurchaseModel::fromJson(inputPart(in, "purchase"))));
         }},
        {"updatePurchase",
         [](FirestoreService& fs, const Json& in) {
             // The differences run from the bill as stored, never from the
             // caller's copy: a bill not stored yet moves from nothing.
             const PurchaseModel edited = PurchaseModel::fromJson(inputPart(in, "new"));
             // The public updatePurchase sends "old" too, but it is not read here. The blank
             // purchase takes over only the id, so _updatePurchaseHere gets two purchases that
             // name the same bill.
             PurchaseModel none;
             none.id = edited.id;
             fs._updatePurchaseHere(none, edited);
             return Json();
         }},
        {"requestStockAdjustment",
         [](FirestoreService& fs, const Json& in) {
             return fs._requestStockAdjustmentHere(StockAdjustmentModel::fromJson(inputPart(in, "adjustment"))).toJson();
         }},
        {"approveStockAdjustment",
         [](FirestoreService& fs, const Json& in) {
             fs._approveStockAdjustmentHere(StockAdjustmentModel::fromJson(inputPart(in, "adjustment")),
                                            inputText(in, "approvedBy"));
             return Json();
         }},
        {"rejectStockAdjustment",
         [](FirestoreService& fs, const Json& in) {
             fs._rejectStockAdjustmentHere(inputText(in, "adjustmentId"), inputText(in, "rejectedBy"),
                                           inputText(in, "reason"));
             return Json();
         }},
        {"submitStockCounting",
         [](FirestoreService& fs, const Json& in) {
             std::vector<StockCountEntry> entries;
             const Json& list = inputPart(in, "entries");
             // An empty array is accepted. The entries are all parsed before the posting is
             // called, so one that fails to parse stops the count before anything is written.
             if (!list.is_array()) throw DatabaseError(Code::InvalidArgument, "bad posting input entries");
             for (const auto& e : list) entries.push_back(StockCountEntry::fromJson(e));
             fs._submitStockCountingHere(StockCountingTaskModel::fromJson(inputPart(in, "task")), entries,
                                         inputText(in, "adjustedBy"));
             return Json();
         }},
        {"postVanTransaction",
         [](FirestoreService& fs, const Json& in) {
             const UserModel who = callerOf(fs);
             VanTransactionModel move = VanTransactionModel::fromJson(inputPart(in, "transaction"));
             // A salesman returns his own van's stock; loading it is the godown's.
             if (who.role == UserRole::salesman && move.type != VanTransactionType::return_)
                 throw DatabaseError(Code::PermissionDenied, "not allowed");
             // The type was checked first; this then fills in or confirms whose van it is, and the
             // posting uses that id.
             mustBeOwnSalesman(who, move.salesmanId);
             return stockFiguresJson(fs._postVanTransactionHere(move));
         }},
        {"seedVanStock",
         [](FirestoreService& fs, const Json& in) {
             const UserModel who = callerOf(fs);
             // A copy on purpose: mustBeOwnSalesman may write the caller's id into it, which the
             // reference into the const input would not allow.
             std::string salesmanId = inputText(in, "salesmanId");
             mustBeOwnSalesman(who, salesmanId);
             // Started as an object so that an empty result goes out as {} and not as null.
             Json out = Json::object();
             for (const auto& [id, n] : fs._seedVanStockHere(salesmanId)) out[id] = n;
             return out;
         }},
        {"rebuildVanStock",
         [](FirestoreService& fs, const Json& in) {
             std::vector<std::string> ids;
             const Json& list = inputPart(in, "salesmanIds");
             if (!list.is_array()) throw DatabaseError(Code::InvalidArgument, "bad posting input salesmanIds");
             // Entries that are not text are skipped without an error: ["a", 7, "b"] rebuilds a
             // and b.
             for (const auto& id : list)
                 if (id.is_string()) ids.push_back(id.get<std::string>());
             fs._rebuildVanStockHere(ids);
             return Json();
         }},
        {"refreshDayFigures",
         [](FirestoreService& fs, const Json& in) {
             // Only names days: their figures come from the stored records.
             const Json& list = inputPart(in, "days");
             // The limit counts entries as sent, before duplicates fall together: 367 copies of
             // one day are refused although the set would hold a single day.
             if (!list.is_array() || list.size() > 366)
                 throw DatabaseError(Code::InvalidArgument, "bad posting input days");
             // A set, so a day named twice is refreshed once. One entry that is not a day refuses
             // the whole request, before any day is refreshed.
             std::set<std::string> days;
             for (const auto& d : list) {
                 if (!d.is_string() || !day_figures::isDayText(d.get<std::string>()))
                     throw DatabaseError(Code::InvalidArgument, "bad posting input days");
                 days.insert(d.get<std::string>());
             }
             day_figures::refreshDaysHere(fs, days);
             return Json();
         }},
        {"rebuildDayFigures",
         [](FirestoreService& fs, const Json&) {
             day_figures::rebuildDaysHere(fs);
             return Json();
         }},
        // The owner's edit of a sale (its rights row admits only him).
        {"updateSale",
         [](FirestoreService& fs, const Json& in) {
             fs._updateSaleHere(SalesModel::fromJson(inputPart(in, "sale")));
             return Json();
         }},
        {"keepProductFigures",
         [](FirestoreService& fs, const Json& in) {
             std::vector<std::string> ids;
             const Json& list = inputPart(in, "productIds");
             if (!list.is_array()) throw DatabaseError(Code::InvalidArgument, "bad posting input productIds");
             for (const auto& id : list)
                 if (id.is_string()) ids.push_back(id.get<std::string>());
             fs._keepProductFiguresHere(ids);
             return Json();
         }},
        // The owner's restore writes its file's audit entries (its rights row
        // admits only the roles that restore).
        {backup::kRestoreAuditPosting,
         [](FirestoreService& fs, const Json& in) {
             // Gets the input whole and unchecked for shape, along with the signed-in user;
             // reading its parts is left to the function called.
             return backup::restoreAuditEntriesHere(fs.database(), callerOf(fs), in);
         }},
        {"rebuildSettlements",
         [](FirestoreService& fs, const Json& in) {
             const Json& all = inputPart(in, "all");
             // The key has to be present, but only a JSON true turns it on: the text "true" or the
             // number 1 counts as false.
             return Json{{"settled", fs._rebuildSettlementsHere(all.is_boolean() && all.get<bool>())}};
         }},
        {"startTripUnlessActive", tripHandler},
        {"closeTrip",
         [](FirestoreService& fs, const Json& in) {
             const UserModel who = callerOf(fs);
             const std::string& tripId = inputText(in, "tripId");
             // A salesman closes his own trip only.
             if (who.role == UserRole::salesman) {
                 const DocumentSnapshot trip = fs.database().collection("trips").doc(tripId).get();
                 // A trip that is not stored passes here and is left to _closeTripHere to deal
                 // with.
                 if (trip.exists() && read::text(trip.data(), "salesmanId", "") != who.id)
                     throw DatabaseError(Code::PermissionDenied, "not allowed");
             }
             std::vector<TripDamage> damages;
             std::vector<TripExpense> expenses;
             const Json& d = inputPart(in, "damages");
             const Json& e = inputPart(in, "expenses");
             // Both lists are required, even when empty; closeTrip sends [] for a trip without
             // damages or expenses.
             if (!d.is_array() || !e.is_array()) throw DatabaseError(Code::InvalidArgument, "bad posting input");
             for (const auto& x : d) damages.push_back(TripDamage::fromJson(x));
             for (const auto& x : e) expenses.push_back(TripExpense::fromJson(x));
             std::optional<std::string> note;
             // The note is optional: a missing key or null leaves it unset, which stays distinct
             // from an empty note.
             if (auto n = in.find("shortageNote"); n != in.end() && n->is_string()) note = n->get<std::string>();
             return fs._closeTripHere(tripId, damages, expenses, note, inputNumber(in, "cashDeposited")).toJson();
         }},
        {"paySalary",
         [](FirestoreService& fs, const Json& in) {
             // The service is built for this one call around the same FirestoreService, so the
             // payment runs in the caller's session.
             StaffMemberService(fs)._paySalaryHere(inputText(in, "notes"), inputText(in, "paidBy"),
                                                   inputText(in, "paymentMethod"), inputText(in, "salaryRecordId"));
             return Json();
         }},
        {"closeMonth",
         [](FirestoreService& fs, const Json& in) {
             return fs._closeMonthHere(inputWhole(in, "year"), inputWhole(in, "month")).toJson();
         }},
        {"createOrder",
         [](FirestoreService& fs, const Json& in) {
             const UserModel who = callerOf(fs);
             OrderModel order = OrderModel::fromJson(inputPart(in, "order"));
             // A salesman takes orders for himself, from his own customers.
             mustBeOwnSalesman(who, order.assignedSalesmanId);
             mustBeOwnCustomer(fs, who, order.customerId);
             if (who.role == UserRole::salesman) order.assignedSalesmanName = who.name;
             return Json(fs._createOrderHere(order));
         }},
        {"createExpense",
         [](FirestoreService& fs, const Json& in) {
             return Json(fs._createExpenseHere(ExpenseModel::fromJson(inputPart(in, "expense"))));
         }},
        {"saveIncentiveConfig",
         [](FirestoreService& fs, const Json& in) {
             fs._saveIncentiveConfigHere(IncentiveConfigModel::fromJson(inputPart(in, "config")));
             return Json();
         }},
        {"getNextInvoiceNumber",
         [](FirestoreService& fs, const Json&) { return Json(fs._getNextInvoiceNumberHere()); }},
    };
    return all;
}

}  // namespace

// Gives nullptr for a name that is not in the table, so the result must be tested before it is
// called.
PostingHandler findPostingHandler(std::string_view name) {
    const auto& all = handlers();
    const auto it = all.find(name);
    return it == all.end() ? nullptr : it->second;
}

// The way every public posting below takes: check the input, hand name, input and local body to
// the database, then unpack the answer. Whether the body here runs, or the named handler runs
// elsewhere, is up to the back end, so a posting's two versions must give the same output. The
// answer holds either a "refusal" text or an "output".
Json FirestoreService::_post(const std::string& name, const Json& input, const std::function<Json()>& here) const {
    // The same rule the server holds every input to, here for the back ends
    // that run the posting in process.
    if (std::string refusal = rights::postingInputRefusal(name, input); !refusal.empty()) throw ServiceError(refusal);
    Json answer = _db.runPosting(name, input, here);
    // Turns a refusal that came back as data into a ServiceError, so callers can catch a refused
    // posting as an exception even when it ran on the server.
    if (auto r = answer.find("refusal"); r != answer.end() && r->is_string()) throw ServiceError(r->get<std::string>());
    // Moved out to spare a deep copy, as indexing gives a reference. An object without this key
    // yields null, which suits the void postings but makes a get<bool> throw.
    return std::move(answer["output"]);
}

// ---- The public postings: one request each ---------------------------------------

bool FirestoreService::createSale(const SalesModel& sale, const std::optional<CommissionModel>& commission) {
    Json in{{"sale", sale.toJson()}};
    // The key is left out when there is no commission, which saleHandler reads as none.
    if (commission) in["commission"] = commission->toJson();
    return _post("createSale", in, [&] { return Json(_createSaleHere(sale, commission)); }).get<bool>();
}

void FirestoreService::updateSale(const SalesModel& sale) {
    _post("updateSale", Json{{"sale", sale.toJson()}}, [&] {
        _updateSaleHere(sale);
        return Json();
    });
}

void FirestoreService::keepProductFigures(const std::vector<std::string>& productIds) {
    // Nothing to keep, so no request is made at all.
    if (productIds.empty()) return;
    // An explicit array, as the handler refuses any other type.
    Json ids = Json::array();
    for (const auto& id : productIds) ids.push_back(id);
    _post("keepProductFigures", Json{{"productIds", ids}}, [&] {
        _keepProductFiguresHere(productIds);
        return Json();
    });
}

bool FirestoreService::createReceipt(const ReceiptModel& receipt) {
    return _post("createReceipt", Json{{"receipt", receipt.toJson()}}, [&] {
        return Json(_createReceiptHere(receipt));
    }).get<bool>();
}

bool FirestoreService::createSalesReturn(const SalesReturnModel& salesReturn) {
    return _post("createSalesReturn", Json{{"salesReturn", salesReturn.toJson()}}, [&] {
        return Json(_createSalesReturnHere(salesReturn));
    }).get<bool>();
}

bool FirestoreService::createSupplierPayment(const SupplierPaymentModel& payment) {
    return _post("createSupplierPayment", Json{{"payment", payment.toJson()}}, [&] {
        return Json(_createSupplierPaymentHere(payment));
    }).get<bool>();
}

void FirestoreService::createCommission(const CommissionModel& commission) {
    _post("createCommission", Json{{"commission", commission.toJson()}}, [&] {
        _createCommissionHere(commission);
        return Json();
    });
}

void FirestoreService::saveCommissionSettings(double commissionRate, double minProfitMarginPercent) {
    _post("saveCommissionSettings",
          Json{{"commissionRate", commissionRate}, {"minProfitMarginPercent", minProfitMarginPercent}}, [&] {
              _saveCommissionSettingsHere(commissionRate, minProfitMarginPercent);
              return Json();
          });
}

bool FirestoreService::createPurchase(const PurchaseModel& purchase) {
    return _post("createPurchase", Json{{"purchase", purchase.toJson()}}, [&] {
        return Json(_createPurchaseHere(purchase));
    }).get<bool>();
}

void FirestoreService::updatePurchase(const PurchaseModel& oldPurchase, const PurchaseModel& newPurchase) {
    // Both copies travel, yet only the local body uses the old one; the handler works from "new"
    // alone. A change that relies on oldPurchase would therefore act in process only.
    _post("updatePurchase", Json{{"old", oldPurchase.toJson()}, {"new", newPurchase.toJson()}}, [&] {
        _updatePurchaseHere(oldPurchase, newPurchase);
        return Json();
    });
}

StockAdjustmentModel FirestoreService::requestStockAdjustment(const StockAdjustmentModel& adjustment) {
    // The local body's result is turned into JSON and parsed back just like a remote answer, so a
    // field that toJson or fromJson leaves out is lost on both paths.
    return StockAdjustmentModel::fromJson(_post("requestStockAdjustment", Json{{"adjustment", adjustment.toJson()}},
                                                [&] { return _requestStockAdjustmentHere(adjustment).toJson(); }));
}

void FirestoreService::approveStockAdjustment(const StockAdjustmentModel& adjustment, const std::string& approvedBy) {
    _post("approveStockAdjustment", Json{{"adjustment", adjustment.toJson()}, {"approvedBy", approvedBy}}, [&] {
        _approveStockAdjustmentHere(adjustment, approvedBy);
        return Json();
    });
}

void FirestoreService::rejectStockAdjustment(const std::string& adjustmentId, const std::string& rejectedBy,
                                             const std::string& reason) {
    _post("rejectStockAdjustment",
          Json{{"adjustmentId", adjustmentId}, {"rejectedBy", rejectedBy}, {"reason", reason}}, [&] {
              _rejectStockAdjustmentHere(adjustmentId, rejectedBy, reason);
              return Json();
          });
}

void FirestoreService::submitStockCounting(const StockCountingTaskModel& task,
                                           const std::vector<StockCountEntry>& entries, const std::string& adjustedBy) {
    // Starts as an array so that a count without entries sends []; a default Json would be null,
    // which the handler refuses.
    Json list = Json::array();
    for (const auto& e : entries) list.push_back(e.toJson());
    _post("submitStockCounting", Json{{"task", task.toJson()}, {"entries", list}, {"adjustedBy", adjustedBy}}, [&] {
        _submitStockCountingHere(task, entries, adjustedBy);
        return Json();
    });
}

std::vector<StockFigure> FirestoreService::postVanTransaction(const VanTransactionModel& transaction) {
    // Both paths write their figures through stockFiguresJson, so a single reader serves local and
    // remote answers.
    return stockFiguresOf(_post("postVanTransaction", Json{{"transaction", transaction.toJson()}},
                           [&] { return stockFiguresJson(_postVanTransactionHere(transaction)); }));
}

std::pair<TripModel, bool> FirestoreService::startTripUnlessActive(const TripModel& trip) {
    // Set only when the posting runs in process. The result is then handed back as it is, without
    // a trip through JSON, and the null the body returns is never read.
    std::optional<std::pair<TripModel, bool>> local;
    const Json out = _post("startTripUnlessActive", Json{{"trip", trip.toJson()}}, [&] {
        local = _startTripUnlessActiveHere(trip);
        return Json();
    });
    // Must come before out is read: after a local run out holds null, and inputPart would throw on
    // it.
    if (local) return *local;
    // Reached when the body did not run: the keys are those tripHandler writes. A missing trip
    // throws, while a missing flag counts as not created.
    return {TripModel::fromJson(inputPart(out, "trip")), read::flag(out, "created", false)};
}

TripModel FirestoreService::closeTrip(const std::string& tripId, const std::vector<TripDamage>& damages,
                                     const std::vector<TripExpense>& expenses,
                                     const std::optional<std::string>& shortageNote, double cashDeposited) {
    // Both lists are created up front so that the keys exist even when the loops below add
    // nothing, since the handler requires them.
    Json in{{"tripId", tripId}, {"damages", Json::array()}, {"expenses", Json::array()}, {"cashDeposited", cashDeposited}};
    for (const auto& d : damages) in["damages"].push_back(d.toJson());
    for (const auto& e : expenses) in["expenses"].push_back(e.toJson());
    // Sent only when given; the handler takes the missing key as no note.
    if (shortageNote) in["shortageNote"] = *shortageNote;
    return TripModel::fromJson(_post("closeTrip", in, [&] {
        return _closeTripHere(tripId, damages, expenses, shortageNote, cashDeposited).toJson();
    }));
}

MonthlyClosing FirestoreService::closeMonth(int year, int month) {
    // Same pattern as startTripUnlessActive: a local result is returned directly, and only a
    // remote one is parsed from out.
    std::optional<MonthlyClosing> local;
    const Json out = _post("closeMonth", Json{{"year", year}, {"month", month}}, [&] {
        local = _closeMonthHere(year, month);
        return Json();
    });
    return local ? *local : MonthlyClosing::fromJson(out);
}

bool FirestoreService::createOrder(const OrderModel& order) {
    return _post("createOrder", Json{{"order", order.toJson()}}, [&] { return Json(_createOrderHere(order)); })
        .get<bool>();
}

bool FirestoreService::createExpense(const ExpenseModel& expense) {
    return _post("createExpense", Json{{"expense", expense.toJson()}}, [&] {
        return Json(_createExpenseHere(expense));
    }).get<bool>();
}

void FirestoreService::saveIncentiveConfig(const IncentiveConfigModel& config) {
    _post("saveIncentiveConfig", Json{{"config", config.toJson()}}, [&] {
        _saveIncentiveConfigHere(config);
        return Json();
    });
}

std::string FirestoreService::getNextInvoiceNumber() {
    // Takes no input, so an empty object is sent and the handler ignores it. The number comes back
    // as text.
    return _post("getNextInvoiceNumber", Json::object(), [&] { return Json(_getNextInvoiceNumberHere()); })
        .get<std::string>();
}

}  // namespace tallyvo
