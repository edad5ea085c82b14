#include "protocol/wire/answer_forms.h"

#include <memory>
#include <utility>

namespace galvertine::protocol {

ExpectedAnswer ExpectedAnswer::checked_only() {
  return ExpectedAnswer(std::make_shared<json::SkippedValue>());
}

void AnswerForms::expect(std::string id, ExpectedAnswer expected) {
  if (expected.form == AnswerForm::Value) return;
  const std::lock_guard lock(mutex_);
  forms_.insert_or_assign(std::move(id), std::move(expected));
  count_.store(forms_.size(), std::memory_order_release);
}

ExpectedAnswer AnswerForms::take(std::string_view id) {
  if (is_empty()) return {};
  const std::lock_guard lock(mutex_);
  const auto found = forms_.find(id);
  if (found == forms_.end()) return {};
  ExpectedAnswer expected = std::move(found->second);
  forms_.erase(found);
  count_.store(forms_.size(), std::memory_order_release);
  return expected;
}

}  // namespace galvertine::protocol
