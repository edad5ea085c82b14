// Turns `feed` into a feed of posts over the window, newest first, each shown by the node at its place in the feed: a
// post that comes into view is marked seen, and each time the window is scrolled to the feed's end it loads `more`
// older posts below. Posts that arrive while the reader is away from the top are held, and shown at the head of the feed
// once the window is back there: every node then shows the post that was one place above it.
window.mountGrowingFeed = (feed, { count = 24, more = 24, postHeight = 100 } = {}) => {
  let oldest = 1000;
  let newest = oldest + count - 1;
  let held = 0;
  const posts = () => Array.from({ length: newest - oldest + 1 }, (_, index) => newest - index);

  const render = () => {
    const shown = posts();
    while (feed.children.length < shown.length) {
      const post = feed.appendChild(document.createElement("div"));
      post.style.height = `${postHeight}px`;
    }
    shown.forEach((id, index) => (feed.children[index].textContent = `Post ${id}`));
  };
  const markSeen = () => {
    for (const post of feed.children) {
      const { top, bottom } = post.getBoundingClientRect();
      if (bottom > 0 && top < innerHeight && !post.classList.contains("seen")) post.classList.add("seen");
    }
  };
  addEventListener("scroll", () => {
    if (scrollY + innerHeight >= document.documentElement.scrollHeight - 1) {
      oldest -= more;
      held += 1;
      render();
    } else if (scrollY < 10 && held > 0) {
      newest += held;
      held = 0;
      render();
    }
    markSeen();
  });
  render();
  markSeen();
};
