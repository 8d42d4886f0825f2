#pragma once
// The page stack of the one main window. Pages are plain widgets; the top
// one is shown. Named routes go through the route table and its role guard;
// pages without a name are pushed directly.
//
// A removed page is taken out of the stack at once and deleted later, so a
// page may pop or replace itself from its own slot.

#include <QObject>
#include <QPointer>
#include <QString>

#include <any>
#include <functional>
#include <vector>

class QStackedWidget;
class QWidget;

namespace tallyvo {

struct AppContext;
class RouteTable;

class Navigator : public QObject {
    Q_OBJECT
public:
    // Called with the value a page returns when it is popped (empty when it
    // returns none). Not called when a page is replaced or cleared away.
    using ResultHandler = std::function<void(const std::any& result)>;
    // Wraps a page in the desktop frame; the default shows pages unframed.
    using Framer = std::function<QWidget*(QWidget* page)>;

    Navigator(AppContext& ctx, const RouteTable& routes, QStackedWidget* host,
              QObject* parent = nullptr);
    ~Navigator() override;

    void setFramer(Framer framer) { framer_ = std::move(framer); }

    // Named routes. Each returns the page opened, or nullptr when the route
    // could not be built (a wrong or missing argument; logged). A route the
    // signed-in user may not open opens the user's home instead (routeRefused
    // is emitted), or "/login" when nobody is signed in.
    QWidget* push(const QString& name, std::any args = {}, ResultHandler onResult = {});
    QWidget* replace(const QString& name, std::any args = {});
    QWidget* clearAndPush(const QString& name, std::any args = {});

    // Pages without a name (the route table is not consulted).
    void pushPage(QWidget* page, bool framed = true, ResultHandler onResult = {});
    void replacePage(QWidget* page, bool framed = false);
    void clearAndPushPage(QWidget* page, bool framed = false);

    // Pops `page` (or the page that holds the widget) when it is the top
    // page, handing `result` to its pusher. False when it is not on top.
    bool pop(QWidget* pageOrChild, std::any result = {});
    // Takes the top page out of the stack without closing it (a page moving
    // back into the page it came from): its frame goes, the page comes back
    // without a parent and hidden (show it in its new place), and its pusher
    // hears nothing. Nullptr when `page` is not the top page.
    QWidget* take(QWidget* page);

    int depth() const { return static_cast<int>(stack_.size()); }
    QWidget* topPage() const;
    QWidget* pageAt(int index) const;
    // The route name a page was opened under ("" for an unnamed page).
    QString nameOf(const QWidget* page) const;
    QString topName() const;
    // Whether the page (or the page holding the widget) is in the stack.
    bool contains(const QWidget* pageOrChild) const;
    bool isTop(const QWidget* pageOrChild) const;
    // The page in the stack holding the widget, or nullptr.
    QWidget* pageOf(const QWidget* widget) const;

    QStackedWidget* host() const { return host_; }
    const RouteTable& routes() const { return routes_; }

    // Whether the widget belongs to a page that has left the stack (it is
    // waiting to be deleted). Late results are not applied to such a page.
    static bool isRemoved(const QWidget* widget);

signals:
    void stackChanged();
    // A named route was refused for the signed-in user's role.
    void routeRefused(const QString& name);

private:
    struct Entry {
        QPointer<QWidget> page;
        QPointer<QWidget> shown;  // the frame around the page, or the page
        QPointer<QWidget> focus;  // where the keyboard was when a page covered it
        QString name;
        ResultHandler onResult;
    };
    enum class Op { Push, Replace, Clear };

    QWidget* openNamed(Op op, const QString& name, std::any args, ResultHandler onResult);
    QWidget* build(const QString& name, const std::any& args);
    void place(Op op, QWidget* page, bool framed, const QString& name, ResultHandler onResult);
    void removeEntry(Entry& entry);
    // The keyboard starts in a new page's first field, and comes back to
    // where it was on a page uncovered again.
    void keepFocusOf(Entry& covered);
    void focusOnTop();
    int indexOf(const QWidget* pageOrChild) const;

    AppContext& ctx_;
    const RouteTable& routes_;
    QStackedWidget* host_;
    Framer framer_;
    std::vector<Entry> stack_;
};

}  // namespace tallyvo
