// The methods of one runtime session. Each takes its main text, the request's other parameters, and `{ signal }`.

export class Session {
  /** The "agent/progress" notifications of this session so far. */
  progress = [];
  #runtime;
  #resolvePage;

  constructor(runtime, id, resolvePage) {
    this.id = id;
    this.#runtime = runtime;
    this.#resolvePage = resolvePage;
  }

  /** The Playwright page that the session drives now; a lost page may be replaced by its successor. */
  get page() {
    return this.#resolvePage();
  }

  go(url, params, control) {
    return this.#request("browser/go", { url, ...params }, control);
  }

  run(goal, params, control) {
    return this.#request("agent/run", { goal, ...params }, control);
  }

  step(instruction, params, control) {
    return this.#request("agent/step", { instruction, ...params }, control);
  }

  check(prompt, params, control) {
    return this.#request("agent/check", { prompt, ...params }, control);
  }

  extract(prompt, params, control) {
    return this.#request("agent/extract", { prompt, ...params }, control);
  }

  retrieve(prompt, params, control) {
    return this.#request("agent/retrieve", { prompt, ...params }, control);
  }

  close() {
    return this.#request("session/close");
  }

  #request(method, params, control) {
    return this.#runtime.request(method, { sessionId: this.id, ...params }, control);
  }
}
