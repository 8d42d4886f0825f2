#include "screens/auth/gate_decision.h"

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
    if (!input.staffIdentified && !input.phoneAccount) {
        out.route = "/staff-login";
        return out;
    }
    const UserModel& user = *input.currentUser;
    out.route = homeRouteOf(user.role);
    if (user.role == UserRole::salesman) out.salesman = SalesmanArgs{user.id, user.name};
    return out;
}

}  // namespace tallyvo
