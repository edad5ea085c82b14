// A large immutable text that several owners hold without copying it, whatever type of string it arrived in.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

namespace galvertine::base {

// The pointer keeps alive the string that the view looks at.
using SharedText = std::shared_ptr<const std::string_view>;

template <class String>
SharedText share_text(String text) {
  struct Holder {
    explicit Holder(String held) : owner(std::move(held)) {}

    const String owner;
    const std::string_view view = owner;
  };
  const auto holder = std::make_shared<const Holder>(std::move(text));
  return {holder, &holder->view};
}

}  // namespace galvertine::base
