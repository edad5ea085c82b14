// Turns a page into the capture document that a retrieve exchange carries.
#pragma once

#include <map>
#include <string>

#include "json/value.h"
#include "retrieval/retrieval_page_bridge.h"

namespace galvertine::retrieval {

// Lets the service tell, over the captures of one operation, a second look at a page from a return to it.
class RetrievalVisitState {
 public:
  struct Stamp {
    // New whenever the address differs from that of the capture before.
    std::string visit_id;
    // One for each address.
    std::string scope_id;
  };

  Stamp visit(const std::string& url);

 private:
  std::string last_url_;
  std::string visit_id_;
  std::map<std::string, std::string> scope_ids_;
};

// Tries once more when a document was replaced or a frame detached meanwhile. Afterwards the SDK holds no frame for it.
// Only a capture that succeeds counts as a visit.
CaptureTask<json::Value> capture_retrieval_page(protocol::RpcPeer& peer, const protocol::BridgeReference& page,
                                                RetrievalVisitState& visits);

}  // namespace galvertine::retrieval
