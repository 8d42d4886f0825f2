#pragma once
// Pages opened without a route name (menus, app-bar buttons), registered by
// their screen's class name. An area that builds such a screen registers it
// once (screens/screen_routes.cpp); until then menus leave its entries out.

#include <QString>
#include <QStringList>

#include <map>

#include "core/route_table.h"

namespace tallyvo {

class PageRegistry {
public:
    // Registering a name twice is a programming error (std::logic_error).
    void add(const QString& pageName, PageFactory factory);
    const PageFactory* find(const QString& pageName) const;
    bool contains(const QString& pageName) const { return find(pageName) != nullptr; }
    QStringList names() const;

private:
    std::map<QString, PageFactory> factories_;
};

}  // namespace tallyvo
