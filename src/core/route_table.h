#pragma once
// Named pages: each screen area registers a factory under its route name
// (see docs/architecture.md). The names, their framing and the roles that
// may open them are fixed in core/access_policy.cpp.

#include <QString>

#include <any>
#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace tallyvo {

struct AppContext;

// Builds the page of a route from its argument. The argument is whatever
// the caller passed (std::any, empty when none); a factory reads it with
// routeArg<T>() and throws on a wrong type or a missing required argument.
using PageFactory = std::function<QWidget*(AppContext& ctx, const std::any& args)>;

class RouteTable {
public:
    // Registers the page of a name listed in routeRules(); registering an
    // unlisted name or one twice is a programming error (std::logic_error).
    void add(const QString& name, PageFactory factory);
    // The factory of an exact name, or nullptr.
    const PageFactory* find(const QString& name) const;
    bool contains(const QString& name) const { return find(name) != nullptr; }
    QStringList names() const;

    // The page shown for a name without a page: receives the name as a QString.
    void setNotFound(PageFactory factory) { notFound_ = std::move(factory); }
    const PageFactory& notFound() const { return notFound_; }

private:
    std::map<QString, PageFactory> factories_;
    PageFactory notFound_;
};

// The argument as T: an empty argument gives nullopt; any other type throws
// std::bad_any_cast.
template <class T>
std::optional<T> optionalRouteArg(const std::any& args) {
    if (!args.has_value()) return std::nullopt;
    return std::any_cast<T>(args);
}

// A required argument of type T (std::bad_any_cast when missing or wrong).
template <class T>
const T& requiredRouteArg(const std::any& args) {
    return std::any_cast<const T&>(args);
}

}  // namespace tallyvo
