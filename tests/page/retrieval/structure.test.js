import assert from "node:assert/strict";
import { test } from "node:test";
import { useBrowser } from "../support.js";
import { BODY, capture } from "./support.js";

const browser = useBrowser();
const captureOf = async (t, html, options) => capture(await browser.open(t, html, options));

test("texts come in document order with their paths, and what no reader sees is left out", async (t) => {
  const page = await browser.open(
    t,
    `<title>Shop</title><p>one<!-- c --><b>two</b> <b>three</b>four<br>five</p><div>six<br></div>` +
      `<script>"code"</script><style>p {}</style><template>inert</template><input type="HIDDEN" value="token" title="t">` +
      `<svg aria-hidden="true"><text>icon</text></svg><svg><style>a {}</style></svg>` +
      `<form name="title"></form><form name="body"></form>`,
    { bootstrap: false },
  );
  const { units, title, captureSupported } = await capture(page);

  assert.deepEqual(
    units.map(({ order, sourceText, domPath, textPath }) => [
      order,
      sourceText,
      domPath.slice(BODY.length),
      textPath.slice(domPath.length),
    ]),
    [
      [0, "one", "/p[1]", "/text()[1]"],
      [1, "two", "/p[1]/b[1]", "/text()[1]"],
      [2, " ", "/p[1]", "/text()[2]"],
      [3, "three", "/p[1]/b[2]", "/text()[1]"],
      [4, "four", "/p[1]", "/text()[3]"],
      [5, " ", "/p[1]", "/br[1]/@line-break"],
      [6, "five", "/p[1]", "/text()[4]"],
      [7, "six", "/div[1]", "/text()[1]"],
    ],
  );
  assert.deepEqual([title, captureSupported], ["Shop", true]);
  const symbols = await page.evaluate(() => Object.getOwnPropertySymbols(window).map(String));
  assert.doesNotMatch(symbols.join(), /GALVERTINE/);
});

test("attributes and live values become units of their kind", async (t) => {
  const page = await browser.open(t, "<body>");
  const time = (value) => `<time datetime="${value}"></time>`;
  const cases = [
    [
      `<a href="/x" title="T" aria-label="L" data-label="D"></a>`,
      "content data-label=D, content aria-label=L, content title=T, url href=/x",
    ],
    [`<i title=" &#x200b;&nbsp;" placeholder="P" href="/x"></i><img>`, ""],
    [`<img alt="A"><input type="image" alt="B">`, "image-alt alt=A, image-alt alt=B, structural type=image"],
    [`<input value="old" data-live placeholder="P">`, "content placeholder=P, control-value value=live"],
    [`<input type="password" value="secret" data-live>`, "structural type=password"],
    // Fields that a person takes for passwords: marked for one or for a one-time code, or drawn as dots.
    [`<input autocomplete="one-time-code" data-live>`, ""],
    [`<input type="text" autocomplete="username current-password" data-live>`, "structural type=text"],
    [`<textarea style="-webkit-text-security: disc" data-live></textarea>`, ""],
    [`<textarea data-live disabled>old</textarea>`, "control-value value=live, state disabled=disabled"],
    [`<input type="checkbox" aria-checked="false" data-live>`, "structural type=checkbox, state checked=checked"],
    [`<i aria-checked="mixed" aria-level="3"></i>`, "structural aria-level=3, state aria-checked=mixed"],
    [`<select><option label="O" aria-selected="false"></select>`, "content label=O, state selected=selected"],
    [`<ol start="4" reversed><li value="9"></ol>`, "structural start=4, state reversed=reversed, structural value=9"],
    [time("2024-02-29T23:59:59.5+14:00"), "structural datetime=2024-02-29T23:59:59.5+14:00"],
    [
      ["1900-02-29", "2024-04-31", "2024-13-01", "2024-01-01T24:00", "2024-01-01T10:00+14:30", " 2024-01-01"]
        .map(time)
        .join(""),
      "",
    ],
  ];
  for (const [html, expected] of cases) {
    await page.evaluate((markup) => {
      document.body.innerHTML = markup;
      for (const control of document.querySelectorAll("[data-live]"))
        Object.assign(control, { value: "live", checked: true });
    }, html);
    const described = (await capture(page)).units.map(
      ({ kind, textPath, sourceText }) => `${kind.replace("-attribute", "")} ${textPath.split("@")[1]}=${sourceText}`,
    );
    assert.equal(described.join(", "), expected, html);
  }
});

