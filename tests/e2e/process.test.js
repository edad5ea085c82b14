// The runtime as a process: its frames, its standard streams, its log directory and how it ends. No browser is needed.

import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { once } from "node:events";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { setImmediate } from "node:timers/promises";
import { SdkHost, encodeFrame, runtimeCommand } from "../../harness/testing/index.js";

const HELLO = { protocolVersion: "0.2.0", runtime: "galvertine-runtime", runtimeVersion: "0.1.0-alpha.17" };
const CLEAN_EXIT = { code: 0, signal: null };
const NO_SERVICE = {};

const frame = (message) => encodeFrame({ jsonrpc: "2.0", ...message });
const helloFrame = (id) => frame({ id, method: "runtime/hello" });

/** A frame whose lengths and header need not make sense. */
function rawFrame({ magic = "GVR1", header = "", headerLength = header.length }) {
  const lengths = Buffer.alloc(8);
  lengths.writeUInt32BE(headerLength);
  return Buffer.concat([Buffer.from(magic), lengths, Buffer.from(header)]);
}

function temporaryDirectory(t) {
  const directory = mkdtempSync(path.join(tmpdir(), "galvertine-test-"));
  t.after(() => rmSync(directory, { recursive: true, force: true, maxRetries: 3 }));
  return directory;
}

function command(t, env) {
  return runtimeCommand(NO_SERVICE, { GALVERTINE_LOG_DIR: temporaryDirectory(t), ...env });
}

function startHost(t, env) {
  const host = new SdkHost(command(t, env));
  t.after(() => host.stop());
  return host;
}

test("hello is answered when it arrives one byte at a time", async (t) => {
  const { runtime } = startHost(t);
  await runtime.request("runtime/hello");

  const reply = runtime.expectReply(-7);
  for (const byte of helloFrame(-7)) {
    runtime.writeRaw(Buffer.of(byte));
    await setImmediate();
  }
  assert.deepEqual(await reply, HELLO);
});

test("20,000 pipelined hellos are all answered", async (t) => {
  const { runtime } = startHost(t);
  const ids = Array.from({ length: 20_000 }, (_, index) => -index);
  const replies = Promise.all(ids.map((id) => runtime.expectReply(id)));
  runtime.writeRaw(Buffer.concat(ids.map(helloFrame)));
  for (const reply of await replies) assert.deepEqual(reply, HELLO);
});

test("a bad request is refused and the connection stays open", async (t) => {
  const host = startHost(t);
  const refused = (request, detail) =>
    assert.rejects(request, { code: "BAD_REQUEST", message: `invalid request parameters: ${detail}` });

  await refused(
    host.runtime.request("runtime/hello", {}, { attachment: Buffer.from("x") }),
    "this runtime method does not accept a raw attachment",
  );
  await refused(host.runtime.request("browser/go", {}), "missing field `sessionId`");

  // JSON.stringify would write this number as an integer.
  const header = `{"jsonrpc":"2.0","id":0,"method":"browser/go","params":{"sessionId":"s","url":"u","timeout":1500.0}}`;
  const reply = host.runtime.expectReply(0);
  host.runtime.writeRaw(rawFrame({ header }));
  await refused(reply, "invalid type: floating point `1500.0`, expected u64");

  await assert.rejects(host.runtime.request("Session/start"), { code: "METHOD_NOT_FOUND" });
  assert.deepEqual(await host.hello(), HELLO);
});

/** Finite doubles from a fixed seed, of any bit pattern and of everyday size, each in a form that is read as a double. */
function* doubles(count) {
  const bits = new DataView(new ArrayBuffer(8));
  let state = 0x9e3779b97f4a7c15n;
  const next = () => {
    state ^= (state << 13n) & 0xffffffffffffffffn;
    state ^= state >> 7n;
    state ^= (state << 17n) & 0xffffffffffffffffn;
    return state;
  };
  for (let made = 0; made < count;) {
    bits.setBigUint64(0, next());
    const everyday = (Number(next() >> 11n) / 2 ** 53) * 4000 - 2000;
    for (const number of [bits.getFloat64(0), everyday]) {
      if (!Number.isFinite(number) || !/[.e]/.test(String(number))) continue;
      yield number;
      made += 1;
    }
  }
}

test("doubles keep their value and shortest form through the runtime's reading and writing", async (t) => {
  const { runtime } = startHost(t);
  const digits = (text) =>
    text
      .replace(/e.*/, "")
      .replace(/[-.]/g, "")
      .replace(/^0+|0+$/g, "");
  const numbers = [...doubles(10_000)];
  // JSON.stringify writes each number in JavaScript's shortest form, and the refusal quotes it in the runtime's.
  const outcomes = await Promise.allSettled(
    numbers.map((timeout) => runtime.request("browser/go", { sessionId: "s", url: "u", timeout })),
  );
  outcomes.forEach(({ reason }, index) => {
    const written = /^invalid request parameters: invalid type: floating point `(.+)`, expected u64$/.exec(
      reason?.message,
    )?.[1];
    assert.equal(Number(written), numbers[index], reason?.message);
    assert.equal(digits(written), digits(String(numbers[index])));
  });
});

