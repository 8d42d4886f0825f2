#include "components/form_keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

namespace tallyvo {

namespace {

class MultiLineTab : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every widget is polished once before it is first shown.
        if (event->type() == QEvent::Polish) {
            if (auto* plain = qobject_cast<QPlainTextEdit*>(watched))
                plain->setTabChangesFocus(true);
            else if (auto* rich = qobject_cast<QTextEdit*>(watched))
                rich->setTabChangesFocus(true);
        }
        return false;
    }
};

bool isPlainEnter(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// On the form: a key press its fields did not take comes up to it.
class EnterPresses : public QObject {
public:
    EnterPresses(QWidget* form, QAbstractButton* button) : QObject(form), form_(form), button_(button) {
        setObjectName(QStringLiteral("enterPresses"));
    }
    void setButton(QAbstractButton* button) { button_ = button; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != form_ || event->type() != QEvent::KeyPress) return false;
        if (!isPlainEnter(static_cast<QKeyEvent*>(event))) return false;
        QWidget* focus = form_->window()->focusWidget();
        // A list's Enter is its row's.
        if (qobject_cast<QAbstractItemView*>(focus)) return false;
        // A push or tool button takes its own Enter; a check box or a choice
        // leaves it to the form, as in a dialog.
        if (auto* pressed = qobject_cast<QAbstractButton*>(focus);
            pressed && form_->isAncestorOf(pressed) && !qobject_cast<QCheckBox*>(pressed) &&
            !qobject_cast<QRadioButton*>(pressed)) {
            if (pressed->isEnabled()) pressed->click();
            return true;
        }
        if (!button_ || !button_->isEnabled() || !button_->isVisible()) return false;
        button_->click();
        return true;
    }

private:
    QWidget* form_;
    QPointer<QAbstractButton> button_;
};

}  // namespace

void installFormKeys(QApplication& app) {
    static constexpr const char* kInstalled = "tallyvoFormKeys";
    if (app.property(kInstalled).toBool()) return;
    app.setProperty(kInstalled, true);
    app.installEventFilter(new MultiLineTab(&app));
}

void setEnterButton(QWidget* form, QAbstractButton* button) {
    if (!form) return;
    if (auto* presses = form->findChild<QObject*>(QStringLiteral("enterPresses"), Qt::FindDirectChildrenOnly)) {
        static_cast<EnterPresses*>(presses)->setButton(button);
        return;
    }
    form->installEventFilter(new EnterPresses(form, button));
}

}  // namespace tallyvo
