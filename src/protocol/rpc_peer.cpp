#include "protocol/rpc_peer.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "async/loop.h"
#include "async/pool.h"
#include "async/timer.h"
#include "base/scope_exit.h"
#include "protocol/owned_reference.h"
#include "protocol/wire/messages.h"
#include "protocol/wire/transport.h"

namespace galvertine::protocol {
namespace {

constexpr std::size_t kWriterQueueCapacity = 64;
constexpr std::size_t kMaxAbandonedIds = 1024;
// Bounds the wait for an SDK that has stopped reading as well as writing.
constexpr base::Duration kFinalWriteLimit = 500ms;

struct GivenUpRequestsNode : base::ContextNode {
  std::shared_ptr<GivenUpRequests> requests;
};

std::shared_ptr<GivenUpRequests> current_given_up_requests() {
  for (const base::ContextNode* node = base::current_context().get(); node != nullptr; node = node->parent.get()) {
    if (const auto* counted = dynamic_cast<const GivenUpRequestsNode*>(node)) return counted->requests;
  }
  return nullptr;
}

// The pool's threads, to which the parse of a large answer hands the parts that can be read at once.
class PoolThreads final : public json::SpareThreads {
 public:
  explicit PoolThreads(async::PoolHandle pool) : pool_(pool) {}
  void run(std::function<void()> job) override { pool_.post(std::move(job)); }

 private:
  async::PoolHandle pool_;
};

}  // namespace

base::Context counts_given_up_requests(std::shared_ptr<GivenUpRequests> requests) {
  auto node = std::make_shared<GivenUpRequestsNode>();
  node->parent = base::current_context();
  node->requests = std::move(requests);
  return node;
}

// Keeps a request in the pending table for as long as its caller waits.
class RpcPeer::PendingRequestGuard {
 public:
  PendingRequestGuard(RpcPeer& peer, std::string id, LateAnswer late_answer)
      : PendingRequestGuard(peer, {std::move(id), late_answer, current_given_up_requests()},
                            async::make_oneshot<RpcResult<BridgeReply>>()) {}
  PendingRequestGuard(const PendingRequestGuard&) = delete;
  PendingRequestGuard& operator=(const PendingRequestGuard&) = delete;

  ~PendingRequestGuard() {
    // The answer may have come on the very turn on which the caller was destroyed.
    if (const auto unread = answer_.try_receive()) peer_.discard_answer(*unread, request_.late_answer);
    if (peer_.pending_.erase(request_.id) == 0) return;
    // A late answer is still checked, but only a caller that would have owned objects in it needs it built. The others
    // are checked as they are read, so that a large one is not held whole: such as a tree of tens of megabytes that a
    // capture which ran out of time asked for.
    if (request_.late_answer == LateAnswer::Drop) {
      peer_.answer_forms_->expect(request_.id, ExpectedAnswer::checked_only());
    }
    // Only what went out can keep the browser busy.
    if (!sent_) request_.counted_in.reset();
    if (request_.counted_in) count_given_up(*request_.counted_in);
    peer_.abandoned_.push_back(std::move(request_));
    if (peer_.abandoned_.size() > kMaxAbandonedIds) {
      peer_.forget_abandoned(peer_.abandoned_.front());
      peer_.abandoned_.pop_front();
    }
  }

  const std::string& id() const { return request_.id; }
  void note_sent() { sent_ = true; }
  // Nothing when the peer has closed.
  auto answer() { return answer_.receive(); }

 private:
  PendingRequestGuard(RpcPeer& peer, AbandonedRequest request, async::Oneshot<RpcResult<BridgeReply>> completion)
      : peer_(peer), request_(std::move(request)), answer_(std::move(completion.receiver)) {
    peer_.pending_.emplace(request_.id, WaitingRequest{std::move(completion.sender), request_.late_answer});
  }

