// The two directions of the connection to the SDK, as the event loop sees them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "async/task.h"
#include "base/file_descriptor.h"
#include "protocol/wire/frame.h"
#include "protocol/wire/messages.h"

namespace galvertine::protocol {

class MessageInput {
 public:
  virtual ~MessageInput() = default;

  // A failure, the end of input included, is the reason to close the peer. Nothing follows it.
  virtual Task<RpcResult<IncomingMessage>> next() = 0;
  // How many messages next() answers without waiting, since they have been read already.
  virtual std::size_t at_hand() const { return 0; }
};

class FrameOutput {
 public:
  virtual ~FrameOutput() = default;

  // Writes the frames in order, up to the first failure. One call runs at a time.
  virtual Task<TransportResult<void>> write(std::vector<TransportFrame> frames) = 0;
};

// Each does its blocking work on a thread of its own, so the descriptor may be a pipe, a socket, a terminal or a file.
// The input also parses there, so that a large reply never stalls the loop, and reads answers in the forms that
// `forms` names. A pipe on the input is widened first (base::widen_pipe). Nobody waits for either thread to end.
std::unique_ptr<MessageInput> read_messages_from(base::FileDescriptor descriptor,
                                                 std::shared_ptr<AnswerForms> forms = nullptr);
std::unique_ptr<FrameOutput> write_frames_to(base::FileDescriptor descriptor);

}  // namespace galvertine::protocol
