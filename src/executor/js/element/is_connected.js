export default function (element) {
  return element.isConnected;
}
