/*
 * Checks that a JSON text gives the same events and values however it is read: built and then
 * walked, diverted to a sink, arriving in pieces, let go of on the way, or split over spare
 * threads. Sinks write their events down as a string, and a plain reading of the whole text is the
 * yardstick for the other ways. A reading may begin again, so the sinks reset themselves in
 * start() and mark the end in finish(). For arrays read apart, parts written separately are put
 * back in document order and compared over fixed and generated texts.
 */
#include "json/events.h"

#include <atomic>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "json/parse.h"
#include "support/arriving_pieces.h"
#include "support/spare_threads.h"

namespace galvertine::json {
namespace {

// Writes down every event it is given; skips the contents of members named "skip".
class Transcript final : public ValueSink, ValueReader, ArrayReader, ObjectReader {
 public:
  std::string text;
  // Counts the calls of start(), which does not reset it, so a test can see that a value was read
  // more than once.
  int readings = 0;
  bool ended = false;

  // A reading may start again after part of it was written down, so the text and the mark of the
  // end go back to nothing. The same object serves as reader at each depth, as it keeps no state
  // per level.
  ValueReader& start() override {
    ++readings;
    text.clear();
    ended = false;
    return *this;
  }
  void finish() override { ended = true; }

  // The letter before a number keeps its kind in the transcript: 1 gives i1, 1e2 gives d100, and
  // an integer too large for a signed one gives u. A number that changed its kind thus shows up as
  // a difference.
  void scalar(const Scalar& value) override {
    switch (value.kind()) {
      case Scalar::Kind::Null: text += "null "; break;
      case Scalar::Kind::Bool: text += *value.as_boolean() ? "true " : "false "; break;
      case Scalar::Kind::Int64: text += fmt::format("i{} ", *value.as_int64()); break;
      case Scalar::Kind::UInt64: text += fmt::format("u{} ", *value.as_uint64()); break;
      case Scalar::Kind::Double: text += fmt::format("d{} ", *value.as_number()); break;
      case Scalar::Kind::String: text += fmt::format("'{}' ", *value.as_string()); break;
    }
  }
  ArrayReader* array() override { return text += "[ ", this; }
  ObjectReader* object() override { return text += "{ ", this; }
  ValueReader* element(std::size_t) override { return this; }
  void end(std::size_t count) override { text += fmt::format("]{} ", count); }
  // The name is written before the value is turned down with a null reader, so a skipped member
  // leaves its name and nothing else: "skip: b: " when b follows.
  ValueReader* member(std::string_view name) override {
    text += fmt::format("{}: ", name);
    return name == "skip" ? nullptr : this;
  }
  void end() override { text += "} "; }
};

// The events of a text and those of walking the value built from it should make one transcript.
// Minus zero is among the texts since its sign would be lost if it were taken for an integer.
TEST(Events, AParsedTextAndItsBuiltValueReadAlike) {
  const std::string_view texts[] = {
      R"({"a":[1,-2,18446744073709551615,0.5,1e2,"x\u00e9\"",true,null,{}],"skip":[{"deep":[1]}],"b":{"c":[]}})",
      R"([[],[[]],{"k":"v","k":"w"}])",
      R"("\ud83d\ude00")",
      "-0.0",
  };
  for (const std::string_view text : texts) {
    Transcript streamed;
    ASSERT_TRUE(read_text(text, streamed)) << text;
    EXPECT_TRUE(streamed.ended);
    Transcript built;
    const Value value = parse(text).value();
    read_value(value, built);
    // A built object keeps one member of a name.
    if (text.contains(R"("k":"w")")) {
      EXPECT_EQ(streamed.text, "[ [ ]0 [ [ ]0 ]1 { k: 'v' k: 'w' } ]3 ");
      EXPECT_EQ(built.text, "[ [ ]0 [ [ ]0 ]1 { k: 'w' } ]3 ");
    } else {
      EXPECT_EQ(streamed.text, built.text) << text;
    }
  }
  // Two ways of reading could agree on the same mistake; the transcript in full rules that out.
  // The 9 after the bracket counts the elements of a, null and the empty object among them.
  Transcript first;
  ASSERT_TRUE(read_text(texts[0], first));
  EXPECT_EQ(first.text,
            "{ a: [ i1 i-2 u18446744073709551615 d0.5 d100 'x\u00e9\"' true null { } ]9 skip: b: { c: [ ]0 } } ");
}

