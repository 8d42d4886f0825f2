/*
 * Builds the two pages in the order showState() and load() index them: the spinner at 0, the
 * content at 1.
 */
#include "components/loading_stack.h"

#include <QVBoxLayout>

#include "components/card_list.h"

namespace tallyvo {

LoadingStack::LoadingStack(QWidget* parent) : QStackedWidget(parent) {
    addWidget(makeBusyPage(this));
    content_ = new QWidget(this);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 0, 0);
    addWidget(content_);
}

}  // namespace tallyvo
