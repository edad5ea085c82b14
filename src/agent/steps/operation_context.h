// What the steps of one operation share.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "agent/operation.h"
#include "page_settle/settlement_probe.h"
#include "protocol/rpc_peer.h"
#include "service_client/calls/exchanges.h"
#include "service_client/client.h"

namespace galvertine::agent {

// Owns the client and shares the probe and the list of given-up requests, but only refers to the
// request, which must therefore outlive the context and every coroutine that uses it. The
// accessors dereference the client and the target's peer and coordinator unchecked, so these must
// be set before the first step runs.
struct OperationContext {
  const AgentOperationRequest& request;
  std::unique_ptr<service_client::HostedDecisionClient> client;
  std::shared_ptr<page_settle::SettlementProbe> probe;
  // The requests of this operation that were given up and that the browser may still be working on.
  std::shared_ptr<protocol::GivenUpRequests> given_up = std::make_shared<protocol::GivenUpRequests>();

  const std::string& operation_id() const { return client->run_id(); }
  const ResolvedAgentOptions& options() const { return request.options; }
  protocol::RpcPeer& peer() const { return *request.target.peer; }
  const protocol::BridgeReference& page() const { return request.target.page; }
  page_settle::SettlementCoordinator& coordinator() const { return *request.target.coordinator; }

  // With step mode off the result is empty, and the navigation and retrieval options are then not
  // passed on, even if set.
  std::optional<service_client::StepMode> step_mode() const {
    if (!options().step_mode) return std::nullopt;
    return service_client::StepMode{.allow_navigation = options().allow_navigation, .retrieval = options().retrieval};
  }

  service_client::ExchangeContext exchange_context(std::string url) const {
    return {.task = request.goal, .url = std::move(url), .model = options().requested_model, .step_mode = step_mode()};
  }
};

}  // namespace galvertine::agent
