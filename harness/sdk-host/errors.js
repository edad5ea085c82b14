// Failures as they cross the wire, in either direction.

/** A JSON-RPC error: thrown to a caller when the runtime refuses a request, and by the bridge to refuse one. */
export class RpcError extends Error {
  name = "RpcError";

  constructor(code, message, data) {
    super(message);
    this.code = code;
    this.data = data;
  }
}

export const badRequest = (message) => new RpcError("BRIDGE_BAD_REQUEST", message);

// The five losses that the runtime tells apart from other failures.
export const pageCrashed = () => new RpcError("BRIDGE_PAGE_CRASHED", "the page crashed");
export const pageClosed = () => new RpcError("BRIDGE_PAGE_CLOSED", "the page is closed");
export const frameDetached = () => new RpcError("BRIDGE_FRAME_DETACHED", "the frame is detached");
export const sessionDetached = () => new RpcError("BRIDGE_CDP_SESSION_DETACHED", "the CDP session is detached");
export const documentReplaced = () => new RpcError("BRIDGE_DOCUMENT_REPLACED", "the document was replaced");