test("a value knows its landmarks, its label and whether it is hidden from assistive technology", async (t) => {
  const { unit } = await captureOf(
    t,
    `<main><nav role="BANNER"><span aria-hidden="TRUE"><b>deep</b></span></nav></main>
     <label for="c">Agree</label><input id="c" type="checkbox" checked><img alt="photo">`,
  );

  assert.deepEqual(unit("deep").landmarkAncestry, ["header", "main"]);
  assert.deepEqual([unit("deep").ariaHidden, unit("Agree").ariaHidden], [true, undefined]);
  assert.deepEqual([unit("checked").labelPath, unit("checkbox").labelPath], [`${BODY}/label[1]`, undefined]);
  assert.equal(unit("photo").rendered, false);
});

test("values belong to the repeated item around them", async (t) => {
  const tile = (name) => `<div><h4>${name}</h4><p>about</p><a>more</a></div>`;
  const { unit } = await captureOf(
    t,
    `<dl><dd>stray</dd><dt>term 1</dt><dd>meaning 1</dd><dt>term 2</dt><dd>meaning 2</dd></dl>
     <div class="product-list">all<div class="product-card">card 1</div><div class="product-card">card 2</div></div>
     <article><div class="item">outer wins</div><ul><li>lone</ul><ul><li>first<li>second</ul>
       <dl><div role="listitem">among records</div><dt>t</dt><dd role="listitem">owned</dd></dl></article>
     <section style="display: flex">${tile("a") + tile("b") + tile("c")}<div><p>odd</p><p>one</p><p>out</p></div></section>
     <section style="display: flex">${tile("pair") + tile("x")}<div></div></section>
     <section>${tile("block") + tile("y") + tile("z")}</section>
     <div class="arrow">no word</div><div role="tabpanel">panel</div>`,
  );

  const expected = {
    "meaning 1": "record /dl[1]/#definition-item[1]",
    "term 2": "record /dl[1]/#definition-item[2]",
    "card 2": "record /div[1]/div[2]",
    "outer wins": "article /article[1]",
    lone: "article /article[1]",
    second: "list-item /article[1]/ul[2]/li[2]",
    "among records": "article /article[1]",
    owned: "article /article[1]",
    c: "record /section[1]/div[3]",
    panel: "tab-panel /div[3]",
  };
  for (const [text, container] of Object.entries(expected)) {
    assert.equal(`${unit(text).containerKind} ${unit(text).containerPath?.slice(BODY.length)}`, container, text);
  }
  for (const text of ["stray", "all", "odd", "pair", "block", "no word"]) {
    assert.equal(unit(text).containerPath, undefined, text);
  }
});

