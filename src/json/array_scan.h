// Finds, in one pass over a JSON text as it arrives, where the arrays that are members' values begin and end, so that a
// parse can hand the large ones to other threads. The scan follows strings and brackets and checks nothing else: what
// it finds is true of a well-formed text, and a parse of each part has to confirm it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "json/events.h"

namespace galvertine::json {

struct ScannedArray {
  std::size_t begin = 0;  // of its "["
  std::size_t end = 0;    // just after its "]"
  // The arrays and objects open at its "[", itself included: the text's own value is at depth 1.
  std::size_t depth = 0;
  ArraySize size;
  // Whether it holds an array or object of at least the scan's large size.
  bool holds_large = false;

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
  // Containers of `large_bytes` or more make those around them hold a large one. Deeper than `max_depth`, the scan
  // stops, as it does where brackets do not match.
  ArrayScan(std::size_t large_bytes, std::size_t max_depth) : large_bytes_(large_bytes), max_depth_(max_depth) {}

  // Reads on from where it stopped to the end of `text`, which is all of the text that has arrived so far.
  void scan(std::string_view text, ArrayWatch& watch);
  // Nothing more is found once the scan has stopped.
  bool has_stopped() const { return stopped_; }
  // For a parse that reads the rest of the text without it.
  void stop() { stopped_ = true; }
  // The arrays and objects open where it has read to.
  std::size_t depth() const { return open_.size(); }
  // How far it has read; within a string only up to a character whose escape has not fully arrived.
  std::size_t scanned() const { return at_; }

 private:
  struct Open {
    std::size_t begin = 0;
    std::size_t commas = 0;
    std::size_t nested_elements = 0;
    bool is_array = false;
    bool is_watched = false;
    bool holds_large = false;
  };

  std::size_t past_string(std::string_view text, std::size_t at);
  void open(std::string_view text, std::size_t begin, ArrayWatch& watch);
  void close(std::string_view text, std::size_t end, ArrayWatch& watch);

  std::size_t large_bytes_;
  std::size_t max_depth_;
  std::vector<Open> open_;
  std::size_t at_ = 0;
  bool in_string_ = false;
  bool is_watching_ = false;
  bool stopped_ = false;
};

}  // namespace galvertine::json
