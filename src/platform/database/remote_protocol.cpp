#include "platform/database/remote_protocol.h"

namespace tallyvo::remote {

namespace {

using Code = DatabaseError::Code;

DatabaseError invalid(const std::string& what) { return DatabaseError(Code::InvalidArgument, what); }

const char* opName(FilterOp op) {
    switch (op) {
        case FilterOp::Equal: return "==";
        case FilterOp::GreaterThan: return ">";
        case FilterOp::GreaterOrEqual: return ">=";
        case FilterOp::LessOrEqual: return "<=";
    }
    return "==";
}

const char* kindName(WriteKind kind) {
    switch (kind) {
        case WriteKind::Set: return "set";
        case WriteKind::Merge: return "merge";
        case WriteKind::Update: return "update";
        case WriteKind::Delete: return "delete";
    }
    return "set";
}

}  // namespace

std::string encodeFrame(const Json& message) {
    const auto bytes = Json::to_cbor(message);
    return std::string(bytes.begin(), bytes.end());
}

Json decodeFrame(std::string_view frame) {
    Json message;
    try {
        const auto* p = reinterpret_cast<const std::uint8_t*>(frame.data());
        message = Json::from_cbor(p, p + frame.size(), true, true, Json::cbor_tag_handler_t::store);
    } catch (const Json::exception&) {
        throw invalid("unreadable message");
    }
    if (!message.is_object()) throw invalid("a message must be a map");
    return message;
}

Json encodeQuery(const Query& query) {
    Json spec = Json::object();
    spec["path"] = query.collectionPath();
    Json where = Json::array();
    for (const auto& f : query.filters()) where.push_back(Json::array({f.field, opName(f.op), f.value}));
    spec["where"] = std::move(where);
    Json order = Json::array();
    for (const auto& o : query.orders())
        order.push_back(Json::array({o.field, o.direction == Direction::Descending ? "desc" : "asc"}));
    spec["order"] = std::move(order);
    if (query.limitCount()) spec["limit"] = *query.limitCount();
    return spec;
}

Query decodeQuery(DocumentDatabase* db, const Json& spec) {
    if (!spec.is_object()) throw invalid("a query must be a map");
    Query q = CollectionRef(db, textField(spec, "path"));
    for (const auto& f : listField(spec, "where")) {
        if (!f.is_array() || f.size() != 3 || !f[0].is_string() || !f[1].is_string()) throw invalid("bad filter");
        q = q.where(f[0].get<std::string>(), f[1].get<std::string>(), f[2]);
    }
    for (const auto& o : listField(spec, "order")) {
        if (!o.is_array() || o.size() != 2 || !o[0].is_string() || !o[1].is_string()) throw invalid("bad order");
        const std::string& dir = o[1].get_ref<const std::string&>();
        if (dir != "asc" && dir != "desc") throw invalid("bad order direction");
        q = q.orderBy(o[0].get<std::string>(), dir == "desc" ? Direction::Descending : Direction::Ascending);
    }
    if (spec.contains("limit")) q = q.limit(wholeField(spec, "limit"));
    return q;
}

Json encodeWrite(const Write& write) {
    return Json::array({kindName(write.kind), write.collectionPath, write.id,
                        write.kind == WriteKind::Delete ? Json() : write.data});
}

Json encodeWrite(Write&& write) {
    Json data = write.kind == WriteKind::Delete ? Json() : std::move(write.data);
    return Json::array({kindName(write.kind), std::move(write.collectionPath), std::move(write.id), std::move(data)});
}

Write decodeWrite(const Json& spec) {
    if (!spec.is_array() || spec.size() != 4 || !spec[0].is_string() || !spec[1].is_string() ||
        !spec[2].is_string())
        throw invalid("bad write");
    Write w;
    const std::string& kind = spec[0].get_ref<const std::string&>();
    if (kind == "set") w.kind = WriteKind::Set;
    else if (kind == "merge") w.kind = WriteKind::Merge;
    else if (kind == "update") w.kind = WriteKind::Update;
    else if (kind == "delete") w.kind = WriteKind::Delete;
    else throw invalid("bad write kind");
    w.collectionPath = spec[1].get<std::string>();
    w.id = spec[2].get<std::string>();
    docdb::splitCollectionPath(w.collectionPath);
    docdb::checkDocumentId(w.id);
    if (w.kind != WriteKind::Delete) {
        if (!spec[3].is_object()) throw invalid("document data must be a map");
        w.data = spec[3];
    }
    return w;
}

DatabaseError::Code codeOfName(std::string_view name) {
    for (auto code : {Code::NotFound, Code::InvalidArgument, Code::FailedPrecondition, Code::Aborted,
                      Code::Unavailable, Code::DataLoss, Code::PermissionDenied, Code::Unauthenticated})
        if (DatabaseError::codeName(code) == name) return code;
    return Code::Internal;
}

const std::string& textField(const Json& message, std::string_view key) {
    auto it = message.find(key);
    if (it == message.end() || !it->is_string()) throw invalid("missing text field " + std::string(key));
    return it->get_ref<const std::string&>();
}

std::int64_t wholeField(const Json& message, std::string_view key) {
    auto it = message.find(key);
    if (it == message.end() || !(it->is_number_integer() || it->is_number_unsigned()))
        throw invalid("missing whole number field " + std::string(key));
    return it->get<std::int64_t>();
}

const Json& listField(const Json& message, std::string_view key) {
    static const Json kEmpty = Json::array();
    auto it = message.find(key);
    if (it == message.end()) return kEmpty;
    if (!it->is_array()) throw invalid("field " + std::string(key) + " must be a list");
    return *it;
}

}  // namespace tallyvo::remote
