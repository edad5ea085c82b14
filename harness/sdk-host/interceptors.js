// Lets a test watch, hold back or fail chosen bridge requests.
//
// A request is `{ name, method, cdpMethod, params }`, for example "bridge/call", "send" and "Page.enable". A filter is
// a predicate on that, or a text that equals one of the three names.

import { RpcError } from "./errors.js";

export class Interceptors {
  #entries = [];

  /**
   * Passes the next `times` matching requests to `handler(request, proceed)`. It returns the reply, `{ json }`, which
   * `proceed()` obtains in the usual way; a handler that changes the `json` of that reply drops its `text`. Returns a
   * function that removes the handler.
   */
  add(filter, handler, { times = Infinity } = {}) {
    const matches =
      typeof filter === "function"
        ? filter
        : ({ name, method, cdpMethod }) => [name, method, cdpMethod].includes(filter);
    const entry = { matches, handler, remaining: times };
    this.#entries.push(entry);
    return () => void (entry.remaining = 0);
  }

  /** Returns an array that grows with each matching request. */
  record(filter = () => true) {
    const requests = [];
    this.add(filter, (request, proceed) => {
      requests.push(request);
      return proceed();
    });
    return requests;
  }

  /** Holds the next matching request back. `reached` resolves with it, and `resume()` lets it go on. */
  hold(filter) {
    let resume;
    const resumed = new Promise((resolve) => (resume = resolve));
    const reached = new Promise((resolve) => {
      const wait = (request, proceed) => {
        resolve(request);
        return resumed.then(proceed);
      };
      this.add(filter, wait, { times: 1 });
    });
    return { reached, resume };
  }

  /** Refuses the next `times` matching requests without serving them. */
  fail(filter, { code = "BRIDGE_CALL_FAILED", message = "injected failure", times = 1 } = {}) {
    return this.add(filter, () => Promise.reject(new RpcError(code, message)), { times });
  }

  /** Runs one request through its handlers, oldest first, and then through `serve`. */
  run(name, params, serve) {
    const cdpMethod = params?.method === "send" ? params.args?.[0] : undefined;
    const request = { name, method: params?.method, cdpMethod, params };
    const from = (start) => {
      const index = this.#entries.findIndex((entry, i) => i >= start && entry.remaining > 0 && entry.matches(request));
      if (index < 0) return serve();
      this.#entries[index].remaining -= 1;
      return this.#entries[index].handler(request, () => from(index + 1));
    };
    return from(0);
  }
}
