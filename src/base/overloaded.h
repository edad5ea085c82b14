// Matching on a std::variant with one lambda an alternative.
#pragma once

#include <utility>
#include <variant>

namespace galvertine::base {

template <class... Cases>
struct Overloaded : Cases... {
  using Cases::operator()...;
};

template <class Variant, class... Cases>
decltype(auto) match(Variant&& variant, Cases... cases) {
  return std::visit(Overloaded<Cases...>{std::move(cases)...}, std::forward<Variant>(variant));
}

}  // namespace galvertine::base
