// What the harness's servers share: a free loopback port, a prompt close, and throwaway certificates.

import { execFile } from "node:child_process";
import { once } from "node:events";
import { promisify } from "node:util";

/** Starts `server` on a free port of 127.0.0.1. Returns `{ port, close }`; closing also cuts open connections. */
export async function listen(server) {
  const sockets = new Set();
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("error", () => {}); // Clients are free to hang up.
    socket.once("close", () => sockets.delete(socket));
  });
  await once(server.listen(0, "127.0.0.1"), "listening");
  const close = () =>
    new Promise((resolve) => {
      server.close(() => resolve());
      sockets.forEach((socket) => socket.destroy());
    });
  return { port: server.address().port, close };
}

/** Returns `{ cert, key }` for `hostname`, trusted by nobody who is not given `cert` as a root. */
export async function selfSignedCertificate(hostname) {
  const options = "-x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -keyout -".split(" ");
  const names = ["-subj", `/CN=${hostname}`, "-addext", `subjectAltName=DNS:${hostname}`];
  const { stdout } = await promisify(execFile)("openssl", ["req", ...options, ...names]);
  const [key, cert] = stdout.split(/(?=-----BEGIN CERTIFICATE)/);
  return { cert, key };
}
