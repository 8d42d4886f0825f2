#include "components/form_completion.h"

#include <QWidget>

#include "core/app_context.h"
#include "core/navigator.h"

namespace tallyvo {

bool finishForm(AppContext& ctx, QWidget* form, std::any result) {
    if (!form) return false;
    for (QWidget* p = form->parentWidget(); p; p = p->parentWidget()) {
        if (auto* host = dynamic_cast<EmbeddedFormHost*>(p)) {
            host->formFinished(form, result);
            return true;
        }
    }
    return ctx.navigator && ctx.navigator->pop(form, std::move(result));
}

}  // namespace tallyvo
