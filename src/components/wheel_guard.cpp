#include "components/wheel_guard.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QWheelEvent>

namespace tallyvo {

namespace {

class WheelGuard : public QObject {
public:
    using QObject::QObject;

    static constexpr const char* kChosen = "tallyvoWheelChosen";

private:
    // The scroll area around the box scrolls instead. Accepted here, so the
    // application does not hand the same wheel on a second time.
    static void handToParents(QWidget* box, QWheelEvent* wheel) {
        QPointF at = wheel->position();
        QWidget* w = box;
        while (!w->isWindow() && w->parentWidget()) {
            at = w->mapToParent(at);
            w = w->parentWidget();
            QWheelEvent copy(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                             wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
            copy.ignore();
            QCoreApplication::sendEvent(w, &copy);
            if (copy.isAccepted()) break;
        }
        wheel->accept();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Polish:
                // The wheel alone would otherwise give a drop-down the focus.
                if (auto* box = qobject_cast<QComboBox*>(watched); box && box->focusPolicy() == Qt::WheelFocus)
                    box->setFocusPolicy(Qt::StrongFocus);
                break;
            case QEvent::FocusIn:
                // Only a drop-down the user came to takes the wheel: one a page
                // gave the keyboard on opening does not.
                if (auto* box = qobject_cast<QComboBox*>(watched)) {
                    const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
                    box->setProperty(kChosen, why == Qt::MouseFocusReason || why == Qt::TabFocusReason ||
                                                  why == Qt::BacktabFocusReason || why == Qt::ShortcutFocusReason ||
                                                  why == Qt::PopupFocusReason ||
                                                  (why == Qt::ActiveWindowFocusReason && box->property(kChosen).toBool()));
                }
                break;
            case QEvent::Wheel:
                if (auto* box = qobject_cast<QComboBox*>(watched);
                    box && (!box->hasFocus() || !box->property(kChosen).toBool())) {
                    handToParents(box, static_cast<QWheelEvent*>(event));
                    return true;
                }
                break;
            default: break;
        }
        return false;
    }
};

}  // namespace

void guardDropDownsFromTheWheel(QApplication& app) {
    static constexpr const char* kInstalled = "tallyvoWheelGuard";
    if (app.property(kInstalled).toBool()) return;
    app.setProperty(kInstalled, true);
    app.installEventFilter(new WheelGuard(&app));
}

}  // namespace tallyvo
