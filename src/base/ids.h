// Random identifiers.
#pragma once

#include <string>

namespace galvertine::base {

// A version-4 UUID in lower case, with its hyphens (36 characters) or without (32).
std::string random_uuid();
std::string random_uuid_digits();

// "op_", the Unix time in milliseconds, "_" and eight random hexadecimal digits.
std::string new_operation_id();

}  // namespace galvertine::base
