#include "server/request_handler.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "models/date_time.h"

#include "platform/database/remote_protocol.h"
#include "platform/rights/rights_table.h"
#include "server/server_log.h"
#include "services/day_figures.h"

namespace tallyvo::server {

namespace {

using Code = DatabaseError::Code;

using remote::kMaxReadDocs;
using remote::kMaxReadQueries;

std::string optionalText(const Json& request, const char* key) {
    auto it = request.find(key);
    return it != request.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// What a client is told of a failure: the rules' own words, but never the
// database's (they may name its internals); those go to the server's log.
std::string clientMessage(const DatabaseError& e) {
    switch (e.code()) {
        case Code::Unavailable: return "unavailable: the server's database is busy or out of reach; try again shortly";
        case Code::DataLoss:
        case Code::Internal: return "internal: the server could not answer";
        default: return e.what();
    }
}

Json versionsJson(std::vector<StoredDocument> docs) {
    Json out = Json::array();
    for (auto& d : docs) out.push_back(Json::array({std::move(d.id), d.version, d.data ? std::move(*d.data) : Json()}));
    return out;
}

}  // namespace

// Runs its query again on a worker after every change of its collection and
// pushes the result when the ids or versions differ from the last one sent.
// Changes that arrive while it runs make it run once more, never twice at once.
class LiveSubscription final : public Subscription, public std::enable_shared_from_this<LiveSubscription> {
public:
    LiveSubscription(RequestHandler& handler, Json sub, std::string token, std::string staffToken, Principal who,
                     Query query, RequestHandler::Push push, RequestHandler::Post post, std::chrono::seconds recheck)
        : handler_(handler), sub_(std::move(sub)), token_(std::move(token)), staffToken_(std::move(staffToken)),
          who_(std::move(who)), query_(std::move(query)), push_(std::move(push)), post_(std::move(post)),
          recheck_(recheck), checkedAt_(std::chrono::steady_clock::now()) {}

    ~LiveSubscription() override {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        registration_.remove();
    }

    void start() {
        std::weak_ptr<LiveSubscription> self = weak_from_this();
        registration_ = handler_.db_.watch(query_.collectionPath(), [self] {
            if (auto s = self.lock()) s->changed();
        });
    }

private:
    void changed() {
        {
            std::lock_guard lock(mutex_);
            if (ended_) return;
            if (busy_) {
                again_ = true;
                return;
            }
            busy_ = true;
        }
        std::weak_ptr<LiveSubscription> self = weak_from_this();
        post_([self] {
            if (auto s = self.lock()) s->run();
        });
    }

    void run() {
        while (true) {
            refresh();
            std::lock_guard lock(mutex_);
            if (!again_ || ended_) {
                busy_ = false;
                return;
            }
            again_ = false;
        }
    }

    void refresh() {
        try {
            const auto now = std::chrono::steady_clock::now();
            if (now - checkedAt_ >= recheck_) {
                auto who = handler_.sessions_.resolve(token_, staffToken_);
                if (!who || who->deviceOnly)
                    throw DatabaseError(DatabaseError::Code::Unauthenticated, "the session has ended; sign in again");
                who_ = *who;
                checkedAt_ = now;
            }
            auto docs = handler_.db_.queryStored(query_, handler_.rules_.queryScope(who_, query_));
            for (auto& d : docs) handler_.rules_.redact(who_, d);
            Json versions = Json::array();
            for (const auto& d : docs) versions.push_back(Json::array({d.id, d.version}));
            if (sent_ && versions == last_) return;
            sent_ = true;
            last_ = std::move(versions);
            push_(Json{{"sub", sub_}, {"docs", versionsJson(std::move(docs))}});
        } catch (const std::exception& e) {
            const DatabaseError* error = dynamic_cast<const DatabaseError*>(&e);
            if (!error) logWarning(std::string("error in a live query: ") + e.what());
            {
                std::lock_guard lock(mutex_);
                if (ended_) return;
                ended_ = true;
            }
            if (error && clientMessage(*error) != error->what())
                logWarning(std::string("error in a live query: ") + std::string(error->codeName()) + ": " + e.what());
            push_(Json{{"sub", sub_},
                       {"error", error ? std::string(error->codeName()) : std::string("internal")},
                       {"message", error ? clientMessage(*error) : std::string("internal: the server could not answer")}});
        }
    }

