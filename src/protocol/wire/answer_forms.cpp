#include "protocol/wire/answer_forms.h"

#include <utility>

namespace galvertine::protocol {

void AnswerForms::expect(std::string id, AnswerForm form) {
  if (form == AnswerForm::Value) return;
  const std::lock_guard lock(mutex_);
  forms_.insert_or_assign(std::move(id), form);
  count_.store(forms_.size(), std::memory_order_release);
}

AnswerForm AnswerForms::take(std::string_view id) {
  if (is_empty()) return AnswerForm::Value;
  const std::lock_guard lock(mutex_);
  const auto found = forms_.find(id);
  if (found == forms_.end()) return AnswerForm::Value;
  const AnswerForm form = found->second;
  forms_.erase(found);
  count_.store(forms_.size(), std::memory_order_release);
  return form;
}

}  // namespace galvertine::protocol