test("cells are placed around spans and carry their headers", async (t) => {
  const { unit } = await captureOf(
    t,
    `<table>
       <tr><th rowspan="2">Town</th><th colspan="2" scope="col">  Rain \n fall </th></tr>
       <tr><th scope="col">May</th><th scope="col">June</th></tr>
       <tr><th>Oslo</th><td rowspan="2">wet</td><td><b>dry</b></td></tr>
       <tr><th scope="row">Rome</th><td>hot<table><tr><td>inner</td></tr></table></td></tr>
     </table>
     <table><tr><td rowspan="4000000000" colspan="4000000000">huge</td></tr><tr><td colspan="${"9".repeat(30)}">beside</td></tr></table>`,
  );
  const place = (text) => {
    const { rowIndex, columnIndex, rowHeaders, columnHeaders } = unit(text).tableContext;
    return [rowIndex, columnIndex, ...[rowHeaders, columnHeaders].map((headers) => headers.map((h) => h.text).join())];
  };

  assert.deepEqual(place("May"), [1, 1, "Town", "Rain fall"]);
  assert.deepEqual(place("wet"), [2, 1, "Oslo", "Rain fall,May"]);
  assert.deepEqual(place("dry"), [2, 2, "Oslo", "Rain fall,June"]);
  assert.deepEqual(place("hot"), [3, 2, "Rome", "Rain fall,June"]);
  assert.deepEqual(place("inner"), [0, 0, "", ""]);
  assert.deepEqual(place("beside"), [1, 4000000000, "", ""]);
  assert.ok(Number.isSafeInteger(unit("beside").tableContext.columnSpan));
  const { tablePath, rowSpan, rowHeaders } = unit("wet").tableContext;
  assert.deepEqual(
    [tablePath, rowSpan, rowHeaders[0].path],
    [`${BODY}/table[1]`, 2, `${tablePath}/tbody[1]/tr[3]/th[1]`],
  );
});

for (const mode of ["open", "closed"]) {
  test(`the walk follows the slots of a shadow root that is ${mode}`, async (t) => {
    const { texts, unit } = await captureOf(
      t,
      `<div class="card"><i slot="none">unslotted</i><b slot="name">slotted</b><b slot="title">titled</b><b slot="cut">cut off</b></div><script>
         document.querySelector("div").attachShadow({ mode: "${mode}" }).innerHTML =
           'bare<h2>head</h2><slot name="name">unused</slot><slot name="other">fallback</slot>' +
           '<h3><slot name="title"></slot></h3>' +
           '<div style="height: 20px; overflow: hidden"><div style="height: 30px"></div><slot name="cut"></slot></div>';
       </script>`,
    );

    const host = `${BODY}/div[1]`;
    assert.deepEqual(texts, ["bare", "head", "slotted", "fallback", "titled", "cut off", "unslotted"]);
    // What a slot shows takes the heading around the slot, and is clipped by the box around it.
    assert.deepEqual([unit("titled").headingLevel, unit("titled").headingPath], [3, "/h3[1]"]);
    assert.equal(unit("cut off").paint.clipped, true);
    assert.equal(unit("bare").textPath, `${host}/#shadow-root[1]/text()[1]`);
    assert.deepEqual([unit("bare").rendered, unit("bare").rect], [true, undefined]);
    assert.deepEqual([unit("head").domPath, unit("head").headingPath], [`${host}/#shadow-root[1]/h2[1]`, "/h2[1]"]);
    const context = ({ domPath, shadowPath, containerPath, rendered }) => [
      domPath,
      shadowPath,
      containerPath,
      rendered,
    ];
    assert.deepEqual(context(unit("slotted")), [`${host}/b[1]`, [host], host, true]);
    assert.deepEqual(context(unit("unslotted")), [`${host}/i[1]`, [], undefined, false]);
  });
}

for (const mode of ["open", "closed"]) {
  test(`the header cells of a table in a ${mode} shadow root read the texts assigned to their slots`, async (t) => {
    const { unit, texts: read } = await captureOf(
      t,
      `<div><span slot="fruit">Fruit</span><span slot="price">Price <i>in €</i></span><span slot="pear">Pear</span>
         <b slot="three">3</b><span slot="caption">Fruit prices</span></div>
       <script>
         document.querySelector("div").attachShadow({ mode: "${mode}" }).innerHTML = \`<table>
           <caption><slot name="caption">Prices</slot></caption>
           <tr><th><slot name="fruit"></slot></th><th>Unit <slot name="price"></slot><span hidden>sort</span></th></tr>
           <tr><th><slot name="pear"></slot></th><td><slot name="three"></slot></td></tr></table>\`;
       </script>`,
    );

    const { rowHeaders, columnHeaders, tablePath } = unit("3").tableContext;
    const texts = (headers) => headers.map(({ text, path }) => [text, path]);
    assert.deepEqual(texts(columnHeaders), [["Unit Price in €", `${tablePath}/tbody[1]/tr[1]/th[2]`]]);
    assert.deepEqual(texts(rowHeaders), [["Pear", `${tablePath}/tbody[1]/tr[2]/th[1]`]]);
    assert.deepEqual(texts(unit("Pear").tableContext.columnHeaders), [["Fruit", `${tablePath}/tbody[1]/tr[1]/th[1]`]]);
    // The caption shows the span assigned to its slot, in place of its fallback.
    const { domPath, shadowPath, rendered } = unit("Fruit prices");
    assert.deepEqual([domPath, shadowPath, rendered], [`${BODY}/div[1]/span[4]`, [`${BODY}/div[1]`], true]);
    assert.ok(!read.includes("Prices"));
  });
}

