/*
 * Runs the window's page stack, where named and ready-made pages meet in one placing step. A named
 * page first passes the role check, which may change the target, and is then built from the route
 * table; a ready-made page skips both. Placing updates the entries and the stacked widget
 * together, so the last entry is the page on screen. Leaving pages are marked as removed and
 * deleted later, while each covered page remembers its focused widget for its return.
 */
#include "core/navigator.h"

#include <QLabel>
#include <QStackedWidget>
#include <QWidget>

#include <exception>
#include <string>

#include "core/access_policy.h"
#include "core/first_field.h"
#include "core/app_context.h"
#include "core/route_args.h"
#include "core/route_table.h"
#include "services/service_log.h"
#include "services/session.h"

namespace tallyvo {

// Only references are kept, so the context and the route table must outlive the navigator. The
// session is read from the context at each opening, so it may be set after construction.
Navigator::Navigator(AppContext& ctx, const RouteTable& routes, QStackedWidget* host,
                     QObject* parent)
    : QObject(parent), ctx_(ctx), routes_(routes), host_(host) {}

Navigator::~Navigator() = default;

QWidget* Navigator::push(const QString& name, std::any args, ResultHandler onResult) {
    return openNamed(Op::Push, name, std::move(args), std::move(onResult));
}

QWidget* Navigator::replace(const QString& name, std::any args) {
    return openNamed(Op::Replace, name, std::move(args), {});
}

QWidget* Navigator::clearAndPush(const QString& name, std::any args) {
    return openNamed(Op::Clear, name, std::move(args), {});
}

void Navigator::pushPage(QWidget* page, bool framed, ResultHandler onResult) {
    place(Op::Push, page, framed, {}, std::move(onResult));
}

void Navigator::replacePage(QWidget* page, bool framed) { place(Op::Replace, page, framed, {}, {}); }

void Navigator::clearAndPushPage(QWidget* page, bool framed) {
    place(Op::Clear, page, framed, {}, {});
}

QWidget* Navigator::openNamed(Op op, const QString& name, std::any args, ResultHandler onResult) {
    QString target = name;
    const std::optional<UserModel> user =
        ctx_.session ? ctx_.session->currentUser() : std::optional<UserModel>{};
    const RouteVerdict verdict = checkRoute(name.toStdString(), user);
    if (verdict.kind != RouteVerdict::Kind::Open) {
        logLine("Route " + name.toStdString() + " refused; opening " + verdict.redirect);
        target = QString::fromStdString(verdict.redirect);
        // The argument was meant for the refused route; the page opened instead may expect another
        // type and would fail to build.
        args.reset();
        if (user && user->role == UserRole::salesman && target == QLatin1String("/salesman"))
            args = SalesmanArgs{user->id, user->name};
        if (verdict.kind == RouteVerdict::Kind::Refused) emit routeRefused(name);
    }
    // Building comes before any change to the stack: when it fails, even a replace or a clear
    // leaves the current pages in place.
    QWidget* page = build(target, args);
    if (!page) return nullptr;
    // Framing follows the page really opened, and the pusher's handler goes with it, also after a
    // redirect.
    place(op, page, isFramedRoute(target.toStdString()), target, std::move(onResult));
    return page;
}

QWidget* Navigator::build(const QString& name, const std::any& args) {
    try {
        if (const PageFactory* factory = routes_.find(name)) return (*factory)(ctx_, args);
        if (routes_.notFound()) return routes_.notFound()(ctx_, std::any(name));
        auto* label = new QLabel(QStringLiteral("Route %1 not found").arg(name));
        label->setAlignment(Qt::AlignCenter);
        return label;
    } catch (const std::bad_any_cast&) {
        logLine("Cannot open route " + name.toStdString() + ": wrong or missing argument");
    } catch (const std::exception& e) {
        logLine("Cannot open route " + name.toStdString() + ": " + e.what());
    }
    return nullptr;
}

void Navigator::place(Op op, QWidget* page, bool framed, const QString& name,
                      ResultHandler onResult) {
    if (!page) return;
    // On an empty stack a replace has nothing to remove and simply adds the page.
    if (op == Op::Replace && !stack_.empty()) {
        removeEntry(stack_.back());
        stack_.pop_back();
    } else if (op == Op::Clear) {
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) removeEntry(*it);
        stack_.clear();
    }
    // Must run before the new page is shown and takes the focus, or the covered page's own widget
    // would no longer be the one found.
    if (op == Op::Push && !stack_.empty()) keepFocusOf(stack_.back());
    QWidget* shown = (framed && framer_) ? framer_(page) : page;
    stack_.push_back({page, shown, {}, name, std::move(onResult)});
    host_->addWidget(shown);
    host_->setCurrentWidget(shown);
    focusOnTop();
    emit stackChanged();
}

