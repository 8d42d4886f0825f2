/*
 * Ends entry forms and guards the way out of pages that hold unsaved input. The state lives in
 * dynamic properties on the form widget: "entryForm" from watch(), "unsavedInput" from set() and
 * "unsavedInputDone" from finishForm(). isPresent() reads them, and the two leaving functions ask
 * it before they run their callback or open the discard dialog.
 */
#include "components/form_completion.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

#include "components/dialogs.h"
#include "core/app_context.h"
#include "core/navigator.h"

namespace tallyvo {

bool finishForm(AppContext& ctx, QWidget* form, std::any result) {
    if (!form) return false;
    // Set before the host or the navigator hears of it, so a check made while they change pages
    // finds nothing unsaved.
    form->setProperty("unsavedInputDone", true);
    // Starts at the parent, so a form that is itself a host does not get its own result.
    for (QWidget* p = form->parentWidget(); p; p = p->parentWidget()) {
        if (auto* host = dynamic_cast<EmbeddedFormHost*>(p)) {
            host->formFinished(form, result);
            return true;
        }
    }
    return ctx.navigator && ctx.navigator->pop(form, std::move(result));
}

namespace UnsavedInput {

void watch(QWidget* form) {
    if (form) form->setProperty("entryForm", true);
}

void set(QWidget* form, bool unsaved) {
    if (!form) return;
    // Reporting input also marks the form, as formHolds() passes over a widget without
    // "entryForm".
    watch(form);
    form->setProperty("unsavedInput", unsaved);
}

namespace {
// Text the user typed: setText() clears a line edit's "modified" flag, so
// figures a screen fills in itself do not count.
// A picker's search box lives in a dialog of its own: not the form's input.
bool typedInto(const QWidget* form) {
    // findChildren() also reaches fields in dialogs owned by the form; comparing windows leaves
    // those out.
    const QWidget* window = form->window();
    for (const auto* edit : form->findChildren<QLineEdit*>())
        if (edit->window() == window && edit->isModified() && !edit->isReadOnly() &&
            !edit->text().trimmed().isEmpty())
            return true;
    for (const auto* edit : form->findChildren<QPlainTextEdit*>())
        if (edit->window() == window && edit->document()->isModified() && !edit->isReadOnly() &&
            !edit->toPlainText().trimmed().isEmpty())
            return true;
    for (const auto* edit : form->findChildren<QTextEdit*>())
        if (edit->window() == window && edit->document()->isModified() && !edit->isReadOnly() &&
            !edit->toPlainText().trimmed().isEmpty())
            return true;
    return false;
}

bool formHolds(const QWidget* form) {
    // The done mark outranks both signs of input, so fields still holding typed text after a save
    // do not count.
    if (!form->property("entryForm").toBool() || form->property("unsavedInputDone").toBool()) return false;
    return form->property("unsavedInput").toBool() || typedInto(form);
}
}  // namespace

bool isPresent(const QWidget* page) {
    if (!page) return false;
    if (formHolds(page)) return true;
    // A page may embed its form at any depth, so the descendants are tested too.
    for (const QWidget* w : page->findChildren<QWidget*>())
        if (formHolds(w)) return true;
    return false;
}

}  // namespace UnsavedInput

namespace {
void askToDiscard(QWidget* shown, std::function<void()> leave) {
    // Over the page, not inside the menu that asks (whose colours it would take).
    AppDialog* dialog = askConfirmation(shown, QStringLiteral("leaveUnsaved"), QStringLiteral("Discard changes?"),
                                        QStringLiteral("What you entered on this page has not been saved. "
                                                       "Leave the page and discard it?"),
                                        QStringLiteral("Cancel"), QStringLiteral("Discard"), std::move(leave));
    // Enter keeps the work: discarding it takes a deliberate choice.
    if (auto* keep = dialog->findChild<QPushButton*>(QStringLiteral("dialogCancel"))) {
        keep->setDefault(true);
        keep->setFocus(Qt::OtherFocusReason);
    }
}
}  // namespace

void leaveAfterAsking(AppContext& ctx, std::function<void()> leave) {
    // With no navigator, isPresent(nullptr) is false and leave runs at once.
    QWidget* shown = ctx.navigator ? ctx.navigator->topPage() : nullptr;
    if (!UnsavedInput::isPresent(shown)) {
        leave();
        return;
    }
    askToDiscard(shown, std::move(leave));
}

bool askBeforeClosing(AppContext& ctx, std::function<void()> close) {
    bool unsaved = false;
    if (ctx.navigator)
        for (int i = 0; i < ctx.navigator->depth() && !unsaved; ++i)
            unsaved = UnsavedInput::isPresent(ctx.navigator->pageAt(i));
    if (!unsaved) return false;
    // unsaved turns true only under the navigator check, so the pointer is not null here. The
    // dialog lies over the top page even when a page below holds the input.
    askToDiscard(ctx.navigator->topPage(), std::move(close));
    return true;
}

}  // namespace tallyvo