TEST(Events, ADivertedMemberIsReadAfreshEachTimeAndBuiltAsNull) {
  Transcript sink;
  const auto parsed = parse(R"({"id":"b:1","result":{"n":[1,2]},"x":{"result":3}})",
                            {.diverted_member = "result", .diverted_to = &sink});
  EXPECT_TRUE(parsed.value().at("result").is_null());
  EXPECT_EQ(parsed->at("x").at("result"), 3);
  EXPECT_EQ(sink.text, "{ n: [ i1 i2 ]2 } ");
  EXPECT_TRUE(sink.ended);

  Transcript twice;
  // The first pass starts the sink for each of the two members, which makes two readings, and the
  // next pass adds more. Each start clears the transcript, so just the last member's string is
  // left, with U+FFFD for the lone surrogate.
  ASSERT_TRUE(parse(R"({"result":[1],"result":"\ud800"})",
                    {.lone_surrogates = LoneSurrogates::Replace, .diverted_member = "result", .diverted_to = &twice}));
  // The lone surrogate has the text read a second time.
  EXPECT_EQ(twice.text, "'\ufffd' ");
  EXPECT_GT(twice.readings, 2);

  Transcript broken;
  EXPECT_FALSE(parse(R"({"result":[1,2})", {.diverted_member = "result", .diverted_to = &broken}));
  EXPECT_FALSE(broken.ended);
  Transcript deep;
  // The object and three arrays make four levels, one more than is allowed.
  EXPECT_FALSE(read_text(R"({"a":[[[1]]]})", deep, {.max_depth = 3}));
}

TEST(Events, ATextReadAsItArrivesReadsAsTheWholeOfItWouldHoweverItIsCut) {
  // Pieces longer than the parser's own buffer that end inside a character of a long string.
  std::string long_string = R"({"result":"\n)";
  // One round is 9 bytes, from characters of 2, 3 and 4, so the string comes to about 54,000 bytes
  // and cuts fall at different places inside a character.
  for (int at = 0; at < 6000; ++at) long_string += "·€😀";
  long_string += R"("})";
  const std::string_view texts[] = {
      long_string,
      R"({"id":"b:1","result":{"n":[12345,-6.25e-3,18446744073709551615,0.1,"\u00e9\"x",true]},"a":[null]})",
      R"({"result":"\ud800","a":1})",
      R"({"result":[1,2],"result":{"k":"v"}})",
      R"({"result":[1.5e999]})",
      R"({"result":[1]} [2])",
      R"({"result":[1,2})",
      // Outer names with escapes arrive in parts, and still name the diverted member and the counted one.
      R"({"r\u0065sult":[1],"\u0069d":"b:1","id":"b:2","a":{"id":3}})",
      // A character cut off by a byte that cannot continue it.
      "{\"result\":\"\xe2\x82\"}",
      "{\"result\":\"\xf0\x9f\x98\x41\xc3\xa9\"}",
      "  123456.789  ",
      "",
  };
  const std::string_view watched[] = {"k", "a"};
  for (const std::string_view text : texts) {
    for (const RepeatedMembers repeated : {RepeatedMembers::KeepLast, RepeatedMembers::Refuse}) {
      Transcript whole_sink;
      const ParseOptions options = {.lone_surrogates = LoneSurrogates::Replace,
                                    .repeated_members = repeated,
                                    .watched_names = watched,
                                    .diverted_member = "result",
                                    .counted_outer_name = "id"};
      auto whole_options = options;
      whole_options.diverted_to = &whole_sink;
      const auto whole = parse_noting_names(text, whole_options);
      for (const std::size_t piece : {1, 2, 3, 7, 1000, 4097, 5000}) {
        Transcript sink;
        auto piece_options = options;
        piece_options.diverted_to = &sink;
        testing::ArrivingPieces pieces(text, piece);
        const auto read = parse_noting_names(pieces, piece_options);
        // An assertion, as the lines after it open the value or the error, which fits both
        // readings once they agree on success.
        ASSERT_EQ(read.has_value(), whole.has_value()) << text << " in pieces of " << piece;
        if (!whole) {
          EXPECT_EQ(read.error(), whole.error()) << text;
          continue;
        }
        EXPECT_EQ(read->value, whole->value) << text;
        EXPECT_EQ(read->names_met, whole->names_met) << text;
        EXPECT_EQ(read->outer_name_count, whole->outer_name_count) << text;
        EXPECT_EQ(sink.text, whole_sink.text) << text;
        EXPECT_EQ(sink.ended, whole_sink.ended) << text;
      }
    }
  }
  Transcript escaped;
  const auto counted =
      parse_noting_names(texts[7], {.diverted_member = "result", .diverted_to = &escaped, .counted_outer_name = "id"});
  EXPECT_EQ(counted.value().outer_name_count, 2u);
  EXPECT_EQ(escaped.text, "[ i1 ]1 ");
}

