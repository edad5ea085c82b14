#include "base/context.h"

#include <utility>

namespace galvertine::base {
namespace {

thread_local Context current;

}  // namespace

const Context& current_context() {
  return current;
}

ContextScope::ContextScope(Context context) : previous_(std::exchange(current, std::move(context))) {}

ContextScope::~ContextScope() {
  current = std::move(previous_);
}

}  // namespace galvertine::base
