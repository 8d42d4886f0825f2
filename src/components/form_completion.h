#pragma once
// How an entry form says it is done. A form may be pushed as a page of its
// own or embedded in a host's page area (the owner console); the form calls
// finishForm either way and never pops or replaces routes itself, so an
// embedded form cannot close its host.

#include <any>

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

}  // namespace tallyvo
