import assert from "node:assert/strict";
import { randomBytes, randomUUID, subtle } from "node:crypto";
import { once } from "node:events";
import http from "node:http";
import { json } from "node:stream/consumers";
import { test } from "node:test";
import tls from "node:tls";
import { gunzipSync, gzipSync } from "node:zlib";
import * as stub from "../../harness/decision-service/index.js";
import { selfSignedCertificate } from "../../harness/loopback.js";

const { DecisionService, SERVICE_HOST } = stub;
const certificate = await selfSignedCertificate(SERVICE_HOST);

async function connect(service, authority = `${SERVICE_HOST}:443`) {
  const [response, socket] = await once(
    http.request(service.proxyUrl, { method: "CONNECT", path: authority }).end(),
    "connect",
  );
  return { status: response.statusCode, socket };
}

async function fetchFrom(service, path, { apiKey = service.apiKey, body } = {}) {
  const { socket } = await connect(service);
  const request = http.request({
    createConnection: () => tls.connect({ socket, servername: SERVICE_HOST, ca: certificate.cert }),
    method: body ? "POST" : "GET",
    path,
    headers: { authorization: `Bearer ${apiKey}`, "content-type": "application/json", "x-response-encryption": "v1" },
  });
  const [response] = await once(request.end(JSON.stringify(body)), "response");
  return { status: response.statusCode, headers: response.headers, body: await json(response) };
}

/** A client on WebCrypto, so that both ends are not written against the same functions. */
async function startClient(t) {
  const service = await DecisionService.start({ certificate });
  t.after(() => service.close());
  const { kid, publicKey } = (await fetchFrom(service, "/v2/payload-encryption-key")).body;
  const rsa = await subtle.importKey("jwk", publicKey, { name: "RSA-OAEP", hash: "SHA-256" }, false, ["wrapKey"]);
  assert.equal(rsa.algorithm.modulusLength, 3072);
  const gcm = (direction, iv) => ({
    name: "AES-GCM",
    iv,
    additionalData: Buffer.from(`${direction}\n/v2/agent/decide\nv1\n${kid}`),
  });
  const encode = (bytes) => Buffer.from(bytes).toString("base64url");
  const decode = (text) => Buffer.from(text, "base64url");

  async function post(payload, tamper = (envelope) => envelope) {
    const key = await subtle.generateKey({ name: "AES-GCM", length: 256 }, true, ["encrypt", "decrypt"]);
    const iv = randomBytes(12);
    const sealed = await subtle.encrypt(gcm("POST", iv), key, gzipSync(JSON.stringify(payload)));
    const envelope = {
      ...{ version: "v1", kid, alg: "RSA-OAEP-256", enc: "A256GCM", zip: "gzip" },
      wrappedKey: encode(await subtle.wrapKey("raw", key, rsa, "RSA-OAEP")),
      ...{ iv: encode(iv), tag: encode(sealed.slice(-16)), ciphertext: encode(sealed.slice(0, -16)) },
    };
    const { status, headers, body } = await fetchFrom(service, "/v2/agent/decide", { body: tamper(envelope) });
    if (headers["x-response-encryption"] !== "v1") return { status, body, sealed: false };
    const opened = await subtle.decrypt(
      gcm("RESPONSE", decode(body.iv)),
      key,
      Buffer.concat([body.ciphertext, body.tag].map(decode)),
    );
    return { status, body: JSON.parse(gunzipSync(opened)), sealed: true };
  }
  return { service, post };
}

const requestWith = (perception, more) => ({
  protocolVersion: "agent-decision-v2",
  executionProtocolVersion: "resolved-actions-v1",
  runId: "op_1",
  requestId: randomUUID(),
  snapshotVersion: 0,
  clientSeq: 0,
  perception: { task: "task", url: "http://shop/", title: "", elements: [], ...perception },
  ...more,
});
const decide = (perception, more) =>
  requestWith({ state: { iteration: 1 }, images: [], failureWarning: null, ...perception }, more);
const exchange = (retrievalExchange) => requestWith({}, { retrievalExchange });

test("only the service's own origin is tunnelled, and only health needs no key", async (t) => {
  const { service } = await startClient(t);
  assert.equal((await connect(service, "example.com:443")).status, 403);
  const statusOf = async (path, options) => (await fetchFrom(service, path, { apiKey: "wrong", ...options })).status;
  assert.equal(await statusOf("/health"), 200);
  assert.equal(await statusOf("/v2/usage"), 401);
  assert.equal(await statusOf("/v2/payload-encryption-key"), 401);
  assert.equal(await statusOf("/v2/agent/decide", { body: {} }), 401);
  assert.deepEqual((await fetchFrom(service, "/v2/usage")).body, { balanceUsd: 12.5 });
});

