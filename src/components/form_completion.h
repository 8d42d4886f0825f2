#pragma once
// How an entry form says it is done. A form may be pushed as a page of its
// own or embedded in a host's page area (the owner console); the form calls
// finishForm either way and never pops or replaces routes itself, so an
// embedded form cannot close its host.

#include <any>
#include <functional>

class QWidget;

namespace tallyvo {

struct AppContext;

// A widget that embeds forms. It decides what shows next.
class EmbeddedFormHost {
public:
    virtual ~EmbeddedFormHost() = default;
    virtual void formFinished(QWidget* form, const std::any& result) = 0;
};

// Hands `result` to the nearest embedding host among the form's parents;
// without one, pops the form's page with the result. False when neither
// applies (the form is not shown anywhere).
bool finishForm(AppContext& ctx, QWidget* form, std::any result = {});

// Input typed into an entry form is lost when its page is left. An entry form
// marks itself once; text the user typed into its fields then counts as
// unsaved, and input that is not typed (a sale's lines) the form reports
// itself. A finished form holds nothing unsaved.
namespace UnsavedInput {
void watch(QWidget* form);
void set(QWidget* form, bool unsaved);
// Whether an entry form in `page` (or `page` itself) holds unsaved input.
bool isPresent(const QWidget* page);
}  // namespace UnsavedInput

// Every way out of a page but a save (menus, sign-out, the back arrow) goes
// through this: `leave` runs at once when the shown page holds no unsaved
// input, else only after the user chooses "Discard" in the dialog
// "leaveUnsaved" over the page; "Cancel" keeps the page and its input as
// they are.
void leaveAfterAsking(AppContext& ctx, std::function<void()> leave);

// Closing the window leaves every page at once. False when no page in the
// stack holds unsaved input (nothing asked; `close` does not run). Else
// true: the same dialog asks over the shown page, and `close` runs only
// after "Discard".
bool askBeforeClosing(AppContext& ctx, std::function<void()> close);

}  // namespace tallyvo