// Hands its text over a few bytes at a time, and blanks what it is told to let go of, so that a parse that looked at
// those bytes again would read something else.
class LettingGoPieces final : public ArrivingText {
 public:
  // The text is copied because it is blanked as the parse goes on, while the caller's text must
  // stay whole for the next piece length.
  LettingGoPieces(std::string_view text, std::size_t piece) : text_(text), piece_(piece) {}
  // Views point into the text itself, so blanking also changes a view that was handed out earlier.
  // Near the end the view is shorter than a piece, and at the end it is empty.
  std::string_view after(std::size_t offset) override {
    EXPECT_GE(offset, let_go_);
    return std::string_view(text_).substr(offset, piece_);
  }
  std::string_view whole() const override {
    ADD_FAILURE() << "the whole text was asked for";
    return text_;
  }
  // Offsets may not go back. Just the stretch since the last offset is overwritten, so the work
  // over a text is proportional to its length. Byte 1 is a control character, which JSON does not
  // allow unescaped, so it cannot pass for real text.
  void let_go_before(std::size_t offset) override {
    EXPECT_GE(offset, let_go_);
    EXPECT_LE(offset, text_.size());
    std::fill(text_.begin() + static_cast<std::ptrdiff_t>(let_go_), text_.begin() + static_cast<std::ptrdiff_t>(offset),
              '\x01');
    let_go_ = offset;
  }
  std::size_t let_go() const { return let_go_; }

 private:
  std::string text_;
  std::size_t piece_;
  std::size_t let_go_ = 0;
};

// The same fault at the same place: the parser, told that more may follow, places a fault inside an escape one byte on.
void expect_same_fault(std::string_view read, std::string_view whole, const std::string& label) {
  // The last place marker is taken, in case the words before it hold the same phrase; 9 is the
  // length of that marker. An error without a place counts as byte 0.
  const auto split = [](std::string_view error) {
    const std::size_t at = error.rfind(" at byte ");
    if (at == std::string_view::npos) return std::pair(std::string(error), 0L);
    return std::pair(std::string(error.substr(0, at)), std::stol(std::string(error.substr(at + 9))));
  };
  const auto [read_words, read_at] = split(read);
  const auto [whole_words, whole_at] = split(whole);
  EXPECT_EQ(read_words, whole_words) << label;
  EXPECT_LE(std::abs(read_at - whole_at), 1) << label << ": " << read << " against " << whole;
}

TEST(Events, ATextReadOnceReadsAsTheWholeOfItWouldAndIsLetGoOfAsItIsRead) {
  std::string long_text = R"({"result":[")";
  // At 9 bytes a round this is 3.6 million bytes, so the largest piece below, 5,000,000, holds the
  // whole text at once.
  for (int at = 0; at < 400'000; ++at) long_text += "·€😀";
  long_text += R"(","\ud800"],"id":"b:1"})";
  const std::string_view texts[] = {
      long_text,
      R"({"id":"b:1","result":{"n":[12345,-6.25e-3,18446744073709551615,0.1,"\u00e9\"x",true]},"a":[null]})",
      R"({"result":"\ud800","a":1})",
      R"({"result":["\ud800\u0041","\udc00x","\ud83d\ude00","\\ud800","\\\ud800"]})",
      R"({"result":"ab\ud800)",
      // A lone surrogate before another fault is the failure; one after it is not.
      R"({"result":["\ud800",]})",
      R"({"result":[1,],"a":"\udfff"})",
      R"({"result":"\uZZZZ\ud800"})",
      R"({"result":[1,2],"result":{"k":"v"}})",
      R"({"a":"\ud800","a":1})",
      R"({"result":[1.5e999]})",
      R"({"result":[1]} [2])",
      R"({"result":[1]}  )",
      R"({"result":[1,2})",
      R"({"result":[[[[[[1]]]]]]})",
      "{\"result\":\"\xe2\x82\"}",
      "{\"result\":\"\xf0\x9f\x98\x41\xc3\xa9\"}",
      "",
  };
  const std::string_view watched[] = {"k", "a"};
  for (const std::string_view text : texts) {
    for (const RepeatedMembers repeated : {RepeatedMembers::KeepLast, RepeatedMembers::Refuse}) {
      const ParseOptions options = {.max_depth = 6,
                                    .lone_surrogates = LoneSurrogates::Replace,
                                    .repeated_members = repeated,
                                    .watched_names = watched,
                                    .diverted_member = "result",
                                    .counted_outer_name = "id"};
      Transcript whole_sink;
      auto whole_options = options;
      whole_options.diverted_to = &whole_sink;
      const auto whole = parse_noting_names(text, whole_options);
      for (const std::size_t piece : {1, 2, 3, 7, 11, 13, 1000, 5'000'000}) {
        const auto label = fmt::format("{} in pieces of {}", text.substr(0, 80), piece);
        Transcript sink;
        auto once_options = options;
        once_options.diverted_to = &sink;
        LettingGoPieces pieces(text, piece);
        const auto read = parse_once(pieces, once_options);
        ASSERT_EQ(read.has_value(), whole.has_value()) << label << (read ? "" : read.error());
        if (!whole) {
          expect_same_fault(read.error(), whole.error(), label);
          continue;
        }
        EXPECT_EQ(read->value, whole->value) << label;
        EXPECT_EQ(read->names_met, whole->names_met) << label;
        EXPECT_EQ(read->outer_name_count, whole->outer_name_count) << label;
        EXPECT_EQ(sink.text, whole_sink.text) << label;
        EXPECT_EQ(sink.ended, whole_sink.ended) << label;
        // At a successful end the parse has let go of everything up to the last byte, trailing
        // spaces included.
        EXPECT_EQ(pieces.let_go(), text.size()) << label;
      }
    }
  }
}

