// A stand-in for the hosted decision service: real TLS and real payload encryption, with scripted answers. It is its
// own HTTPS proxy, which is how a runtime with a fixed origin reaches a service on a free port.
//
// Requests are of seven kinds: "health", "usage", "key", "decide", "retrieve", "query" and "finalize".

import assert from "node:assert/strict";
import http from "node:http";
import https from "node:https";
import { json } from "node:stream/consumers";
import { listen } from "../loopback.js";
import { Answer, finalizedByDefault, httpAnswer, remembered, resolveStep, retrieved, staleKey } from "./answers.js";
import { checkRequest } from "./requests.js";
import { generatePayloadKey, openEnvelope, publishedKey, sealAnswer } from "./sealing.js";

export const SERVICE_HOST = "decision.galvertine.test";

const ENCRYPTION_HEADER = "x-response-encryption";
const PLAIN_ROUTES = new Map([
  ["GET /health", "health"],
  ["GET /v2/usage", "usage"],
  ["GET /v2/payload-encryption-key", "key"],
]);

/** An RSA key takes up to seconds to make, so the services of one process start with the same one. */
let firstKey;

export class DecisionService {
  /** Every authorised request so far, as `{ kind, headers, iv, body, text }`; the last three for a sealed one. */
  requests = [];
  /** What went wrong on this side: malformed requests, and scripts that threw or ran out. */
  faults = [];
  apiKey;
  #key = (firstKey ??= generatePayloadKey());
  #listener;
  #scripts = new Map(
    Object.entries({
      health: httpAnswer(200, { status: "ok" }),
      usage: httpAnswer(200, { balanceUsd: 12.5 }),
      key: async () => httpAnswer(200, publishedKey(await this.#key)),
      decide: ({ perception }) => assert.fail(`no decision is scripted for iteration ${perception.state.iteration}`),
      retrieve: retrieved(),
      query: remembered(),
      finalize: finalizedByDefault,
    }).map(([kind, fallback]) => [kind, { steps: [], fallback }]),
  );

  /** `certificate` is the `{ cert, key }` of SERVICE_HOST. */
  static async start({ certificate, apiKey = "stand-in-api-key" }) {
    const service = new DecisionService();
    service.apiKey = apiKey;
    const origin = https.createServer(certificate, (request, response) => service.#serve(request, response));
    origin.keepAliveTimeout = 0; // Closing an idle connection could cross a request, and cost a retry.
    const proxy = http.createServer((_request, response) => response.writeHead(405).end());
    proxy.on("connect", ({ url }, socket) => {
      if (url !== `${SERVICE_HOST}:443`) return socket.end("HTTP/1.1 403 Forbidden\r\n\r\n");
      socket.write("HTTP/1.1 200 Connection Established\r\n\r\n");
      origin.emit("connection", socket);
    });
    service.#listener = await listen(proxy);
    return service;
  }

  /** The value for HTTPS_PROXY in the runtime's environment. */
  get proxyUrl() {
    return `http://127.0.0.1:${this.#listener.port}`;
  }

  /** Queues steps (see answers.js), each of which answers one request of `kind`. */
  script(kind, ...steps) {
    this.#scripts.get(kind).steps.push(...steps);
  }

  /** Sets the step that answers `kind` whenever its queue is empty. */
  always(kind, step) {
    this.#scripts.get(kind).fallback = step;
  }

  /** The opened bodies of the requests of `kind` so far. */
  received(kind) {
    return this.requests.filter((request) => request.kind === kind).map(({ body }) => body);
  }

  /** Replaces the payload key. A request sealed for the old one is answered as stale. */
  async rotateKey({ modulusBits } = {}) {
    await (this.#key = generatePayloadKey(modulusBits));
  }

  close() {
    return this.#listener.close();
  }

  async #serve(request, response) {
    const answer = await this.#answer(request).catch((fault) => {
      if (!request.errored) this.faults.push(fault); // A runtime may abandon a request while sending it.
      return httpAnswer(400, { error: fault.message, retryable: false });
    });
    if (answer.hangUp) return request.socket.destroy();
    if (answer.endless) return streamEndlessly(response, answer);
    const bytes = bytesOf(answer.body);
    // The length announces the whole body, so that the runtime sees it end too soon.
    const length = answer.cutShort ? { "content-length": bytes.length } : {};
    response.writeHead(answer.status, { "content-type": "application/json", ...length, ...answer.headers });
    if (!answer.cutShort) return response.end(bytes);
    response.write(bytes.subarray(0, bytes.length >> 1), () => request.socket.destroy());
  }

  async #answer(request) {
    const { method, url, headers } = request;
    const route = `${method} ${url}`;
    const kind = PLAIN_ROUTES.get(route);
    assert.ok(kind || route === "POST /v2/agent/decide", `no such endpoint: ${route}`);
    if (kind !== "health" && headers.authorization !== `Bearer ${this.apiKey}`) {
      return httpAnswer(401, { error: { message: "invalid API key" } });
    }
    return kind ? this.#runScript({ kind, headers }) : this.#answerSealed(headers, await json(request));
  }

  async #answerSealed(headers, envelope) {
    assert.equal(headers["content-type"], "application/json");
    assert.equal(headers[ENCRYPTION_HEADER], "v1", `${ENCRYPTION_HEADER} must be v1`);
    const key = await this.#key;
    if (envelope.kid !== key.kid) return staleKey();
    const { text, contentKey } = openEnvelope(envelope, key);
    const body = JSON.parse(text);

    const answer = await this.#runScript({ kind: checkRequest(body), headers, iv: envelope.iv, body, text });
    if (answer.status !== 200 || answer.hangUp || answer.endless) return answer;
    const sealed = sealAnswer(bytesOf(answer.body), contentKey, key.kid);
    const { cutShort } = answer;
    return new Answer({
      body: answer.tamper?.(sealed) ?? sealed,
      headers: { [ENCRYPTION_HEADER]: "v1", ...answer.headers },
      cutShort,
    });
  }

  #runScript(request) {
    this.requests.push(request);
    const { steps, fallback } = this.#scripts.get(request.kind);
    return resolveStep(steps.shift() ?? fallback, request.body);
  }
}

const ENDLESS_CHUNK = Buffer.alloc(64 * 1024, "a");

/** The start of a JSON string that never closes, written as fast as the runtime takes it, until it hangs up. */
function streamEndlessly(response, { status, headers }) {
  response.on("error", () => {}); // The runtime hangs up in mid-write.
  response.writeHead(status, { "content-type": "application/json", ...headers });
  response.write('{"padding":"');
  const pump = () => {
    while (!response.destroyed && response.write(ENDLESS_CHUNK));
    if (!response.destroyed) response.once("drain", pump);
  };
  pump();
}

const bytesOf = (body) => (Buffer.isBuffer(body) ? body : Buffer.from(JSON.stringify(body) ?? ""));