const FATAL_INPUTS = {
  "a wrong magic": rawFrame({ magic: "POST", header: "{}" }),
  "an empty header": rawFrame({}),
  "a header over the limit": rawFrame({ headerLength: 134_217_729 }),
  "a string id": helloFrame("1"),
  "a reply to no request": frame({ id: "b:007", result: null }),
  "a header 100,000 levels deep": rawFrame({ header: "[".repeat(100_000) + "]".repeat(100_000) }),
};

for (const [name, bytes] of Object.entries(FATAL_INPUTS)) {
  test(`${name} ends the process in order, unanswered and with its input still open`, async (t) => {
    const { runtime } = startHost(t);
    runtime.writeRaw(Buffer.concat([bytes, helloFrame(1)]));

    assert.deepEqual(await runtime.exited, CLEAN_EXIT);
    assert.equal(runtime.violation, undefined, "any reply would have been unexpected");
    assert.equal(runtime.stderr, "");
  });
}

test("shutdown is answered, and the debug log tells the life of the process", async (t) => {
  const directory = temporaryDirectory(t);
  const host = startHost(t, { GALVERTINE_LOG_DIR: directory, GALVERTINE_LOG_LEVEL: "debug" });
  assert.deepEqual(await host.shutdown(), { ok: true });
  assert.deepEqual(await host.runtime.exited, CLEAN_EXIT);

  const name = readdirSync(directory).find((file) => file.endsWith(`-${host.runtime.pid}.jsonl`));
  const lines = readFileSync(path.join(directory, name), "utf8").trimEnd().split("\n");
  const [start, rpc, end] = lines.map((line) => JSON.parse(line).fields);
  const { runtimeVersion: version } = HELLO;
  assert.deepEqual(start, { message: "runtime start", version, pid: host.runtime.pid, level: "Debug" });
  assert.deepEqual(
    { ...rpc, duration_ms: 0 },
    { message: "rpc", method: "runtime/shutdown", param_bytes: 4, duration_ms: 0, ok: true },
  );
  assert.deepEqual(end, { message: "runtime shutdown" });
});

test("standard input may be a file, /dev/null or closed, and the output may go nowhere", (t) => {
  const { executable, env } = command(t);
  const requests = path.join(temporaryDirectory(t), "requests");
  writeFileSync(requests, Buffer.concat([helloFrame(1), helloFrame(2)]));
  const run = (redirections) => {
    const { status, stdout } = spawnSync("sh", ["-c", `exec "$0" ${redirections}`, executable, requests], { env });
    assert.equal(status, 0, redirections);
    return stdout;
  };

  assert.deepEqual(run('<"$1"'), Buffer.concat([1, 2].map((id) => frame({ id, result: HELLO }))));
  assert.equal(run("</dev/null").length, 0);
  assert.equal(run("<&-").length, 0);
  run('<"$1" >&- 2>&-');
});

test("an SDK that has stopped reading ends the process in order, not by a signal", async (t) => {
  const { executable, env } = command(t);
  const child = spawn(executable, { env });
  child.stdout.destroy();
  await once(child.stdout, "close");
  child.stdin.write(helloFrame(1));
  assert.deepEqual(await once(child, "exit"), [0, null]);
});

test("start-up deletes an old archive and nothing else", async (t) => {
  const directory = temporaryDirectory(t);
  const seed = (name, days) => {
    const time = new Date(Date.now() - days * 86_400_000);
    writeFileSync(path.join(directory, name), "seeded\n");
    utimesSync(path.join(directory, name), time, time);
  };
  seed("galvertine-2024-01-05.log", 8);
  seed("galvertine-2024-01-06.log", 6);
  seed("galvertine.log", 30);
  seed("notes.txt", 30);

  await startHost(t, { GALVERTINE_LOG_DIR: directory, GALVERTINE_LOG_LEVEL: "off" }).stop();
  assert.ok(existsSync(path.join(directory, "galvertine-2024-01-05.log")), "nothing is swept while logging is off");

  await startHost(t, { GALVERTINE_LOG_DIR: directory }).stop();
  assert.deepEqual(readdirSync(directory).sort(), ["galvertine-2024-01-06.log", "galvertine.log", "notes.txt"]);
  const log = readFileSync(path.join(directory, "galvertine.log"), "utf8");
  assert.match(log, /^seeded\n\S+Z {2}INFO runtime start .*level="Info"\n\S+Z {2}INFO runtime shutdown\n$/);
});

test("without a usable log directory the runtime says so and serves all the same", async (t) => {
  const file = path.join(temporaryDirectory(t), "file");
  writeFileSync(file, "");
  const cases = [
    [{ GALVERTINE_LOG_DIR: undefined, HOME: undefined }, /no usable log directory/],
    [{ GALVERTINE_LOG_DIR: file }, /cannot create log directory \S+file: .+ \(os error \d+\)/],
  ];
  for (const [env, problem] of cases) {
    const host = startHost(t, env);
    assert.deepEqual(await host.hello(), HELLO);
    await host.stop();
    assert.match(host.runtime.stderr, new RegExp(`^\\[galvertine:log\\] ${problem.source}; file logging disabled\\n$`));
  }
});