// A large text whose value is built takes room for its stack as long as the text, told before it arrives; a value that
// needs more, as a long array of short numbers does, or a length told wrong, reads as the whole does.
TEST(Events, ATextBuiltAsItArrivesReadsAsTheWholeWhateverRoomItIsGiven) {
  std::string numbers = R"({"id":"b:1","result":[)";
  // Each round takes 6 bytes and makes two elements, one of them an array with an element of its
  // own, so the text holds very many values for its length.
  for (int at = 0; at < 100'000; ++at) numbers += "0,[1],";
  numbers += R"("\ud800"]})";
  std::string records = R"({"result":[)";
  for (int at = 0; at < 20'000; ++at) records += fmt::format(R"({{"n":{},"text":"a \"b\" \\{}"}},)", at, at);
  records.back() = ']';
  records += "}";
  const std::string broken = records.substr(0, records.size() - 2);
  for (const std::string_view text : {std::string_view(numbers), std::string_view(records), std::string_view(broken)}) {
    const ParseOptions options = {.lone_surrogates = LoneSurrogates::Replace};
    const auto whole = parse_noting_names(text, options);
    // Told right, told a tenth and told four times the length: this is a hint for room and must
    // not change the result.
    for (const std::size_t told : {text.size(), text.size() / 10, 4 * text.size()}) {
      const auto label = fmt::format("{} told {} bytes", text.substr(0, 40), told);
      auto once_options = options;
      once_options.text_bytes = told;
      LettingGoPieces pieces(text, 64 * 1024);
      const auto read = parse_once(pieces, once_options);
      ASSERT_EQ(read.has_value(), whole.has_value()) << label;
      if (whole) EXPECT_EQ(read->value, whole->value) << label;
    }
  }
}

}  // namespace
}  // namespace galvertine::json

namespace galvertine::json {
namespace {

// Writes down every event as Transcript does, and lets the value of every member read apart: that value is written in
// a part of its own, which stays in its place among the rest. Each reading apart checks the size that it was given, and
// an array read in ranges writes each range down apart and puts them together as the array.
class PartedTranscript final : public ValueSink {
 public:
  // Going back to one empty part drops what an earlier reading wrote. It also ends the life of the
  // strings given to readings apart, so those must be over before a new start.
  ValueReader& start() override {
    parts_.assign(1, "");
    ++readings_;
    return skeleton_;
  }
  // The full stop puts the end of the reading into the transcript itself, so a missing or early
  // finish() shows up in the comparison.
  void finish() override { parts_.back() += "."; }
  bool may_read_apart() const override { return true; }

  std::string text() const { return fmt::format("{}", fmt::join(parts_, "")); }
  // More than one when the text was read again on one thread.
  std::size_t readings() const { return readings_; }

 private:
  // Writes events in one of two ways. Without a part it is the skeleton, which writes to whichever
  // part is last at that moment. With a part it keeps to that string, so it does not depend on how
  // far the skeleton has gone.
  class Writer final : public ValueReader, ArrayReader, ObjectReader {
   public:
    Writer(PartedTranscript& transcript, std::string* part) : transcript_(transcript), part_(part) {}

    void scalar(const Scalar& value) override {
      if (const auto text = value.as_string()) {
        out() += fmt::format("'{}' ", *text);
      } else {
        // The kind and the raw bits are written, so two doubles that differ just in the last bit
        // are still told apart.
        out() += fmt::format("{}:{} ", static_cast<int>(value.kind()), value.bits());
      }
    }
    ArrayReader* array() override { return out() += "[ ", this; }
    ObjectReader* object() override { return out() += "{ ", this; }
    ValueReader* element(std::size_t) override { return this; }
    void end(std::size_t count) override { out() += fmt::format("]{} ", count); }
    ValueReader* member(std::string_view name) override {
      out() += fmt::format("{}: ", name);
      return name == "skip" ? nullptr : this;
    }
    void end() override { out() += "} "; }

