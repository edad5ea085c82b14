import { scrollToEdge } from "../fragments/scrolling.js";

export default function ({ direction }) {
  const { scrollWidth, scrollHeight } = document.documentElement;
  scrollToEdge(window, direction, scrollWidth - innerWidth, scrollHeight - innerHeight);
}
