#pragma once
// The owner console's page table: page number -> screen shown in its page
// area. Each screen area registers the pages it has built; a number without
// an entry shows an empty page area, and menus leave out items whose page is
// missing.

#include <functional>
#include <map>
#include <vector>

class QWidget;

namespace tallyvo {

struct AppContext;

// Console pages take no arguments: each opens on its own defaults.
using ConsolePageFactory = std::function<QWidget*(AppContext& ctx)>;

class ConsolePageTable {
public:
    // Registering a number twice, or one outside 0-47, is a programming error
    // (std::logic_error).
    void add(int number, ConsolePageFactory factory);
    const ConsolePageFactory* find(int number) const;
    bool contains(int number) const { return find(number) != nullptr; }
    std::vector<int> numbers() const;

    static constexpr int kFirst = 0;
    static constexpr int kLast = 47;

private:
    std::map<int, ConsolePageFactory> factories_;
};

}  // namespace tallyvo
