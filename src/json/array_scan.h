// Finds, in one pass over a JSON text as it arrives, where the arrays that are members' values begin and end, so that a
// parse can hand the large ones to other threads. The scan follows strings and brackets and checks nothing else: what
// it finds is true of a well-formed text, and a parse of each part has to confirm it. It looks at blocks of 64 bytes at
// once, each byte that matters to it as one bit of a mask.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "json/events.h"

namespace galvertine::json {

// A comma between two elements of a watched array, where the array may be cut into ranges: the elements before it,
// and those of the arrays among them.
struct RangeCut {
  std::size_t comma = 0;
  std::size_t elements = 0;
  std::size_t nested_elements = 0;
};

struct ScannedArray {
  std::size_t begin = 0;  // of its "["
  std::size_t end = 0;    // just after its "]"
  // The arrays and objects open at its "[", itself included: the text's own value is at depth 1.
  std::size_t depth = 0;
  ArraySize size;
  // Whether it holds an array or object of at least the scan's large size.
  bool holds_large = false;
  // In the order of the text, each at least the scan's range size after the one before, or after the "[".
  std::vector<RangeCut> cuts;

  std::size_t bytes() const { return end - begin; }
};

// Told of the arrays that are members' values, one at a time: while one is watched, those inside it are not offered.
class ArrayWatch {
 public:
  virtual ~ArrayWatch() = default;
  // An array that is a member's value begins at `begin`. True to watch it.
  virtual bool offer(std::size_t begin) = 0;
  // The watched array has ended.
  virtual void closed(const ScannedArray& array) = 0;
};

class ArrayScan {
 public:
  // Containers of `large_bytes` or more make those around them hold a large one. A watched array is cut about every
  // `range_bytes`. Deeper than `max_depth`, the scan stops, as it does where brackets do not match.
  ArrayScan(std::size_t large_bytes, std::size_t range_bytes, std::size_t max_depth)
      : large_bytes_(large_bytes), range_bytes_(range_bytes), max_depth_(max_depth) {}

  // Reads on from where it stopped to the end of `text`, which is all of the text that has arrived so far.
  void scan(std::string_view text, ArrayWatch& watch);
  // Nothing more is found once the scan has stopped.
  bool has_stopped() const { return stopped_; }

 private:
  struct Open {
    std::size_t begin = 0;
    std::size_t commas = 0;
    std::size_t nested_elements = 0;
    bool is_array = false;
    bool is_watched = false;
    bool holds_large = false;
  };

  // The block of `text` at `at`, of at most 64 bytes; false once the scan has stopped.
  bool scan_block(std::string_view text, std::size_t at, std::size_t size, ArrayWatch& watch);
  // Commas outside strings, the last of them at `last`.
  void count_commas(std::size_t count, std::size_t last);
  void open(std::string_view text, std::size_t begin, ArrayWatch& watch);
  void close(std::string_view text, std::size_t end, ArrayWatch& watch);

  std::size_t large_bytes_;
  std::size_t range_bytes_;
  std::size_t max_depth_;
  std::vector<Open> open_;
  std::size_t at_ = 0;
  bool in_string_ = false;
  // Whether a backslash at the end of the last block escapes the first byte of the next.
  bool escapes_next_ = false;
  bool is_watching_ = false;
  bool stopped_ = false;
  std::vector<RangeCut> cuts_;
};

}  // namespace galvertine::json