    // Just the skeleton offers its values to be read apart; a value inside such an array stays
    // with the reader of that array.
    bool reads_apart() const override { return part_ == nullptr; }
    std::unique_ptr<ValueSink> apart(ArraySize size) override {
      return std::make_unique<Apart>(transcript_, new_part(), size);
    }
    std::unique_ptr<RangeSinks> apart_ranges(std::span<const ArraySize> sizes) override {
      return std::make_unique<Ranges>(transcript_, new_part(), sizes);
    }

   private:
    std::string& out() { return part_ ? *part_ : transcript_.parts_.back(); }
    // Adds two parts: one for the array and an empty one in which the skeleton goes on. For
    // {"a":[true],"b":null} the parts hold "{ a: ", then the array, then the rest from "b: " on. A
    // deque keeps references to its elements valid when it grows at the end, so the returned part
    // can still be filled after later ones are added.
    std::string& new_part() {
      std::string& part = transcript_.parts_.emplace_back();
      transcript_.parts_.emplace_back();
      return part;
    }

    PartedTranscript& transcript_;
    std::string* part_;
  };

  // Reads one array, or one range of an array, into its own string and checks the size it was
  // promised. Events at the first two levels pass through counter_ and nested_ so that elements
  // can be counted; anything deeper goes to writer_ directly. For [[1,2],[3],[]] it counts 3
  // elements and 3 nested ones.
  class Apart final : public ValueSink, ArrayReader {
   public:
    Apart(PartedTranscript& transcript, std::string& part, ArraySize size)
        : writer_(transcript, &part), part_(part), size_(size) {}
    ValueReader& start() override { return counter_; }
    void finish() override {
      EXPECT_EQ(elements_, size_.elements) << part_;
      EXPECT_EQ(nested_elements_, size_.nested_elements) << part_;
    }

   private:
    // Counts the elements of the array and of the arrays in it, and writes the events down.
    class Counter final : public ValueReader {
     public:
      explicit Counter(Apart& apart) : apart_(apart) {}
      void scalar(const Scalar& value) override { apart_.writer_.scalar(value); }
      ArrayReader* array() override {
        apart_.writer_.array();
        return &apart_;
      }

     private:
      Apart& apart_;
    };

    ValueReader* element(std::size_t) override {
      ++elements_;
      return &nested_;
    }
    void end(std::size_t count) override { writer_.end(count); }

    // Stands for one element of the array. If that is itself an array, its elements are counted
    // here; an object is passed on to writer_, so arrays within objects add nothing to the nested
    // count.
    class Nested final : public ValueReader, ArrayReader {
     public:
      explicit Nested(Apart& apart) : apart_(apart) {}
      void scalar(const Scalar& value) override { apart_.writer_.scalar(value); }
      ArrayReader* array() override {
        apart_.writer_.array();
        return this;
      }
      ObjectReader* object() override { return static_cast<ValueReader&>(apart_.writer_).object(); }
      ValueReader* element(std::size_t) override {
        ++apart_.nested_elements_;
        return &apart_.writer_;
      }
      void end(std::size_t count) override { apart_.writer_.end(count); }

     private:
      Apart& apart_;
    };

    Writer writer_;
    std::string& part_;
    ArraySize size_;
    // Both helpers keep a reference to this Apart, so it has to stay where it was made; its owners
    // hold it by pointer.
    Counter counter_{*this};
    Nested nested_{*this};
    std::size_t elements_ = 0;
    std::size_t nested_elements_ = 0;
  };

  class Ranges final : public RangeSinks {
   public:
    Ranges(PartedTranscript& transcript, std::string& part, std::span<const ArraySize> sizes) : part_(part) {
      for (const ArraySize size : sizes) {
        ranges_.push_back(std::make_unique<std::string>());
        sinks_.push_back(std::make_unique<Apart>(transcript, *ranges_.back(), size));
      }
    }
    ValueSink& range(std::size_t index) override { return *sinks_[index]; }
    // Each range is written as an array of its own: "[ ", its elements, "]", their count.
    void join() override {
      // To be called when the ranges are complete. Two ranges "[ 'x' ]1 " and "[ 'y' 'z' ]2 "
      // become "[ 'x' 'y' 'z' ]3 ". The search runs from the back, since a string or a nested
      // array may hold a bracket before the closing one.
      std::size_t count = 0;
      part_ = "[ ";
      for (const auto& range : ranges_) {
        const std::size_t end = range->rfind(']');
        part_ += range->substr(2, end - 2);
        count += std::stoul(range->substr(end + 1));
      }
      part_ += fmt::format("]{} ", count);
      joined.fetch_add(1);
    }

    // Counts joins for the whole run of the program, so a test that wants its own share takes the
    // difference. Being atomic, it also counts right when joins happen on several threads.
    static inline std::atomic<std::size_t> joined = 0;

   private:
    std::string& part_;
    std::vector<std::unique_ptr<std::string>> ranges_;
    std::vector<std::unique_ptr<Apart>> sinks_;
  };