test("decisions follow the script, aim at perceived elements and acknowledge observations", async (t) => {
  const { service, post } = await startClient(t);
  service.script("decide", [stub.click("Save"), stub.goBack()], ({ perception }) => stub.done(perception.task), []);

  const first = decide({
    elements: [{ path: "html[1]>html[1]>body[1]>button[1]", tag: "button", text: "Save", selector: "#save" }],
  });
  const { body, sealed } = await post(first);
  assert.deepEqual([sealed, body.status, body.requestId], [true, "action_required", first.requestId]);
  assert.deepEqual(
    body.actions.map(({ kind, target }) => [kind, target?.selector]),
    [
      ["click", "#save"],
      ["goBack", undefined],
    ],
  );
  assert.equal(body.actionObservationAck, undefined);

  const state = { iteration: 2, history: { entries: ["older"] }, recorded: ["newer"] };
  const second = (await post(decide({ state, actionObservation: { batchId: "b", baselineId: "l" } }))).body;
  assert.deepEqual(second.actions, [{ kind: "done", reason: "task", taskComplete: true }]);
  assert.deepEqual(second.actionObservationAck, { version: 1, batchId: "b", baselineId: "l" });
  assert.deepEqual(second.history, { v: 1, entries: ["older", "newer"], pending: [] });

  assert.equal((await post(decide())).body.status, "terminal");
  assert.deepEqual(service.received("decide")[0], first);
  assert.deepEqual(service.faults, []);
});

test("the exchanges carry a session from retrieve to finalize", async (t) => {
  const { service, post } = await startClient(t);
  const ask = async (members) => (await post(exchange(members))).body;
  assert.deepEqual(await ask({ kind: "finalize", session: null }), { status: "ok" });

  let session = null;
  for (const request of ["price", "weight"])
    ({ session } = await ask({ kind: "retrieve", request, capture: {}, session }));
  assert.deepEqual((await ask({ kind: "query", question: "?", session })).contributorIds, ["r1", "r2"]);
  service.script("finalize", stub.finalized({ price: 3 }));
  const { value, contributorIds } = await ask({ kind: "finalize", session });
  assert.deepEqual([value, contributorIds], [{ price: 3 }, ["r1", "r2"]]);
  assert.equal((await ask({ kind: "finalize", session })).value.records[1].request, "weight");
});

test("a script can fail, stall, corrupt or cut short its answer and change its key", async (t) => {
  const { service, post } = await startClient(t);
  const stalled = stub.held(stub.done());
  const failures = [stub.unavailable(), stub.hangUp(), stub.cutShort(stub.done()), stub.corrupted(stub.done())];
  service.script("decide", ...failures, stalled, stub.inProgress());

  assert.deepEqual(await post(decide()), {
    status: 503,
    body: { error: "service_unavailable", retryAfterMs: 1 },
    sealed: false,
  });
  await assert.rejects(post(decide()), { code: "ECONNRESET" });
  await assert.rejects(post(decide()), { code: "ECONNRESET", message: "aborted" });
  await assert.rejects(post(decide()), { name: "OperationError" });
  const late = post(decide());
  await stalled.reached;
  assert.equal((await Promise.race([late, post(decide())])).status, 202);
  stalled.resume();
  assert.equal((await late).status, 200);

  await service.rotateKey();
  assert.deepEqual(await post(decide()), { status: 409, body: { error: "encryption_key_stale" }, sealed: false });
  assert.deepEqual(service.faults, []);
});

test("malformed requests and failing scripts are refused for good and kept as faults", async (t) => {
  const { service, post } = await startClient(t);
  service.script("decide", stub.click("Missing"));
  const cases = [
    [/no element matches 'Missing'/, decide()],
    [/no decision is scripted for iteration 1/, decide()],
    [/perception.tasksEnabled is not known/, decide({ tasksEnabled: true })],
    [/perception.images is missing/, decide({ images: undefined })],
    [/request.model must be of type string/, decide({}, { model: null })],
    [/signalSchemaVersion/, decide({ browserSignals: { snapshot: {} } })],
    [/agent-decision-v1/, decide({}, { protocolVersion: "agent-decision-v1" })],
    [/retrievalExchange.session is missing/, exchange({ kind: "finalize" })],
    [/"tag" is not unpadded base64url/, decide(), (envelope) => ({ ...envelope, tag: `${envelope.tag}==` })],
    [/unable to authenticate/, decide(), (envelope) => ({ ...envelope, iv: "A".repeat(16) })],
  ];
  for (const [expected, request, tamper] of cases) {
    const { status, body } = await post(request, tamper);
    assert.deepEqual([status, body.retryable], [400, false]);
    assert.match(service.faults.pop().message, expected);
  }
});
