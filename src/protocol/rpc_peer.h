// The runtime's end of the connection to the SDK. Owners hold a std::shared_ptr<RpcPeer>; functions take an RpcPeer&.
//
// Frames leave in the order they were sent. The peer closes once, with the first reason given; every pending and later
// call then fails with that reason. The tasks that send own their arguments and a share of the peer.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "async/channel.h"
#include "async/flag.h"
#include "async/oneshot.h"
#include "async/spawn.h"
#include "async/task.h"
#include "base/context.h"
#include "base/string_map.h"
#include "json/value.h"
#include "protocol/bridge_value.h"
#include "protocol/rpc_error.h"
#include "protocol/wire/answer_forms.h"
#include "protocol/wire/frame.h"

namespace galvertine::protocol {

class FrameOutput;
struct RpcResponse;
struct UnreadResponse;

template <class T>
using RpcTask = Task<RpcResult<T>>;

// What becomes of an answer whose caller has gone. Only a caller that would have owned the objects may have them
// released: the object that the answer is, or those of the array that it is.
enum class LateAnswer { Drop, ReleaseReference };

// The requests of one piece of work that went out and were given up, and whose late answers have not come yet: the
// browser may still be busy with them. Every task whose context counts_given_up_requests() made is counted here.
class GivenUpRequests {
 public:
  std::uint64_t unanswered() const { return unanswered_; }
  // All that were ever given up, answered or not.
  std::uint64_t total() const { return total_; }

 private:
  friend class RpcPeer;

  std::uint64_t unanswered_ = 0;
  std::uint64_t total_ = 0;
};

// A context under which the requests that are given up are counted in `requests`, also those of the tasks it starts.
base::Context counts_given_up_requests(std::shared_ptr<GivenUpRequests> requests);

class RpcPeer : public std::enable_shared_from_this<RpcPeer> {
  struct WaitingRequest {
    async::OneshotSender<RpcResult<BridgeReply>> answer;
    LateAnswer late_answer;
  };

 public:
  // Create it with std::make_shared, on the event loop's thread.
  explicit RpcPeer(std::unique_ptr<FrameOutput> output);
  ~RpcPeer();

  // Has no time limit. Destroying the task abandons the request without telling the SDK. The reader of the frames that
  // answer_forms() was given to reads the answer in `form`.
  RpcTask<BridgeReply> request(std::string method, json::Object params, std::string attachment = {},
                               LateAnswer late_answer = LateAnswer::Drop, ExpectedAnswer expected = {});

  // These three end when the frame has been written.
  RpcTask<void> notify(std::string_view method, const json::Object& params);
  RpcTask<void> send_success_response(std::int64_t id, const json::Value& result);
  RpcTask<void> send_error_response(std::int64_t id, const RpcErrorBody& error);

  // Fails for an id that is neither pending nor among the most recently abandoned.
  RpcResult<void> complete_pending_request(RpcResponse response);

  // An answer still to be read, whose caller was found as it came. Its reading on the pool starts at once, in the order
  // in which such answers came; the answer reaches its caller only through hand_over(), whenever the router gives it
  // its turn. Dropping it unhanded drops the answer, and the caller then sees the peer's close.
  class AnswerInReading {
    friend class RpcPeer;
    struct Reading;

    AnswerInReading(std::shared_ptr<Reading> reading, WaitingRequest waiting);

    std::shared_ptr<Reading> reading_;
    WaitingRequest waiting_;
    async::TaskHandle reader_;
  };

  // Fails as complete_pending_request() does.
  RpcResult<AnswerInReading> start_reading(UnreadResponse response);
  // Waits for the answer to be read, and hands it to its caller, or drops it when the caller has gone. One that proves
  // malformed fails its caller and this step alike: it is a protocol violation.
  RpcTask<void> hand_over(AnswerInReading answer);

  // For the reader of the frames that answer this peer's requests.
  const std::shared_ptr<AnswerForms>& answer_forms() const { return answer_forms_; }

  void close(RpcError reason);
  // Lets what is queued go out first, for a short while at most: an SDK may have stopped reading as well as writing.
  Task<> close_when_written(RpcError reason);
  bool is_closed() const { return closed_.is_set(); }
  RpcError close_reason() const;

  // The peer must outlive these two waits.
  Task<> wait_closed() const { return closed_.wait(); }
  Task<> wait_until_written() const;

 private:
  struct OutgoingFrame {
    TransportFrame frame;
    // Dropped unsent when the frame is not written.
    async::OneshotSender<> written;
  };

  struct AbandonedRequest {
    std::string id;
    LateAnswer late_answer;
    // Where it counts until its answer comes; null for one that never went out or is counted nowhere.
    std::shared_ptr<GivenUpRequests> counted_in;
  };

  class PendingRequestGuard;

  static RpcTask<BridgeReply> exchange(std::shared_ptr<RpcPeer> self, std::string method, json::Object params,
                                       std::string attachment, LateAnswer late_answer, ExpectedAnswer expected);
  static RpcTask<void> enqueue_frame(std::shared_ptr<RpcPeer> self, std::string header);
  Task<> run_frame_writer();
  Task<> write_queued_frames(OutgoingFrame first);
  static Task<> read_on_pool(UnreadResponse response, std::shared_ptr<AnswerInReading::Reading> reading);
  void discard_answer(const RpcResult<BridgeReply>& answer, LateAnswer late_answer);
  void forget_abandoned(const AbandonedRequest& request);
  static void count_given_up(GivenUpRequests& requests);

  std::unique_ptr<FrameOutput> output_;
  async::Channel<OutgoingFrame> outgoing_;
  bool is_writing_ = false;
  async::Notifier batch_written_;

  std::uint64_t next_request_number_ = 1;
  base::StringMap<WaitingRequest> pending_;
  std::deque<AbandonedRequest> abandoned_;  // oldest first
  std::shared_ptr<AnswerForms> answer_forms_ = std::make_shared<AnswerForms>();

  std::optional<RpcError> close_reason_;
  async::Flag closed_;

  async::TaskHandle writer_;
};

// Sends "agent/progress" in the background. It goes missing without a word if the peer closes.
void send_progress_notification(RpcPeer& peer, const json::Object& params);

}  // namespace galvertine::protocol