  std::deque<std::string> parts_;
  Writer skeleton_{*this, nullptr};
  std::size_t readings_ = 0;

 public:
  static std::size_t joined_ranges() { return Ranges::joined.load(); }
};

struct Reading {
  Result<Parsed, std::string> parsed;
  std::string transcript;
  std::size_t readings = 0;
};

// Arrays of `min_apart_bytes` or more are read apart, unless they hold one as long, and cut about every `range_bytes`.
Reading read_parted(ArrivingText& text, ParseOptions options, SpareThreads* threads, std::size_t min_apart_bytes = 1,
                    std::size_t range_bytes = kApartRangeBytes) {
  PartedTranscript sink;
  options.diverted_to = &sink;
  options.spare_threads = threads;
  options.min_apart_bytes = min_apart_bytes;
  options.apart_range_bytes = range_bytes;
  auto parsed = parse_noting_names(text, options);
  // The transcript is put together after the parse has returned, by when the readings apart must
  // have finished writing.
  return {std::move(parsed), sink.text(), sink.readings()};
}

// Watches two names and counts an outer one.
ParseOptions watching_options(std::size_t max_depth, LoneSurrogates lone_surrogates, RepeatedMembers repeated,
                              std::string_view diverted) {
  // Static, so the array outlives this call: the returned options may still refer to it.
  static constexpr std::string_view kWatched[] = {"k", "x"};
  return {.max_depth = max_depth,
          .lone_surrogates = lone_surrogates,
          .repeated_members = repeated,
          .watched_names = kWatched,
          .diverted_member = diverted,
          .counted_outer_name = "id"};
}

Reading read_on_one_thread(std::string_view text, const ParseOptions& options) {
  testing::ArrivingPieces whole_text(text, text.size());
  return read_parted(whole_text, options, nullptr);
}

void expect_read_alike(const Reading& apart, const Reading& one_thread, const std::string& label) {
  ASSERT_EQ(apart.parsed.has_value(), one_thread.parsed.has_value()) << label;
  // For a refused text just the error is compared; the events that came before it may differ
  // between the readings.
  if (!one_thread.parsed) {
    EXPECT_EQ(apart.parsed.error(), one_thread.parsed.error()) << label;
    return;
  }
  EXPECT_EQ(apart.parsed->value, one_thread.parsed->value) << label;
  EXPECT_EQ(apart.parsed->names_met, one_thread.parsed->names_met) << label;
  EXPECT_EQ(apart.parsed->outer_name_count, one_thread.parsed->outer_name_count) << label;
  EXPECT_EQ(apart.transcript, one_thread.transcript) << label;
}

TEST(Events, ArraysReadApartReadAsOnOneThread) {
  const std::string_view texts[] = {
      R"({"a":[1,-2,3.5,true,null,"x"],"b":[[1,2],[3],[]],"c":{"d":["[\"]{}",{"e":[1]},[[4]]],"f":[ ]},"g":7})",
      R"({"a":[1,2],"skip":[3,[4]],"id":"b:1","result":{"a":[5]},"x":{"skip":{"a":[6]}}})",
      // Given again while the first is read apart: the member, the object around it, the diverted member.
      R"({"a":[1,2],"a":[3]})",
      R"({"c":{"d":[1,2]},"c":{"d":[3]}})",
      R"({"result":{"a":[1]},"result":{"a":[2,3]}})",
      R"({"\u0061":[1],"a":[2]})",
      R"({"a":[1,2],"b":{"a":[5]},"b2":{"a":[6]}})",
      R"({"a":[{"x":1,"x":2}],"w":[{"k":[1]}]})",
      // Commas, brackets and escapes in strings and nested values of an array that is cut into ranges.
      R"({"a":[ "x,y" , "[" ,"\\",["\"]",1] , {"k":[2,3],"q":","}, [[4,5],[]],6 ]})",
      R"({"a":[[1,2],[3],[4,5,6],[],[7]],"b":[{"x":1,"x":2},3,4]})",
      // Refused, and where.
      R"({"a":[1,2,)",
      R"({"a":[1,2]}x)",
      R"({"a":[1,2}],"b":[3]})",
      R"({"a":[1e999]})",
      R"({"a":[1 2]})",
      R"({"a":[1,2,]})",
      R"({"a":[,1,2]})",
      R"({"a":[1,,2]})",
      R"({"a":[1, ,2]})",
      R"({"a":[[1],[2]x,[3]]})",
      R"({"a":["\ud800",1],"b":["\ud83d\ude00"]})",
      R"({"a":["\ud800"],"b":["\uZZZZ"]})",
      "{\"a\":[\"\xe2\x82\"]}",
      // The depth allowed, and one more.
      R"({"a":[[[[[[1]]]]],0,0,0,0]})",
      R"({"a":[[[[[[[1]]]]]],0,0,0,0]})",
  };
  testing::SpareThreads threads(3);
  for (const std::string_view text : texts) {
    for (const std::string_view diverted : {"", "result"}) {
      for (const RepeatedMembers repeated : {RepeatedMembers::KeepLast, RepeatedMembers::Refuse}) {
        const ParseOptions options = watching_options(7, LoneSurrogates::Replace, repeated, diverted);
        const Reading one_thread = read_on_one_thread(text, options);
        struct Cutting {
          std::size_t piece;
          std::size_t min_apart_bytes;
          std::size_t range_bytes;
        };
        for (const auto [piece, min_apart_bytes, range_bytes] :
             {Cutting{1, 1, 1}, {4, 16, 1}, {9, 1, 5}, {1000, 16, 3}, {1000, 1, kApartRangeBytes}}) {
          testing::ArrivingPieces pieces(text, piece);
          const Reading apart = read_parted(pieces, options, &threads, min_apart_bytes, range_bytes);
          const auto label = fmt::format("{} diverting '{}' in pieces of {}, apart from {} bytes in ranges of {}", text,
                                         diverted, piece, min_apart_bytes, range_bytes);
          expect_read_alike(apart, one_thread, label);
        }
      }
    }
  }
  // The arrays were read apart, and in ranges, and not only the text read again on one thread.
  EXPECT_GE(threads.handed_over(), 100u);
  EXPECT_GE(PartedTranscript::joined_ranges(), 20u);
}

