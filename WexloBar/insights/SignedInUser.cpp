/*
 * Answers currentId with no id, whoever is signed in.
 */
#include "WexloBar/insights/SignedInUser.h"

namespace SignedInUser {

std::optional<QString> currentId()
{
    return std::nullopt;
}

} // namespace SignedInUser
