// Upstream proxies that insist on credentials. They resolve every name to 127.0.0.1, so nothing leaves the machine,
// and a page that loads under a made-up name has provably come through one.

import net from "node:net";
import { createServer as createSocks5Server } from "@pondwader/socks5-server";
import { Server as HttpProxyServer } from "proxy-chain";
import { listen, selfSignedCertificate } from "../loopback.js";

const LOOPBACK = "127.0.0.1";

/**
 * Starts an "http", "https", "socks4" or "socks5" proxy. SOCKS4 has no password; "https" presents `certificate`, by
 * default a self-signed one. `accepts({ username, password })` replaces the check of the credentials. Returns:
 *   server, url   its address without and with the credentials
 *   requests      `{ username, target }` of each accepted request
 *   refused       the user name of each request with wrong or no credentials
 *   close()
 */
export async function startProxy(scheme, { username = "user", password = "p@ss:word", certificate, accepts } = {}) {
  accepts ??= (given) => given.username === username && (scheme === "socks4" || given.password === password);
  const requests = [];
  const refused = [];
  const gate = {
    authenticate(given) {
      if (accepts(given)) return true;
      refused.push(given.username);
      return false;
    },
    record: (username, host, port) => requests.push({ username, target: `${host}:${port}` }),
  };
  const { port, close } = await STARTERS[scheme](gate, certificate);
  const address = `${scheme === "https" ? "localhost" : LOOPBACK}:${port}`;
  const url = `${scheme}://${encodeURIComponent(username)}:${encodeURIComponent(password)}@${address}`;
  return { server: `${scheme}://${address}`, url, username, password, requests, refused, close };
}

const STARTERS = {
  http: (gate) => startHttpProxy(gate),
  https: async (gate, certificate) =>
    startHttpProxy(gate, {
      serverType: "https",
      httpsOptions: certificate ?? (await selfSignedCertificate("localhost")),
    }),
  socks4: (gate) => listen(net.createServer({ allowHalfOpen: true }, (client) => serveSocks4(gate, client))),
  socks5: startSocks5Proxy,
};

function lookUpLoopback(_hostname, { all }, callback) {
  if (all) callback(null, [{ address: LOOPBACK, family: 4 }]);
  else callback(null, LOOPBACK, 4);
}

async function startHttpProxy(gate, options) {
  const prepareRequestFunction = ({ username, password, hostname, port }) => {
    if (!gate.authenticate({ username, password })) return { requestAuthentication: true };
    gate.record(username, hostname, port);
    return { dnsLookup: lookUpLoopback };
  };
  const proxy = new HttpProxyServer({ host: LOOPBACK, port: 0, prepareRequestFunction, ...options });
  await proxy.listen();
  return { port: proxy.port, close: () => proxy.close(true) };
}

/** Joins `client` to a loopback port. `report(connected)` writes the protocol's reply. */
function tunnel(client, port, report) {
  const target = net.connect({ host: LOOPBACK, port, allowHalfOpen: true });
  client.pause().on("error", () => {});
  client.once("close", () => target.destroy());
  const refuse = () => report(false);
  target.once("error", refuse);
  target.once("connect", () => {
    target.off("error", refuse).on("error", () => client.destroy());
    report(true);
    client.pipe(target).pipe(client);
  });
}

function startSocks5Proxy(gate) {
  const socks = createSocks5Server()
    .setAuthHandler(({ username, password }) => gate.authenticate({ username, password }))
    .setConnectionHandler(({ socket, username, destAddress, destPort }, sendStatus) => {
      gate.record(username, destAddress, destPort);
      tunnel(socket, destPort, (connected) => sendStatus(connected ? "REQUEST_GRANTED" : "CONNECTION_REFUSED"));
    });
  return listen(net.createServer({ allowHalfOpen: true }, (client) => socks._handleConnection(client)));
}

const SOCKS4_GRANTED = 0x5a;
const SOCKS4_FAILED = 0x5b;
const SOCKS4_WRONG_USER = 0x5d;
const socks4Reply = (status) => Buffer.from([0, status, 0, 0, 0, 0, 0, 0]);

/** Reads a SOCKS4 or SOCKS4a CONNECT request. Returns nothing while it is incomplete. */
function parseSocks4(bytes) {
  const [username, ...others] = bytes.toString("utf8", 8).split("\0");
  const address = bytes.subarray(4, 8).join(".");
  const hasName = address.startsWith("0.0.0.");
  if (others.length < (hasName ? 2 : 1)) return undefined;
  return {
    isConnect: bytes[0] === 4 && bytes[1] === 1,
    username,
    host: hasName ? others[0] : address,
    port: bytes.readUInt16BE(2),
  };
}

function serveSocks4(gate, client, earlier = Buffer.alloc(0)) {
  client.once("data", (chunk) => {
    const bytes = Buffer.concat([earlier, chunk]);
    const request = parseSocks4(bytes);
    if (!request) return serveSocks4(gate, client, bytes);
    const { isConnect, username, host, port } = request;
    if (!isConnect) return client.end(socks4Reply(SOCKS4_FAILED));
    if (!gate.authenticate({ username })) return client.end(socks4Reply(SOCKS4_WRONG_USER));
    gate.record(username, host, port);
    tunnel(client, port, (connected) =>
      connected ? client.write(socks4Reply(SOCKS4_GRANTED)) : client.end(socks4Reply(SOCKS4_FAILED)),
    );
  });
}
