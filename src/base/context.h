// The ambient context: an immutable chain of values, such as log spans, that follows a task rather than a thread.
//
// `async` restores it whenever a task resumes, and hands it on to spawned tasks and pool jobs.
#pragma once

#include <memory>

namespace galvertine::base {

struct ContextNode;
using Context = std::shared_ptr<const ContextNode>;

// Derive from this to carry a value.
struct ContextNode {
  virtual ~ContextNode() = default;

  Context parent;
};

const Context& current_context();

// Makes a context current for the life of the object. It may be held across a co_await.
class [[nodiscard]] ContextScope {
 public:
  explicit ContextScope(Context context);
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
  ~ContextScope();

 private:
  Context previous_;
};

}  // namespace galvertine::base
