#include "base/ids.h"

#include <fmt/format.h>

#include "base/encoding.h"
#include "base/random.h"
#include "base/time.h"

namespace galvertine::base {

std::string random_uuid_digits() {
  std::string bytes = random_bytes(16);
  bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);  // version
  bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);  // variant
  return hex_encode(bytes);
}

std::string random_uuid() {
  std::string uuid = random_uuid_digits();
  for (const std::size_t at : {8, 13, 18, 23}) uuid.insert(at, 1, '-');
  return uuid;
}

std::string new_operation_id() {
  return fmt::format("op_{}_{}", unix_millis(), random_uuid_digits().substr(0, 8));
}

}  // namespace galvertine::base
