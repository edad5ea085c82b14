// What the measurements share.

export const median = (values) => values.toSorted((a, b) => a - b)[Math.floor(values.length / 2)];

export async function elapsedMs(work) {
  const startedAt = performance.now();
  await work();
  return performance.now() - startedAt;
}

/** Sections of fifty elements: the section, a heading and twelve rows of four. */
export function cataloguePage(elementCount) {
  const row = (n) =>
    `<div class="row"><span class="name">Item ${n}</span> <a href="/item/${n}">Details</a> <button>Add</button></div>`;
  const section = (s) =>
    `<section><h2>Group ${s}</h2>${Array.from({ length: 12 }, (_, r) => row(s * 12 + r)).join("")}</section>`;
  return `<main style="padding: 20px">${Array.from({ length: elementCount / 50 }, (_, s) => section(s)).join("")}</main>`;
}
