#pragma once
// The page of "/": the start screen while the session restores itself, then
// a replacement by the sign-in page or the user's home.

#include <QWidget>

#include <functional>

#include "screens/auth/gate_decision.h"

class QStackedLayout;

namespace tallyvo {

struct AppContext;

class AuthGate : public QWidget {
    Q_OBJECT
public:
    // `read` gives the session's state at the moment it is called.
    AuthGate(AppContext& ctx, std::function<GateInput()> read, QWidget* parent = nullptr);

public slots:
    // The session changed: redraw and, once initialised, schedule the
    // replacement for after this event (it runs only while the gate is
    // still in the navigator).
    void refresh();

private:
    void navigate();

    AppContext& ctx_;
    std::function<GateInput()> read_;
    QStackedLayout* faces_;
};

}  // namespace tallyvo
