// A small tea shop: search, filter, product page, order form and confirmation. It keeps the orders that it takes.

import { readFileSync } from "node:fs";

const TEAS = [
  { id: "sencha", name: "Sencha", kind: "green", origin: "Japan", price: 9, organic: false },
  { id: "gyokuro", name: "Gyokuro", kind: "green", origin: "Japan", price: 24, organic: true },
  { id: "longjing", name: "Longjing", kind: "green", origin: "China", price: 14, organic: true },
  { id: "gunpowder", name: "Gunpowder", kind: "green", origin: "China", price: 6, organic: false },
  { id: "assam", name: "Assam", kind: "black", origin: "India", price: 7, organic: true },
  { id: "keemun", name: "Keemun", kind: "black", origin: "China", price: 11, organic: false },
];

const STYLE = readFileSync(new URL("shop.css", import.meta.url), "utf8");

const escapeHtml = (text) => text.replace(/[&<>"]/g, (character) => `&#${character.charCodeAt(0)};`);

const layout = (title, body) => `<!doctype html>
  <html lang="en"><meta charset="utf-8"><title>${title} · Leaf &amp; Kettle</title><style>${STYLE}</style>
  <header>
    <a href="/shop">Leaf &amp; Kettle</a>
    <form action="/shop"><input name="q" type="search" aria-label="Search teas" placeholder="Search teas"></form>
  </header>
  <main><h1>${title}</h1>${body}</main>`;

function catalogue(query) {
  const found = TEAS.filter(({ name, kind }) => `${name} ${kind} tea`.toLowerCase().includes(query.toLowerCase()));
  const cards = found.map(
    ({ id, name, origin, price, organic }) =>
      `<li class="${organic ? "organic" : ""}"><a href="/shop/tea?id=${id}">${name}</a><p>${origin} · $${price} a tin</p></li>`,
  );
  return layout(
    query ? `Results for “${escapeHtml(query)}”` : "All teas",
    `<label><input id="organic" type="checkbox"> Organic only</label><ul>${cards.join("")}</ul>`,
  );
}

const orderForm = ({ id, name, origin, price }) =>
  layout(
    name,
    `<p>${origin} · $${price} a tin</p>
     <form class="card" method="post" action="/shop/orders">
       <input type="hidden" name="tea" value="${id}">
       <label for="tins">Tins</label> <select id="tins" name="tins"><option>1<option>2<option>3</select>
       <label for="name">Full name</label> <input id="name" name="name" required>
       <label for="address">Address</label> <input id="address" name="address" required>
       <button>Place order</button>
     </form>`,
  );

const confirmation = ({ number, tea, tins, name, address, total }) =>
  layout(
    "Thank you for your order",
    `<dl class="card">
       <dt>Order number</dt><dd>${number}</dd>
       <dt>Tea</dt><dd>${tins} × ${tea}</dd>
       <dt>Deliver to</dt><dd>${escapeHtml(name)}, ${escapeHtml(address)}</dd>
       <dt>Total</dt><dd>$${total}</dd>
     </dl>`,
  );

/** Adds the shop to a harness site. Returns its `url` and the growing list of its `orders`. */
export function openShop(site) {
  const orders = [];
  const teaWithId = (wanted) => TEAS.find(({ id }) => id === wanted);
  const serve = (pathname, render) =>
    site.route(pathname, ({ url, body }, response) => {
      const html = render(body ? new URLSearchParams(body) : new URL(url, "http://shop").searchParams);
      response.writeHead(200, { "content-type": "text/html" }).end(html);
    });

  serve("/shop/tea", (fields) => orderForm(teaWithId(fields.get("id"))));
  serve("/shop/orders", (fields) => {
    const { name: tea, price } = teaWithId(fields.get("tea"));
    const tins = Number(fields.get("tins"));
    const number = `LK-${10_000 + Math.floor(Math.random() * 90_000)}`;
    orders.push({ number, tea, tins, name: fields.get("name"), address: fields.get("address"), total: tins * price });
    return confirmation(orders.at(-1));
  });
  return { url: serve("/shop", (fields) => catalogue(fields.get("q") ?? "")), orders };
}
