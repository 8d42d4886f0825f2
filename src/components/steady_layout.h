#pragma once
// A row a form shows or hides as the user types (a discount's figure, a
// field that a choice asks for) keeps its place while hidden, so the field
// the user is about to click does not move away under the pointer.

#include <QSizePolicy>
#include <QWidget>

#include <initializer_list>

namespace tallyvo {

inline void keepPlaceWhenHidden(std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets) {
        if (!w) continue;
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
}

}  // namespace tallyvo
