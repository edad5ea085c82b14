// What the measurements share.

export const median = (values) => values.toSorted((a, b) => a - b)[Math.floor(values.length / 2)];

export async function elapsedMs(work) {
  const startedAt = performance.now();
  await work();
  return performance.now() - startedAt;
}
