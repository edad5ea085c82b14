// A page of lists within lists, whose controls read alike within each and across them.

/** Posts whose bar and comments each hold a "Like", and two lists of one row text under their own headings. */
export const NESTED_ROWS = `
  <div id="feed">
    <article><p>Post 1</p><div><button id="p1">Like</button> · Share</div>
      <ul><li>Nice <button id="c1">Like</button></li><li>Nice <button id="t1">Like</button></li></ul></article>
    <article><p>Post 2</p><div><button id="p2">Like</button> · Share</div>
      <ul><li>Nice <button id="c2">Like</button></li><li>Wow <button id="w2">Like</button></li></ul></article>
  </div>
  <section><h2>Fruits</h2><ul><li>Apple <button id="f">Remove</button></li><li>Pear <button>Remove</button></li></ul>
  </section>
  <section><h2>Greens</h2><ul><li>Apple <button id="g">Remove</button></li><li>Kale <button>Remove</button></li></ul>
  </section>`;
