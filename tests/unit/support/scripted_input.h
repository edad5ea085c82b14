// Messages for a peer's reader, given one by one by a test.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "async/channel.h"
#include "protocol/wire/transport.h"

namespace galvertine::testing {

class ScriptedInput {
 public:
  std::unique_ptr<protocol::MessageInput> reader() const { return std::make_unique<Reader>(frames_); }

  // `members` is a message without its braces and its "jsonrpc".
  void send(std::string_view members, std::string attachment = {}) {
    frames_->try_send({R"({"jsonrpc":"2.0",)" + std::string(members) + "}", std::move(attachment)});
  }

  void end() { frames_->close(); }

  // How many of the frames sent the reader has not taken yet.
  std::size_t unread() const { return frames_->size(); }

 private:
  using Frames = async::Channel<protocol::TransportFrame>;

  class Reader final : public protocol::MessageInput {
   public:
    explicit Reader(std::shared_ptr<Frames> frames) : frames_(std::move(frames)) {}

    Task<protocol::RpcResult<protocol::IncomingMessage>> next() override {
      auto frame = co_await frames_->receive();
      if (!frame) co_return fail(protocol::RpcError::closed("transport reached EOF"));
      co_return protocol::decode_message(*std::move(frame));
    }
    // What was sent counts as read together.
    std::size_t at_hand() const override { return frames_->size(); }

   private:
    std::shared_ptr<Frames> frames_;
  };

  std::shared_ptr<Frames> frames_ = std::make_shared<Frames>(SIZE_MAX);
};

}  // namespace galvertine::testing
