/*
 * Builds the errors of a retrieval capture, fixing the text of each kind and the extra value that
 * some of them carry. An RPC error is first matched against the bridge error codes: one with a
 * code becomes an interruption that carries it, and the rest become plain bridge failures.
 */
#include "page_bridge/retrieval_capture_error.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace galvertine::page_bridge {
namespace {

RetrievalCaptureError capture_error_from_rpc(const protocol::RpcError& error) {
  const auto loss = protocol::map_bridge_error_code(error);
  return loss ? RetrievalCaptureError::interrupted(*loss, error.text())
              : RetrievalCaptureError::bridge_failed(error.text());
}

}  // namespace

// Copies an error that a factory has finished, so a converted RPC error has the same wording as
// one made directly.
RetrievalCaptureError::RetrievalCaptureError(const protocol::RpcError& error)
    : RetrievalCaptureError(capture_error_from_rpc(error)) {}

RetrievalCaptureError RetrievalCaptureError::bridge_failed(std::string_view message) {
  return {Kind::BridgeFailed, fmt::format("browser capture failed: {}", message)};
}

RetrievalCaptureError RetrievalCaptureError::interrupted(protocol::BridgeErrorCode reason, std::string_view message) {
  RetrievalCaptureError error(Kind::Interrupted,
                              fmt::format("browser capture interrupted by {}: {}", text_form(reason), message));
  error.interruption_ = reason;
  return error;
}

RetrievalCaptureError RetrievalCaptureError::detailed(std::string message, json::Value detail) {
  RetrievalCaptureError error(Kind::Detailed, std::move(message));
  error.detail_ = std::move(detail);
  return error;
}

RetrievalCaptureError RetrievalCaptureError::unsupported_schema(std::span<const std::string> locations) {
  RetrievalCaptureError error(Kind::UnsupportedSchema,
                              fmt::format("unsupported JSON-Schema keywords at: {}", fmt::join(locations, ", ")));
  // Copied, because the span only borrows the strings from the caller.
  error.schema_locations_.assign(locations.begin(), locations.end());
  return error;
}

RetrievalCaptureError RetrievalCaptureError::invalid_response(std::string_view what) {
  return {Kind::InvalidResponse, fmt::format("invalid browser response: {}", what)};
}

}  // namespace galvertine::page_bridge
