// The GVR1 wire format: the magic, the lengths of header and attachment as big-endian 32-bit numbers, one JSON
// message, and the attachment's bytes.

const MAGIC = Buffer.from("GVR1");
const PREFIX_BYTES = 12;
const MAX_PART_BYTES = 128 * 1024 * 1024;
const utf8 = new TextDecoder("utf-8", { fatal: true });

export const NO_ATTACHMENT = Buffer.alloc(0);

/** Throws a RangeError at a message that the runtime would refuse, ending the connection, for its size. */
export function encodeFrame(message, attachment = NO_ATTACHMENT) {
  return encodeWrittenFrame(JSON.stringify(message), attachment);
}

/** The same for a message that is already JSON text. */
export function encodeWrittenFrame(text, attachment = NO_ATTACHMENT) {
  const header = Buffer.from(text);
  if (Math.max(header.length, attachment.length) > MAX_PART_BYTES) throw new RangeError("too large for a frame");
  const prefix = Buffer.alloc(PREFIX_BYTES);
  MAGIC.copy(prefix);
  prefix.writeUInt32BE(header.length, 4);
  prefix.writeUInt32BE(attachment.length, 8);
  return Buffer.concat([prefix, header, attachment]);
}

/** Yields the `{ message, attachment }` frames of a byte stream, and throws at the first byte that is not GVR1. */
export async function* readFrames(stream) {
  const queue = new ByteQueue();
  let lengths;
  for await (const chunk of stream) {
    queue.push(chunk);
    while (queue.length >= (lengths ? lengths.header + lengths.attachment : PREFIX_BYTES)) {
      if (lengths) {
        const message = JSON.parse(utf8.decode(queue.take(lengths.header)));
        yield { message, attachment: queue.take(lengths.attachment) };
        lengths = undefined;
      } else {
        lengths = readPrefix(queue.take(PREFIX_BYTES));
      }
    }
  }
  if (lengths || queue.length > 0) throw new Error("the stream ended inside a frame");
}

function readPrefix(prefix) {
  if (!prefix.subarray(0, MAGIC.length).equals(MAGIC)) {
    throw new Error(`expected a GVR1 frame, found ${JSON.stringify(prefix.toString("latin1"))}`);
  }
  const header = prefix.readUInt32BE(4);
  const attachment = prefix.readUInt32BE(8);
  if (header === 0 || header > MAX_PART_BYTES || attachment > MAX_PART_BYTES) {
    throw new Error(`frame lengths out of range: header ${header}, attachment ${attachment}`);
  }
  return { header, attachment };
}

/** Joins chunks only when bytes are taken, so that a large frame is copied once and not once a chunk. */
class ByteQueue {
  #chunks = [];
  length = 0;

  push(chunk) {
    this.#chunks.push(chunk);
    this.length += chunk.length;
  }

  take(count) {
    const bytes = this.#chunks.length === 1 ? this.#chunks[0] : Buffer.concat(this.#chunks);
    this.#chunks = [bytes.subarray(count)];
    this.length -= count;
    return bytes.subarray(0, count);
  }
}
