/*
 * Works out the start page's next step by ruling cases out in order: session not restored, nobody
 * signed in, nobody identified, then the role's home. gateInputOf() first boils the service's
 * state down to the facts tested here.
 */
#include "screens/auth/gate_decision.h"

#include "services/auth_service.h"

#include "core/access_policy.h"

namespace tallyvo {

GateDecision decideGate(const GateInput& input) {
    GateDecision out;
    if (!input.initialized) return out;
    out.startScreen = false;
    if (!input.currentUser) {
        out.route = "/login";
        return out;
    }
    // One true flag is enough: a phone account passes without a staff step.
    if (!input.staffIdentified && !input.phoneAccount) {
        out.route = "/staff-login";
        return out;
    }
    const UserModel& user = *input.currentUser;
    out.route = homeRouteOf(user.role);
    if (user.role == UserRole::salesman) out.salesman = SalesmanArgs{user.id, user.name};
    return out;
}

GateInput gateInputOf(const AuthState& state) {
    GateInput in;
    in.initialized = state.isInitialized;
    // UserModel cannot be copy-assigned (its permission map), only copied.
    if (state.currentUser) in.currentUser.emplace(*state.currentUser);
    in.staffIdentified = state.staffUser.has_value();
    in.phoneAccount = state.accountMethod == SignInMethod::phone;
    return in;
}

}  // namespace tallyvo
