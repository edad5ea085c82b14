// The one import of an end-to-end test.

export * from "../decision-service/index.js";
export * from "../sdk-host/index.js";
export * from "../sites/index.js";
export { selfSignedCertificate } from "../loopback.js";
export { runtimeCommand, SANITIZED, serviceCertificate } from "./build.js";
export { openPage, startRig } from "./rig.js";
export { checkPerceivedRecords } from "./perceived-records.js";
