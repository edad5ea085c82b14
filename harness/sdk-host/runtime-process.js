// The runtime as a child process and a JSON-RPC peer. Whatever it writes that a real SDK would refuse ends the
// connection and is kept in `violation`.

import { spawn } from "node:child_process";
import { EventEmitter } from "node:events";
import { stripVTControlCharacters } from "node:util";
import { RpcError } from "./errors.js";
import { encodeFrame, encodeWrittenFrame, readFrames } from "./frames.js";

/**
 * Emits "notification" with `(method, params)`, and "answered" with `{ method, params, receivedAt, answeredAt }` once
 * the answer to a request of the runtime has gone into the pipe to its input (times as `performance.now()`).
 */
export class RuntimeProcess extends EventEmitter {
  /** Resolves with `{ code, signal }` when the process has ended and all its output has been read. */
  exited;
  running = true;
  stderr = "";
  violation;
  #child;
  #outputClosed = false;
  #serve;
  #pending = new Map();
  #nextId = 1;

  /**
   * `serve(method, params, attachment)` answers a request of the runtime with `{ json, attachment }`, or with `{ json,
   * text }` where `text` is `json` written already.
   */
  constructor({ executable, args = [], env }, serve) {
    super();
    this.#serve = serve;
    this.#child = spawn(executable, args, { env });
    this.#child.on("error", (error) => (this.stderr += `${error.message}\n`));
    this.#child.stdin.on("error", () => {}); // A broken pipe is reported by the exit that follows it.
    this.#child.stderr.setEncoding("utf8").on("data", (text) => (this.stderr += text));
    this.exited = this.#runUntilExit();
  }

  get pid() {
    return this.#child.pid;
  }

  /** The ids of the requests that have had no reply, cancelled ones included. */
  get unansweredIds() {
    return [...this.#pending.keys()];
  }

  /**
   * Resolves with the result or rejects with an RpcError. Aborting `signal` sends "runtime/cancel" and rejects at once
   * with the signal's reason, because the runtime does not answer a cancelled request.
   */
  request(method, params, { signal, attachment } = {}) {
    return new Promise((resolve, reject) => {
      signal?.throwIfAborted();
      const id = this.#nextId++;
      const cancel = () => {
        this.notify("runtime/cancel", { id });
        reject(signal.reason);
      };
      signal?.addEventListener("abort", cancel);
      this.expectReply(id)
        .then(resolve, reject)
        .finally(() => signal?.removeEventListener("abort", cancel));
      this.#send({ id, method, params }, attachment);
    });
  }

  notify(method, params, attachment) {
    this.#send({ method, params }, attachment);
  }

  /**
   * Writes bytes as they are, and resolves once they have gone into the pipe. Announce each reply that they will cause
   * with `expectReply`.
   */
  writeRaw(bytes) {
    return new Promise((resolve) => {
      if (this.#child.stdin.writable) this.#child.stdin.write(bytes, () => resolve());
      else resolve();
    });
  }

  /** Settles as `request` does, with the next reply to `id` that nobody is waiting for yet. */
  expectReply(id) {
    if (!this.running) return Promise.reject(this.#gone());
    return new Promise((resolve, reject) => {
      this.#pending.set(id, [...(this.#pending.get(id) ?? []), { resolve, reject }]);
    });
  }

  endInput() {
    this.#child.stdin.end();
  }

  /** Stops reading the runtime's standard output and closes it, so that the runtime's next write fails. */
  closeOutput() {
    this.#outputClosed = true;
    this.#child.stdout.destroy();
  }

  kill(signal = "SIGKILL") {
    this.#child.kill(signal);
  }

  #send(message, attachment) {
    return this.writeRaw(encodeFrame({ jsonrpc: "2.0", ...message }, attachment));
  }

  async #runUntilExit() {
    const closed = new Promise((resolve) => this.#child.once("close", (code, signal) => resolve({ code, signal })));
    try {
      for await (const { message, attachment } of readFrames(this.#child.stdout)) this.#route(message, attachment);
    } catch (error) {
      if (!this.#outputClosed) {
        this.violation = error;
        this.kill();
      }
    }
    this.endInput();
    const exit = await closed;
    this.running = false;
    for (const { reject } of [...this.#pending.values()].flat()) reject(this.#gone());
    this.#pending.clear();
    return exit;
  }

  #gone() {
    const { exitCode, signalCode } = this.#child;
    const details = this.violation?.message ?? this.stderr;
    return new Error(`the runtime exited (${signalCode ?? exitCode}) without answering\n${details}`.trimEnd());
  }

  #route(message, attachment) {
    const refuse = (reason) => new Error(`${reason}: ${JSON.stringify(message).slice(0, 300)}`);
    if (message?.jsonrpc !== "2.0") throw refuse("not a JSON-RPC 2.0 message");
    if (!("method" in message)) {
      const { result, error } = message;
      const isFailure = typeof error?.code === "string" && typeof error.message === "string";
      if (isFailure === "result" in message) throw refuse("a reply needs either a result or an error");
      const waiter = this.#takeWaiter(message.id);
      if (!waiter) throw refuse("a reply to no request");
      if (isFailure) waiter.reject(new RpcError(error.code, error.message, error.data));
      else waiter.resolve(result);
    } else if ("id" in message) {
      if (!/^b:\d+$/.test(message.id)) throw refuse('a request id must be "b:<n>"');
      this.#answer(message, attachment);
    } else {
      this.emit("notification", message.method, message.params);
    }
  }

  #takeWaiter(id) {
    const [waiter, ...others] = this.#pending.get(id) ?? [];
    if (others.length > 0) this.#pending.set(id, others);
    else this.#pending.delete(id);
    return waiter;
  }

  async #answer({ id, method, params }, attachment) {
    const receivedAt = performance.now();
    let written;
    try {
      const reply = await this.#serve(method, params, attachment);
      if (reply.text === undefined) written = this.#send({ id, result: reply.json }, reply.attachment);
      else
        written = this.writeRaw(
          encodeWrittenFrame(`{"jsonrpc":"2.0","id":${JSON.stringify(id)},"result":${reply.text}}`),
        );
    } catch (error) {
      const code = error instanceof RpcError ? error.code : "BRIDGE_CALL_FAILED";
      written = this.#send({ id, error: { code, message: stripVTControlCharacters(String(error?.message ?? error)) } });
    }
    await written;
    this.emit("answered", { method, params, receivedAt, answeredAt: performance.now() });
  }
}