for (const mode of ["open", "closed"]) {
  test(`a header cell whose text is in the ${mode} shadow root of a component in it reads that text`, async (t) => {
    const { unit } = await captureOf(
      t,
      `<script>
         customElements.define("x-label", class extends HTMLElement {
           connectedCallback() {
             const root = this.attachShadow({ mode: "${mode}" });
             root.innerHTML = "<style>b { color: teal }</style><b>" + this.dataset.text + "</b> <slot></slot>";
           }
         });
       </script>
       <table><tr><th><x-label data-text="Name"></x-label></th><th><x-label data-text="Price">in €</x-label></th></tr>
         <tr><td>Pear</td><td>3</td></tr></table>`,
    );

    const headers = (text) => unit(text).tableContext.columnHeaders.map((header) => header.text);
    assert.deepEqual([headers("Pear"), headers("3")], [["Name"], ["Price in €"]]);
  });
}

test("a page's own getShadowRoot counts only when it answers the root of the host", async (t) => {
  const { texts } = await captureOf(
    t,
    `<div></div><script>
       const root = document.querySelector("div").attachShadow({ mode: "closed" });
       root.innerHTML = "<p>once</p>";
       window.getShadowRoot = (node) => (node === root.host ? root : node.getRootNode());
     </script>`,
    { bootstrap: false },
  );
  assert.deepEqual(texts, ["once"]);
});

test("an iframe is a slot in the order of the units", async (t) => {
  const { frameSlots, unit } = await captureOf(
    t,
    `<body style="margin: 0"><iframe name="n" src="//other.test/" style="border: 0">ignored</iframe>after<div></div>
     <iframe srcdoc="x" hidden></iframe><script>
       document.querySelector("div").attachShadow({ mode: "closed" }).innerHTML = "<p></p><p><iframe title='t' name='n'></iframe></p>";
     </script>`,
    { documents: { "https://other.test/": "inside" } },
  );

  assert.deepEqual(frameSlots[0], {
    order: 0,
    path: `${BODY}/iframe[1]`,
    shadowPath: [],
    frameUrl: "https://other.test/",
    frameName: "n",
    slotKey: "0/1/0",
    rendered: true,
    rect: [0, 0, 300, 150],
  });
  assert.equal(unit("after").order, 1);
  assert.deepEqual(
    frameSlots.slice(1).map(({ frameUrl, frameName, slotKey, rendered }) => [frameUrl, frameName, slotKey, rendered]),
    [
      ["about:blank", "t", "0/1/1/1s/0", true],
      ["about:srcdoc", null, "0/1/2", false],
    ],
  );
});

test("the first text beyond the budget ends the capture", async (t) => {
  const page = await browser.open(t, `<p>12345</p><iframe title="678"></iframe><p>9</p>`);
  const summary = ({ texts, frameSlots, truncated }) => [texts.join(""), frameSlots.length, truncated];

  assert.deepEqual(summary(await capture(page, 9)), ["123456789", 1, false]);
  assert.deepEqual(summary(await capture(page, 7)), ["12345", 0, true]);
  assert.deepEqual(summary(await capture(page, 4)), ["", 0, true]);
});
