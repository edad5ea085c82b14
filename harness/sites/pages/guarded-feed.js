// A feed whose posts each end in an `<input type="button">` "Like", newest first, as `mountAlikeRows` builds one; but
// the page guards the value of its inputs with a getter that throws, so no script can read what they say.
//
// `mountGuardedFeed(region)` fills `region` with the posts "Post 5" to "Post 1". A press of a post's Like is noted in
// `region.pressed` by the post's text; `region.addPost()` puts one more post on top.
window.mountGuardedFeed = (region) => {
  let added = 0;
  region.pressed = [];
  region.addPost = () => {
    added += 1;
    const text = `Post ${added}`;
    const post = document.createElement("article");
    post.append(Object.assign(document.createElement("p"), { textContent: text }));
    const like = post.appendChild(document.createElement("input"));
    like.type = "button";
    like.value = "Like";
    like.title = "Like";
    Object.defineProperty(like, "value", {
      get() {
        throw new Error("the value is guarded");
      },
    });
    like.addEventListener("click", () => region.pressed.push(text));
    region.prepend(post);
  };
  for (let i = 0; i < 5; i++) region.addPost();
};