// The scan looks at blocks of 64 bytes: strings, escapes and runs of backslashes that a block's end cuts, at every
// place around one, are followed all the same, and the arrays are read apart at once rather than read again.
TEST(Events, ArraysReadApartAcrossBlocks) {
  testing::SpareThreads threads(3);
  // A hundred lengths of padding move the rest of the text past a 64-byte border one byte at a
  // time, so the cut falls at many places within it.
  for (std::size_t padding = 40; padding < 140; ++padding) {
    // An even run of backslashes leaves the quote after it to close the string; an odd run makes
    // the quote part of it. The third entry is five backslashes and a quote: two escaped
    // backslashes, then an escaped quote. The last one spells a bracket as an escape, which must
    // not close an array.
    for (const std::string_view escapes : {"\\\\", "\\\"", "\\\\\\\\\\\"", "\\u005d\\\\"}) {
      const std::string text = fmt::format(R"({{"p":"{}","a":["{}],[", "x\\", [1, "{}{{"], 2],"b":[[3,4],"{}",[5]]}})",
                                           std::string(padding, ' '), escapes, escapes, escapes);
      testing::ArrivingPieces whole_text(text, text.size());
      const Reading one_thread = read_parted(whole_text, {}, nullptr);
      ASSERT_TRUE(one_thread.parsed.has_value()) << text;
      for (const std::size_t piece : {1, 7, 63, 64, 65, 1000}) {
        testing::ArrivingPieces pieces(text, piece);
        const Reading apart = read_parted(pieces, {}, &threads, 1, 3);
        EXPECT_EQ(apart.transcript, one_thread.transcript) << text << " in pieces of " << piece;
        // One reading means that the attempt to read apart held; falling back to one thread would
        // have started the sink again.
        EXPECT_EQ(apart.readings, 1u) << text << " in pieces of " << piece;
      }
    }
  }
}

// Texts of a few members whose arrays hold strings with escapes, brackets and commas, several-byte characters,
// numbers and nested values, some of them broken by one byte put in or taken out: the same texts always, from a fixed
// seed.
class RandomText {
 public:
  // A xorshift state of zero would stay zero for ever; the 1 that is added keeps seed 0 from
  // giving it.
  explicit RandomText(unsigned seed) : state_(seed * 2654435761u + 1) {}
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_);
  }
  std::size_t below(std::size_t n) { return next() % n; }
  std::string space() {
    static constexpr std::string_view kSpaces[] = {"", "", "", " ", "\n", " \t "};
    return std::string(kSpaces[below(6)]);
  }
  std::string string() {
    // Escapes are whole pieces, so a string is well formed until text() breaks it. No piece is a
    // low surrogate, so the high one stays alone, which the options either replace or refuse.
    static constexpr std::string_view kBits[] = {"a",   "\\\\",      "\\\"",    ",",       "[",        "]",
                                                 "{",   "}",         "\\u005d", "\\ud800", "\xc3\xa9", "\xe2\x82\xac",
                                                 "\\n", "x\\\\\\\"", ":"};
    std::string out = "\"";
    const std::size_t count = below(6);
    for (std::size_t i = 0; i < count; ++i) out += kBits[below(std::size(kBits))];
    return out + "\"";
  }
  std::string value(int depth) {
    // At depth 1 the six picks are equally likely. From 2 to 4 at least three in four values are
    // scalars, and beyond 4 all are, which ends the recursion.
    const std::size_t pick = depth > 4 || (depth > 1 && below(4) != 0) ? below(3) : below(6);
    switch (pick) {
      case 0: {
        // Beside integers from -1000 to 999 stand numbers at the edges: 1E400 is beyond the range
        // of a double, and the one of 21 digits does not fit 64 bits.
        static constexpr std::string_view kNumbers[] = {
            "0.1", "-2.5e-3", "1E400", "123456789012345678901", "7", "0.30000000000000004"};
        return below(2) ? std::to_string(static_cast<int>(below(2000)) - 1000) : std::string(kNumbers[below(6)]);
      }
      case 1: return string();
      case 2: return below(2) ? "true" : "null";
      case 3:
      case 4: {
        std::string out = "[" + space();
        // Up to 79 elements at the first depth make arrays long enough to be cut into ranges;
        // deeper ones hold at most 4, which keeps the text small.
        const std::size_t count = below(depth == 1 ? 80 : 5);
        for (std::size_t i = 0; i < count; ++i) out += (i ? "," + space() : "") + value(depth + 1) + space();
        return out + "]";
      }
      default: {
        static constexpr std::string_view kNames[] = {"a", "k", "x", "b"};
        std::string out = "{" + space();
        const std::size_t count = below(4);
        for (std::size_t i = 0; i < count; ++i) {
          out += (i ? "," : "") + fmt::format("\"{}\"", kNames[below(4)]) + space() + ":" + space() + value(depth + 1);
        }
        return out + "}";
      }
    }
  }
  std::string text() {
    std::string out = "{";
    const std::size_t count = 1 + below(4);
    static constexpr std::string_view kNames[] = {"a", "b", "result", "a", "id"};
    for (std::size_t i = 0; i < count; ++i) {
      out += (i ? "," : "") + fmt::format("\"{}\":", kNames[below(5)]) + space();
      std::string v = value(1);
      // One value in three is wrapped with a second one, so a long array may lie inside another.
      // This adds a level: the outer object, this array and containers down to depth 4 make up to
      // six levels, while the test allows 5 to 7.
      if (below(3) == 0) v = "[" + v + "," + value(1) + "]";
      out += v;
    }
    out += "}";
    if (below(3) == 0) {
      static constexpr std::string_view kBreaks[] = {",", "]", "[", "\"", "\\", " ", "}", "x", "\xe2"};
      const std::size_t at = below(out.size());
      if (below(2)) {
        out.insert(at, kBreaks[below(std::size(kBreaks))]);
      } else {
        out.erase(at, 1);
      }
    }
    return out;
  }

 private:
  std::uint64_t state_;
};