void Navigator::removeEntry(Entry& entry) {
    // The mark outlives the stack entry, so a late result can still tell that its page has gone
    // while deletion is pending.
    if (entry.page) entry.page->setProperty("tallyvoRemoved", true);
    if (entry.shown) {
        host_->removeWidget(entry.shown);
        entry.shown->hide();
        // Deletion waits for the event loop because the call may come from a slot of this very
        // page.
        entry.shown->deleteLater();
    }
}

void Navigator::keepFocusOf(Entry& covered) {
    QWidget* held = host_->window()->focusWidget();
    covered.focus = (held && covered.shown && covered.shown->isAncestorOf(held)) ? held : nullptr;
}

void Navigator::focusOnTop() {
    Entry& top = stack_.back();
    // The remembered widget may have been deleted, hidden or disabled while covered; then the page
    // starts at its first field again.
    if (top.focus && top.focus->isVisibleTo(top.shown) && top.focus->isEnabled()) {
        top.focus->setFocus(Qt::OtherFocusReason);
        return;
    }
    focusFirstField(top.page);
}

bool Navigator::pop(QWidget* pageOrChild, std::any result) {
    const int index = indexOf(pageOrChild);
    // With three pages, a widget on the middle one gives index 1, not 2, so nothing is popped.
    if (index < 0 || index != depth() - 1) return false;
    // Moved out first, since the handler is still needed after the entry has left the stack.
    Entry entry = std::move(stack_.back());
    stack_.pop_back();
    removeEntry(entry);
    if (!stack_.empty() && stack_.back().shown) {
        host_->setCurrentWidget(stack_.back().shown);
        focusOnTop();
    }
    emit stackChanged();
    // Called last, when the uncovered page is already current, so the handler may itself open or
    // pop pages.
    if (entry.onResult) entry.onResult(result);
    return true;
}

QWidget* Navigator::take(QWidget* page) {
    if (!page || stack_.empty() || stack_.back().page != page) return nullptr;
    Entry entry = std::move(stack_.back());
    stack_.pop_back();
    if (entry.shown) host_->removeWidget(entry.shown);
    // Detaches the page from its frame, which would otherwise delete it as a child.
    page->setParent(nullptr);
    if (entry.shown && entry.shown != page) {
        entry.shown->hide();
        entry.shown->deleteLater();
    }
    if (!stack_.empty() && stack_.back().shown) host_->setCurrentWidget(stack_.back().shown);
    emit stackChanged();
    return page;
}

QWidget* Navigator::topPage() const { return stack_.empty() ? nullptr : stack_.back().page.data(); }

QWidget* Navigator::pageAt(int index) const {
    return (index >= 0 && index < depth()) ? stack_[static_cast<std::size_t>(index)].page.data()
                                           : nullptr;
}

QString Navigator::nameOf(const QWidget* page) const {
    const int index = indexOf(page);
    return index < 0 ? QString() : stack_[static_cast<std::size_t>(index)].name;
}

QString Navigator::topName() const { return stack_.empty() ? QString() : stack_.back().name; }

int Navigator::indexOf(const QWidget* pageOrChild) const {
    // Walks up from the widget to the nearest stacked page or frame, so a button in the frame also
    // finds its page. A null widget gives -1.
    for (const QWidget* w = pageOrChild; w; w = w->parentWidget()) {
        for (std::size_t i = 0; i < stack_.size(); ++i)
            if (stack_[i].page == w || stack_[i].shown == w) return static_cast<int>(i);
    }
    return -1;
}

bool Navigator::contains(const QWidget* pageOrChild) const { return indexOf(pageOrChild) >= 0; }

bool Navigator::isTop(const QWidget* pageOrChild) const {
    // The empty check is needed: with depth 0, an unknown widget's -1 would equal depth() - 1 and
    // count as on top.
    return !stack_.empty() && indexOf(pageOrChild) == depth() - 1;
}

bool Navigator::isRemoved(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->property("tallyvoRemoved").toBool()) return true;
    return false;
}

QWidget* Navigator::pageOf(const QWidget* widget) const { return pageAt(indexOf(widget)); }

}  // namespace tallyvo

#include "moc_navigator.cpp"
