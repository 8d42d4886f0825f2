#pragma once
// Where the start page sends the user, as a plain function of the session's
// state, so every case is testable without widgets.

#include <optional>
#include <string>

#include "core/route_args.h"
#include "models/user_model.h"

namespace tallyvo {

struct AuthState;

struct GateInput {
    // The session has finished restoring at start-up.
    bool initialized = false;
    // The person the application works for, if any.
    std::optional<UserModel> currentUser;
    // A person identified by staff code and phone (typed or restored).
    bool staffIdentified = false;
    // The signed-in account is the user's own phone account (the one-time
    // code way), not the company's shared e-mail account.
    bool phoneAccount = false;
};

struct GateDecision {
    // The start screen shows until the session is initialised; afterwards
    // the waiting screen shows until the route opens.
    bool startScreen = true;
    // The route that replaces the gate ("" while waiting for the session).
    std::string route;
    // For "/salesman": the user's id and name.
    std::optional<SalesmanArgs> salesman;
};

// Nobody signed in: "/login". A staff member or a phone-account user: the
// home route of the role. The shared company account with nobody identified
// yet: "/staff-login", so no one reaches a home without the staff step.
GateDecision decideGate(const GateInput& input);

// The gate's view of the auth service's state.
GateInput gateInputOf(const AuthState& state);

}  // namespace tallyvo