// Each is read on one thread and then apart, arriving in pieces of any length and cut into ranges of any length.
TEST(Events, RandomTextsReadApartReadAsOnOneThread) {
  testing::SpareThreads threads(3);
  // The joins of earlier tests are taken off at the end, so they cannot make up for missing ones
  // here.
  const std::size_t joined = PartedTranscript::joined_ranges();
  std::size_t valid = 0;
  for (unsigned seed = 1; seed < 20000; ++seed) {
    RandomText random(seed);
    const std::string text = random.text();
    const std::string_view diverted = random.below(2) ? "" : "result";
    const RepeatedMembers repeated = random.below(2) ? RepeatedMembers::KeepLast : RepeatedMembers::Refuse;
    const ParseOptions options = watching_options(
        5 + random.below(3), random.below(2) ? LoneSurrogates::Replace : LoneSurrogates::Refuse, repeated, diverted);
    const Reading one_thread = read_on_one_thread(text, options);
    const std::size_t piece = 1 + random.below(80);
    // Between 16 and 135 bytes, so short arrays stay with the skeleton while longer ones are read
    // apart.
    const std::size_t min_apart = 16 + random.below(120);
    const std::size_t range = 1 + random.below(100);
    testing::ArrivingPieces pieces(text, piece);
    const Reading apart = read_parted(pieces, options, &threads, min_apart, range);
    valid += one_thread.parsed ? 1 : 0;
    expect_read_alike(apart, one_thread,
                      fmt::format("{} in pieces of {}, apart from {} bytes in ranges of {}, diverting '{}'", text,
                                  piece, min_apart, range, diverted));
    // One failing text is enough; going on could repeat the same failure for thousands of seeds.
    if (HasFailure()) break;
  }
  EXPECT_GE(PartedTranscript::joined_ranges() - joined, 50u);
  // Most texts that are broken are refused, and enough of the rest are read.
  EXPECT_GE(valid, 3000u);
}

}  // namespace
}  // namespace galvertine::json
