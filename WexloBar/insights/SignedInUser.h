#pragma once

#include <QString>

#include <optional>

// The id of the user the authentication client currently has signed in, read at the moment a
// request is built. None while nobody is signed in.
namespace SignedInUser {
std::optional<QString> currentId();
} // namespace SignedInUser
