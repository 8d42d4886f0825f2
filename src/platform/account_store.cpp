#include "platform/account_store.h"

namespace tallyvo {

std::string normaliseStaffPhone(std::string_view phone) {
    std::string out;
    for (char c : phone)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    if (out.rfind("+977", 0) == 0) out.erase(0, 4);
    return out;
}

bool isDisabledUser(const Json& user) {
    if (!user.is_object()) return true;
    const Json* flag = nullptr;
    if (auto it = user.find("enabled"); it != user.end() && !it->is_null()) flag = &*it;
    else if (auto it2 = user.find("isActive"); it2 != user.end() && !it2->is_null()) flag = &*it2;
    if (flag == nullptr) return false;
    return !(flag->is_boolean() && flag->get<bool>());
}

}  // namespace tallyvo