  RpcPeer& peer_;
  AbandonedRequest request_;
  async::OneshotReceiver<RpcResult<BridgeReply>> answer_;
  bool sent_ = false;
};

RpcPeer::RpcPeer(std::unique_ptr<FrameOutput> output)
    : output_(std::move(output)), outgoing_(kWriterQueueCapacity), writer_(async::spawn(run_frame_writer())) {}

RpcPeer::~RpcPeer() = default;

RpcTask<BridgeReply> RpcPeer::request(std::string method, json::Object params, std::string attachment,
                                      LateAnswer late_answer, ExpectedAnswer expected) {
  return exchange(shared_from_this(), std::move(method), std::move(params), std::move(attachment), late_answer,
                  std::move(expected));
}

RpcTask<BridgeReply> RpcPeer::exchange(std::shared_ptr<RpcPeer> self, std::string method, json::Object params,
                                       std::string attachment, LateAnswer late_answer, ExpectedAnswer expected) {
  if (self->next_request_number_ == std::numeric_limits<std::uint64_t>::max()) {
    self->close(RpcError::protocol("bridge request ID space exhausted"));
  }
  if (self->is_closed()) co_return fail(self->close_reason());

  PendingRequestGuard pending(*self, fmt::format("b:{}", self->next_request_number_++), late_answer);
  // Named before the request leaves, and forgotten when no answer came.
  const AnswerForm form = expected.form;
  self->answer_forms_->expect(pending.id(), std::move(expected));
  const base::ScopeExit forget_form([&] {
    if (form != AnswerForm::Value) self->answer_forms_->forget(pending.id());
  });
  // The write is not awaited: if it fails, the peer closes, and that ends the wait for the answer.
  co_await self->outgoing_.send({.frame = {encode_request(pending.id(), method, params), std::move(attachment)}});
  pending.note_sent();
  auto answer = co_await pending.answer();
  if (!answer) co_return fail(self->close_reason());
  co_return *std::move(answer);
}

RpcTask<void> RpcPeer::notify(std::string_view method, const json::Object& params) {
  return enqueue_frame(shared_from_this(), encode_notification(method, params));
}

RpcTask<void> RpcPeer::send_success_response(std::int64_t id, const json::Value& result) {
  return enqueue_frame(shared_from_this(), encode_success(id, result));
}

RpcTask<void> RpcPeer::send_error_response(std::int64_t id, const RpcErrorBody& error) {
  return enqueue_frame(shared_from_this(), encode_failure(id, error));
}

RpcTask<void> RpcPeer::enqueue_frame(std::shared_ptr<RpcPeer> self, std::string header) {
  auto [sender, written] = async::make_oneshot();
  co_await self->outgoing_.send({.frame = {.header = std::move(header)}, .written = std::move(sender)});
  if (!co_await written.receive()) co_return fail(self->close_reason());
  co_return {};
}

RpcResult<void> RpcPeer::complete_pending_request(RpcResponse response) {
  if (auto waiting = pending_.extract(response.id)) {
    waiting.mapped().answer.send(std::move(response.answer));
    return {};
  }
  const auto abandoned = std::ranges::find(abandoned_, response.id, &AbandonedRequest::id);
  if (abandoned == abandoned_.end()) {
    return fail(RpcError::protocol("response received for unknown bridge request " + response.id));
  }
  discard_answer(response.answer, abandoned->late_answer);
  forget_abandoned(*abandoned);
  abandoned_.erase(abandoned);
  return {};
}

struct RpcPeer::AnswerInReading::Reading {
  std::optional<RpcResult<RpcResponse>> read;
  async::Flag is_read;
};

RpcPeer::AnswerInReading::AnswerInReading(std::shared_ptr<Reading> reading, WaitingRequest waiting)
    : reading_(std::move(reading)), waiting_(std::move(waiting)) {}

Task<> RpcPeer::read_on_pool(UnreadResponse response, std::shared_ptr<AnswerInReading::Reading> reading) {
  reading->read = co_await async::run_on_pool(
      [response = std::move(response), threads = PoolThreads(async::PoolHandle::current())]() mutable {
        return read_response(std::move(response), &threads);
      },
      async::PoolLane::Serial);
  reading->is_read.set();
}

RpcResult<RpcPeer::AnswerInReading> RpcPeer::start_reading(UnreadResponse response) {
  // A caller that has gone leaves a sender that is not open.
  WaitingRequest waiting{.late_answer = LateAnswer::Drop};
  if (auto found = pending_.extract(response.id)) {
    waiting = std::move(found.mapped());
  } else {
    const auto abandoned = std::ranges::find(abandoned_, response.id, &AbandonedRequest::id);
    if (abandoned == abandoned_.end()) {
      return fail(RpcError::protocol("response received for unknown bridge request " + response.id));
    }
    waiting.late_answer = abandoned->late_answer;
    forget_abandoned(*abandoned);
    abandoned_.erase(abandoned);
  }
  AnswerInReading answer(std::make_shared<AnswerInReading::Reading>(), std::move(waiting));
  answer.reader_ = async::spawn(read_on_pool(std::move(response), answer.reading_));
  return answer;
}

RpcTask<void> RpcPeer::hand_over(AnswerInReading answer) {
  co_await answer.reading_->is_read.wait();
  RpcResult<RpcResponse> read = *std::move(answer.reading_->read);
  WaitingRequest& waiting = answer.waiting_;
  if (!read) {
    if (waiting.answer.is_open()) waiting.answer.send(fail(read.error()));
    co_return fail(read.error());
  }
  if (waiting.answer.is_open()) {
    waiting.answer.send(std::move(read->answer));
    co_return {};
  }
  discard_answer(read->answer, waiting.late_answer);
  // Freeing an answer this large would stall the loop.
  async::spawn_detached(async::run_on_pool([answer = std::move(read->answer)] {}));
  co_return {};
}

void RpcPeer::discard_answer(const RpcResult<BridgeReply>& answer, LateAnswer late_answer) {
  if (!answer || late_answer != LateAnswer::ReleaseReference) return;
  ReleaseList objects(*this);
  if (!objects.add_if_reference(answer->value) && answer->value.view().array()) {
    for (const json::View entry : answer->value.view().elements()) {
      if (const auto reference = as_reference(entry)) objects.add(*reference);
    }
  }
}

void RpcPeer::close(RpcError reason) {
  if (is_closed()) return;
  close_reason_ = std::move(reason);
  closed_.set();
  outgoing_.close();
  while (outgoing_.try_receive()) {
  }
  pending_.clear();
  for (const AbandonedRequest& request : abandoned_) forget_abandoned(request);
  abandoned_.clear();
}

void RpcPeer::count_given_up(GivenUpRequests& requests) {
  ++requests.unanswered_;
  ++requests.total_;
}

// Its answer has come, or none will be recognised any more.
void RpcPeer::forget_abandoned(const AbandonedRequest& request) {
  if (request.late_answer == LateAnswer::Drop) answer_forms_->forget(request.id);
  if (request.counted_in) --request.counted_in->unanswered_;
}

Task<> RpcPeer::close_when_written(RpcError reason) {
  // Replies that could be given at once are queued by the next turn.
  co_await async::yield();
  co_await async::with_timeout(kFinalWriteLimit, wait_until_written());
  close(std::move(reason));
}

RpcError RpcPeer::close_reason() const {
  return close_reason_.value_or(RpcError::closed("transport closed"));
}

Task<> RpcPeer::wait_until_written() const {
  while (!is_closed() && (is_writing_ || outgoing_.size() != 0)) co_await batch_written_.wait();
}

Task<> RpcPeer::run_frame_writer() {
  while (auto first = co_await outgoing_.receive()) {
    is_writing_ = true;
    co_await write_queued_frames(*std::move(first));
    is_writing_ = false;
    batch_written_.notify_all();
  }
}

// Whatever is queued goes to the output together, which saves a round trip to its thread for each frame.
Task<> RpcPeer::write_queued_frames(OutgoingFrame first) {
  std::vector<TransportFrame> frames;
  std::vector<async::OneshotSender<>> completions;
  for (std::optional next(std::move(first)); next; next = outgoing_.try_receive()) {
    frames.push_back(std::move(next->frame));
    completions.push_back(std::move(next->written));
  }
  const TransportResult<void> written = co_await output_->write(std::move(frames));
  if (!written) co_return close(RpcError::transport(written.error().text));
  for (auto& completion : completions) completion.send();
}

void send_progress_notification(RpcPeer& peer, const json::Object& params) {
  async::spawn_detached(async::ignore_result(peer.notify("agent/progress", params)));
}

}  // namespace galvertine::protocol
