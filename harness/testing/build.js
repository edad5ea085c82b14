// The build under test: build/release, or whichever GALVERTINE_BUILD_DIR names, such as build/asan.

import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { CHROME_PATH } from "../sdk-host/index.js";

const REPOSITORY = fileURLToPath(new URL("../..", import.meta.url));
const BUILD = path.resolve(REPOSITORY, process.env.GALVERTINE_BUILD_DIR || "build/release");

/** Whether the build under test runs under sanitizers, which hold far more memory than the runtime itself. */
export const SANITIZED = /^GALVERTINE_SANITIZERS:\w+=\S/m.test(
  readFileSync(path.join(BUILD, "CMakeCache.txt"), "utf8"),
);

/** Variables of the developer's own that would change what the runtime does. */
const RUNTIME_SETTINGS = /^(GALVERTINE_|BRIGHT_DATA_|PLAYWRIGHT_|AGENT_API_KEY$)|_PROXY$/i;

/** The `{ cert, key }` that the local executable trusts for the service. "other-name.pem" is for another host. */
export function serviceCertificate(file = "server.pem") {
  const read = (name) => readFileSync(path.join(BUILD, "local-service", name));
  return { cert: read(file), key: read("server.key") };
}

/** The command for an SdkHost whose runtime talks to `service`. In `env`, undefined removes a variable. */
export function runtimeCommand(service, env) {
  const inherited = Object.entries(process.env).filter(([name]) => !RUNTIME_SETTINGS.test(name));
  return {
    executable: path.join(BUILD, "bin", "galvertine-runtime-local"),
    env: { ...Object.fromEntries(inherited), CHROME_PATH, HTTPS_PROXY: service.proxyUrl, ...env },
  };
}
