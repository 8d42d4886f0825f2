#include "core/first_field.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

namespace tallyvo {

namespace {

bool takesTab(const QWidget* w, const QWidget* root) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(root) &&
           !w->focusProxy();
}

bool isInput(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) return !spin->isReadOnly();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(w)) return !text->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    if (qobject_cast<const QComboBox*>(w)) return true;
    // A calendar's days are its field.
    for (const QWidget* p = w->parentWidget(); p && qobject_cast<const QAbstractItemView*>(w); p = p->parentWidget())
        if (qobject_cast<const QCalendarWidget*>(p)) return true;
    return false;
}

// Back arrows and bar actions are tool buttons; a line edit inside a
// drop-down or figure box is its owner's.
bool isCandidate(const QWidget* w) {
    if (qobject_cast<const QToolButton*>(w)) return false;
    const QWidget* owner = w->parentWidget();
    if (qobject_cast<const QLineEdit*>(w) && owner &&
        (qobject_cast<const QComboBox*>(owner) || qobject_cast<const QAbstractSpinBox*>(owner)))
        return false;
    return isInput(w) || qobject_cast<const QAbstractButton*>(w) != nullptr;
}

constexpr const char* kFirstFieldMark = "tallyvoFirstField";

QWidget* firstOf(QWidget* root, bool inputsOnly) {
    if (!root) return nullptr;
    // The focus chain is the window's Tab order; it passes every widget.
    QWidget* first = nullptr;
    QWidget* w = root;
    while ((w = w->nextInFocusChain()) != root) {
        if (!root->isAncestorOf(w) || !takesTab(w, root) || !isCandidate(w)) continue;
        if (inputsOnly && !isInput(w)) continue;
        if (w->property(kFirstFieldMark).toBool()) return w;
        if (!first) first = w;
    }
    return first;
}

}  // namespace

void markFirstField(QWidget* field) {
    if (field) field->setProperty(kFirstFieldMark, true);
}

QWidget* firstField(QWidget* root) { return firstOf(root, false); }
QWidget* firstInput(QWidget* root) { return firstOf(root, true); }

bool focusFirstField(QWidget* root) {
    // A page covered by another (a save finishing late below it) never
    // takes the keyboard from the page the user is on.
    if (!root || (!root->isWindow() && !root->isVisibleTo(root->window()))) return false;
    if (QWidget* held = root->window()->focusWidget();
        held && root->isAncestorOf(held) && held->isVisibleTo(root) && isInput(held))
        return true;
    QWidget* field = firstField(root);
    if (!field) return false;
    // Not a Tab: a filled field keeps its text unselected, and a drop-down
    // leaves the wheel to the page until the user comes to it.
    field->setFocus(Qt::OtherFocusReason);
    return true;
}

QWidget* tabAfter(QWidget* before, QWidget* rows) {
    if (!before || !rows) return before;
    QList<QWidget*> order;
    QWidget* w = rows;
    while ((w = w->nextInFocusChain()) != rows)
        if (rows->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) order << w;
    QWidget* previous = before;
    for (QWidget* next : order) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    }
    return previous;
}

}  // namespace tallyvo