    RequestHandler& handler_;
    const Json sub_;
    const std::string token_;
    const std::string staffToken_;
    Principal who_;  // touched only by run(), one at a time
    const Query query_;
    RequestHandler::Push push_;
    RequestHandler::Post post_;
    const std::chrono::seconds recheck_;
    std::chrono::steady_clock::time_point checkedAt_;
    bool sent_ = false;
    Json last_;
    ListenerRegistration registration_;

    std::mutex mutex_;
    bool busy_ = false;
    bool again_ = false;
    bool ended_ = false;
};

std::shared_ptr<Subscription> RequestHandler::subscribe(const Json& request, Push push, Post post,
                                                        std::chrono::seconds sessionRecheck) {
    auto sub = request.find("sub");
    if (sub == request.end() || !sub->is_number_integer()) throw DatabaseError(Code::InvalidArgument, "missing sub");
    const Principal who = principalOf(request);
    auto spec = request.find("query");
    if (spec == request.end()) throw DatabaseError(Code::InvalidArgument, "missing query");
    Query q = rules_.restrict(who, remote::decodeQuery(&db_, *spec));
    rules_.queryScope(who, q);
    auto s = std::make_shared<LiveSubscription>(*this, *sub, optionalText(request, "token"),
                                                optionalText(request, "staffToken"), who, std::move(q),
                                                std::move(push), std::move(post), sessionRecheck);
    s->start();
    return s;
}

RequestHandler::RequestHandler(PostgresDocumentDatabase& db, SessionResolver& sessions, AccountGateway* accounts)
    : db_(db), sessions_(sessions), accounts_(accounts), rules_(db), postings_(db) {}

Json RequestHandler::handle(const Json& request, const std::string& peer) {
    const auto started = std::chrono::steady_clock::now();
    Json answer = Json::object();
    auto id = request.find("id");
    answer["id"] = id != request.end() ? *id : Json();
    try {
        Json result = dispatch(remote::textField(request, "op"), request, peer);
        for (auto it = result.begin(); it != result.end(); ++it) answer[it.key()] = std::move(it.value());
    } catch (const DatabaseError& e) {
        answer["error"] = std::string(e.codeName());
        answer["message"] = clientMessage(e);
        logFailure(request, peer, e);
    } catch (const std::exception& e) {
        // Details stay on the server: they may name internals.
        answer["error"] = "internal";
        answer["message"] = "internal: the server could not answer";
        logWarning("error in " + requestName(request) + " from " + peer + ": " + e.what());
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (took >= slowRequest_)
        if (auto line = slowLines_.admit("slow request: " + requestName(request) + " from " + peer + " took " +
                                         std::to_string(took.count()) + " ms"))
            logInfo(*line);
    return answer;
}

std::string RequestHandler::requestName(const Json& request) {
    auto op = request.find("op");
    std::string name = op != request.end() && op->is_string() ? op->get<std::string>() : std::string("(no op)");
    auto posting = request.find("name");
    if (name == "posting" && posting != request.end() && posting->is_string()) name += " " + posting->get<std::string>();
    return name;
}

// Refusals by the rules and the limits are the operator's to see; a lost
// race ("aborted") or a missing document is an ordinary answer.
void RequestHandler::logFailure(const Json& request, const std::string& peer, const DatabaseError& e) {
    switch (e.code()) {
        case Code::PermissionDenied:
        case Code::Unauthenticated:
        case Code::ResourceExhausted:
        case Code::InvalidArgument:
            if (auto line = refusedLines_.admit("refused " + requestName(request) + " from " + peer + ": " +
                                                std::string(e.codeName()) + ": " + e.what()))
                logInfo(*line);
            break;
        case Code::Internal:
        case Code::DataLoss:
        case Code::Unavailable:
            logWarning("error in " + requestName(request) + " from " + peer + ": " + std::string(e.codeName()) +
                       ": " + e.what());
            break;
        default: break;
    }
}

Json RequestHandler::dispatch(const std::string& op, const Json& request, const std::string& peer) {
    if (op == "get") return get(principalOf(request), request);
    if (op == "query") return query(principalOf(request), request);
    if (op == "read") return read(principalOf(request), request);
    if (op == "held") return held(principalOf(request), request);
    if (op == "aggregate") return aggregate(principalOf(request), request);
    if (op == "commit") return commit(principalOf(request), request);
    if (op == "posting") return posting(principalOf(request), request);
    if (accounts_ != nullptr && accounts_->handles(op)) return accounts_->call(op, request, peer);
    throw DatabaseError(Code::InvalidArgument, "unknown operation");
}

Principal RequestHandler::principalOf(const Json& request) {
    const std::string token = optionalText(request, "token");
    if (token.empty()) throw DatabaseError(Code::Unauthenticated, "sign in first");
    auto who = sessions_.resolve(token, optionalText(request, "staffToken"));
    if (!who) throw DatabaseError(Code::Unauthenticated, "the session has ended; sign in again");
    if (who->deviceOnly) throw DatabaseError(Code::PermissionDenied, "sign a user in on this device first");
    return *who;
}

Json RequestHandler::get(const Principal& who, const Json& request) {
    const std::string& path = remote::textField(request, "path");
    const std::string& id = remote::textField(request, "doc");
    docdb::splitCollectionPath(path);
    docdb::checkDocumentId(id);
    rules_.checkReadable(who, path);
    StoredDocument doc = db_.getStored(path, id);
    Json out = Json::object();
    if (rules_.canRead(who, doc)) {
        rules_.redact(who, doc);
        out["version"] = doc.version;
        out["data"] = doc.data ? *doc.data : Json();
    } else {
        out["version"] = 0;
        out["data"] = nullptr;
    }
    return out;
}

// A page at a time: the server never holds more of an answer than a page,
// however long the query's result. A request that does not ask for pages
// gets its whole answer only when one page holds it.
Json RequestHandler::query(const Principal& who, const Json& request) {
    auto spec = request.find("query");
    if (spec == request.end()) throw DatabaseError(Code::InvalidArgument, "missing query");
    const Query q = rules_.restrict(who, remote::decodeQuery(&db_, *spec));
    const auto scope = rules_.queryScope(who, q);
    const auto paged = request.find("page");
    const bool pages = paged != request.end() && paged->is_boolean() && paged->get<bool>();
    std::vector<std::string> after;
    if (auto cursor = request.find("after"); cursor != request.end()) {
        if (!pages || !cursor->is_array()) throw DatabaseError(Code::InvalidArgument, "bad page cursor");
        for (const auto& key : *cursor) {
            if (!key.is_string()) throw DatabaseError(Code::InvalidArgument, "bad page cursor");
            after.push_back(key.get<std::string>());
        }
        if (after.empty()) throw DatabaseError(Code::InvalidArgument, "bad page cursor");
    }
    StoredPage page = db_.queryPage(q, scope, after, pageRows_, pageBytes_);
    if (!pages && !page.next.empty())
        throw DatabaseError(Code::ResourceExhausted,
                            "the answer holds more than one page (" + std::to_string(pageRows_) +
                                " documents or " + std::to_string(pageBytes_ / 1024) +
                                " kB): read it a page at a time");
    for (auto& d : page.docs) rules_.redact(who, d);
    Json out = Json::object();
    out["docs"] = versionsJson(std::move(page.docs));
    if (!page.next.empty()) out["next"] = std::move(page.next);
    return out;
}

// Figures of a query, under the rules of "query": only rows of the
// principal's business count, so another business's documents add nothing.
Json RequestHandler::aggregate(const Principal& who, const Json& request) {
    auto spec = request.find("query");
    auto aggregationSpec = request.find("aggregation");
    if (spec == request.end() || aggregationSpec == request.end())
        throw DatabaseError(Code::InvalidArgument, "missing query or aggregation");
    const Query q = rules_.restrict(who, remote::decodeQuery(&db_, *spec));
    const Aggregation a = remote::decodeAggregation(*aggregationSpec);
    docdb::checkAggregation(q, a);
    const auto scope = rules_.aggregateScope(who, q, a);
    return Json{{"groups", remote::encodeGroups(db_.aggregateStored(q, a, scope))}};
}

// The (collection, id) of each document asked for, each checked and readable by the principal.
std::vector<std::pair<std::string, std::string>> RequestHandler::readableDocs(const Principal& who,
                                                                              const Json& docSpecs) {
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& d : docSpecs) {
        if (!d.is_array() || d.size() != 2 || !d[0].is_string() || !d[1].is_string())
            throw DatabaseError(Code::InvalidArgument, "bad document read");
        keys.emplace_back(d[0].get<std::string>(), d[1].get<std::string>());
        docdb::splitCollectionPath(keys.back().first);
        docdb::checkDocumentId(keys.back().second);
        rules_.checkReadable(who, keys.back().first);
    }
    return keys;
}

// Whether another business holds each document: what a write to it would
// be refused for, and no more (a restore's check names such ids before it
// writes). Its contents stay unread; only the roles that restore ask.
Json RequestHandler::held(const Principal& who, const Json& request) {
    const Json& docSpecs = remote::listField(request, "docs");
    if (docSpecs.size() > kMaxReadDocs) throw DatabaseError(Code::InvalidArgument, "too many reads in one request");
    const auto role = rights::roleNamed(who.role);
    if (who.business.empty() || who.deviceOnly || !role || !rights::rolesOfAction("backupRestore").contains(*role))
        throw DatabaseError(Code::PermissionDenied, "not allowed");
    const auto keys = readableDocs(who, docSpecs);
    // An id this business could never own is answered alike whether
    // another holds it or not (a write to it is refused either way), so
    // the answer tells nothing of another business's days, months or vans.
    std::vector<std::pair<std::string, std::string>> asked;
    std::vector<bool> ownable;
    for (const auto& k : keys) {
        ownable.push_back(rules_.couldOwn(who, k.first, k.second));
        if (ownable.back()) asked.push_back(k);
    }
    const auto found = asked.empty() ? PostgresDocumentDatabase::StoredReads{} : db_.readStored(asked, {});
    Json out = Json::array();
    std::size_t next = 0;
    for (bool mayOwn : ownable) {
        if (!mayOwn) {
            out.push_back(true);
            continue;
        }
        const auto& d = found.docs[next++];
        out.push_back(d.version != 0 && d.business != std::optional<std::string>(who.business) &&
                      !(d.id == who.uid && !d.business));
    }
    return Json{{"held", std::move(out)}};
}

// Several documents and queries in one request (a transaction reading
// ahead), each under the rules of "get" and "query".
Json RequestHandler::read(const Principal& who, const Json& request) {
    const Json& docSpecs = remote::listField(request, "docs");
    const Json& querySpecs = remote::listField(request, "queries");
    if (docSpecs.size() > kMaxReadDocs || querySpecs.size() > kMaxReadQueries)
        throw DatabaseError(Code::InvalidArgument, "too many reads in one request");
    const auto keys = readableDocs(who, docSpecs);
    std::vector<std::pair<Query, std::optional<std::string>>> queries;
    // Each query read ahead holds at most a page: read one row more to know.
    const auto capped = static_cast<std::int64_t>(pageRows_) + 1;
    for (const auto& spec : querySpecs) {
        Query q = rules_.restrict(who, remote::decodeQuery(&db_, spec));
        auto scope = rules_.queryScope(who, q);
        if (!q.limitCount() || *q.limitCount() > capped) q = q.limit(capped);
        queries.emplace_back(std::move(q), std::move(scope));
    }
    auto found = db_.readStored(keys, queries);
    for (const auto& list : found.queries)
        if (list.size() > pageRows_)
            throw DatabaseError(Code::ResourceExhausted, "a query read ahead holds more than " +
                                                             std::to_string(pageRows_) +
                                                             " documents: read it a page at a time");
    Json docs = Json::array();
    for (auto& d : found.docs) {
        if (rules_.canRead(who, d)) {
            rules_.redact(who, d);
            docs.push_back(Json::array({d.version, d.data ? std::move(*d.data) : Json()}));
        } else {
            docs.push_back(Json::array({0, nullptr}));
        }
    }
    Json results = Json::array();
    for (auto& list : found.queries) {
        for (auto& d : list) rules_.redact(who, d);
        results.push_back(versionsJson(std::move(list)));
    }
    return Json{{"docs", std::move(docs)}, {"queries", std::move(results)}};
}

namespace {
// Seconds east of UTC a device may name (zones run from -12:00 to +14:00).
constexpr std::int64_t kMostZoneOffset = 18 * 3600;

// The device's offset from UTC a request names, in seconds.
std::int64_t zoneOffsetOf(const Json& request) {
    const std::int64_t offset = remote::wholeField(request, "zone");
    if (offset < -kMostZoneOffset || offset > kMostZoneOffset)
        throw DatabaseError(Code::InvalidArgument, "bad time zone offset");
    return offset;
}
}  // namespace

Json RequestHandler::commit(const Principal& who, const Json& request) {
    std::vector<ReadCheck> reads;
    for (const auto& r : remote::listField(request, "reads")) {
        if (!r.is_array() || r.size() != 3 || !r[0].is_string() || !r[1].is_string() || !r[2].is_number_integer())
            throw DatabaseError(Code::InvalidArgument, "bad read");
        ReadCheck check{r[0].get<std::string>(), r[1].get<std::string>(), r[2].get<std::int64_t>()};
        docdb::splitCollectionPath(check.collectionPath);
        docdb::checkDocumentId(check.id);
        rules_.checkReadable(who, check.collectionPath);
        reads.push_back(std::move(check));
    }
    std::vector<QueryCheck> queries;
    for (const auto& q : remote::listField(request, "queries")) {
        if (!q.is_array() || q.size() != 2 || !q[1].is_array()) throw DatabaseError(Code::InvalidArgument, "bad query read");
        QueryCheck check{rules_.restrict(who, remote::decodeQuery(&db_, q[0])), std::nullopt, {}};
        check.business = rules_.queryScope(who, check.query);
        for (const auto& e : q[1]) {
            if (!e.is_array() || e.size() != 2 || !e[0].is_string() || !e[1].is_number_integer())
                throw DatabaseError(Code::InvalidArgument, "bad query read");
            check.result.emplace_back(e[0].get<std::string>(), e[1].get<std::int64_t>());
        }
        queries.push_back(std::move(check));
    }
    std::vector<Write> writes;
    for (const auto& w : remote::listField(request, "writes")) writes.push_back(remote::decodeWrite(w));
    std::vector<Write> after;
    if (request.contains("after"))
        for (const auto& w : remote::listField(request, "after")) after.push_back(remote::decodeWrite(w));
    // Audit entries are the server's to stamp, and stand only with the write they record.
    for (const auto& w : after)
        if (w.collectionPath == "audit_logs") throw DatabaseError(Code::PermissionDenied, "not allowed");
    rules_.stampBusiness(who, writes);
    rules_.stampBusiness(who, after);
    AccessRules::workOut(writes);
    AccessRules::workOut(after);
    rules_.stampNotices(who, writes);
    rules_.stampNotices(who, after);
    const std::size_t clientWrites = writes.size();
    rules_.addAuditEntries(who, writes);
    const std::set<std::string> expenseDays = expenseDaysOf(writes);
    for (const auto& w : writes)
        if (w.collectionPath == "audit_logs") {
            std::optional<std::int64_t> zone;
            if (request.contains("zone")) zone = zoneOffsetOf(request);
            rules_.stampAuditEntries(who, postings_.userFor(who).name, zone, writes, clientWrites);
            break;
        }
    rules_.dropForeignRemovals(who, writes);
    Json out = Json::object();
    const bool checked = !(writes.empty() && reads.empty() && queries.empty());
    // A single write after the commit rides on the commit's last round trip.
    std::optional<FollowUpCommit> followUp;
    if (checked && after.size() == 1) followUp = FollowUpCommit{std::move(after), rules_.guard(who), std::nullopt};
    out["version"] = checked ? db_.commitChecked(reads, queries, std::move(writes), rules_.guard(who),
                                                 // A document the principal may not see was seen as missing.
                                                 [&](const StoredDocument& doc) { return rules_.canRead(who, doc); },
                                                 followUp ? &*followUp : nullptr)
                             : 0;
    // Each after-commit write: null, or the error it met.
    auto outcome = [](const std::optional<DatabaseError>& failure) {
        if (failure && clientMessage(*failure) != failure->what())
            logWarning(std::string("error in an after-commit write: ") + failure->what());
        return failure ? Json{{"error", std::string(failure->codeName())}, {"message", clientMessage(*failure)}}
                       : Json();
    };
    if (followUp) {
        out["after"] = Json::array({outcome(followUp->failure)});
    } else if (!after.empty()) {
        // Each in a commit of its own, once the transaction has committed.
        Json outcomes = Json::array();
        for (auto& w : after) {
            std::optional<DatabaseError> failure;
            try {
                db_.commitChecked({}, {}, {std::move(w)}, rules_.guard(who));
            } catch (const DatabaseError& e) {
                failure = e;
            } catch (const std::exception&) {
                failure = DatabaseError(Code::Internal, "the server could not answer");
            }
            outcomes.push_back(outcome(failure));
        }
        out["after"] = std::move(outcomes);
    }
    if (!expenseDays.empty()) refreshExpenseDays(who, expenseDays);
    return out;
}

// The days an expense write touches: the stored date and the written one.
std::set<std::string> RequestHandler::expenseDaysOf(const std::vector<Write>& writes) {
    std::set<std::string> days;
    const auto dayOf = [&](const std::optional<Json>& doc) {
        if (!doc || !doc->is_object()) return;
        const auto it = doc->find("date");
        if (it == doc->end() || !it->is_string()) return;
        const std::string day = it->get_ref<const std::string&>().substr(0, 10);
        if (day_figures::isDayText(day)) days.insert(day);
    };
    for (const auto& w : writes) {
        if (w.collectionPath != "expenses") continue;
        const StoredDocument stored = db_.getStored(w.collectionPath, w.id);
        if (stored.version != 0) dayOf(stored.data);
        if (w.kind != WriteKind::Delete) dayOf(std::optional<Json>(w.data));
    }
    return days;
}

// An expense edited or removed by hand moves its days' figures as its
// posting did: they are worked out again from the stored records.
void RequestHandler::refreshExpenseDays(const Principal& who, const std::set<std::string>& days) {
    Json list = Json::array();
    for (const auto& d : days) list.push_back(d);
    try {
        const Json answer = postings_.run(who, "refreshDayFigures", Json{{"days", list}});
        if (const auto r = answer.find("refusal"); r != answer.end())
            logWarning("day figures after an expense write were not kept: " + r->dump());
    } catch (const std::exception& e) {
        logWarning(std::string("day figures after an expense write were not kept: ") + e.what());
    }
}


// A posting runs here, for the principal (posting_runner.h); its writes are
// the posting's, not the client's.
Json RequestHandler::posting(const Principal& who, const Json& request) {
    const auto input = request.find("input");
    if (input == request.end()) throw DatabaseError(Code::InvalidArgument, "missing posting input");
    // The stamps a posting writes as local-time text are the asking device's
    // local time, as when it posts on its own database: the server's own
    // zone never shifts them.
    std::optional<clock::ThreadZone> zone;
    if (request.contains("zone")) zone.emplace(std::make_shared<FixedZone>(zoneOffsetOf(request)));
    return postings_.run(who, remote::textField(request, "name"), *input);
}

}  // namespace tallyvo::server
