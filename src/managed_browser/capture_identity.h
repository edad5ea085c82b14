// Which document a page's main frame shows, read straight from Chrome, so that a capture of one document can be told
// from a capture of the next.
#pragma once

#include <string>

#include "async/task.h"
#include "base/result.h"
#include "protocol/bridge_value.h"
#include "protocol/rpc_peer.h"

namespace galvertine::managed_browser {

struct DocumentIdentity {
  std::string loader_key;          // "cdp-loader:<loader id>"
  std::string frame_document_key;  // "cdp-frame:<frame id>:loader:<loader id>"
  std::string url;

  bool operator==(const DocumentIdentity&) const = default;
};

struct DocumentIdentityError {
  enum class Kind {
    Bridge,    // a request to the SDK failed
    Protocol,  // an answer had the wrong shape
  };

  Kind kind;
  // The bridge error's text, or what was wrong with the answer.
  std::string detail;
};

// Asks through a CDP session of its own, which is detached and released also when the task is abandoned.
Task<Result<DocumentIdentity, DocumentIdentityError>> capture_document_identity(protocol::RpcPeer& peer,
                                                                                protocol::BridgeReference page);

}  // namespace galvertine::managed_browser
