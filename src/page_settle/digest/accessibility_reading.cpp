#include "page_settle/digest/accessibility_reading.h"

#include <algorithm>
#include <span>
#include <utility>

namespace galvertine::page_settle {
namespace {

constexpr char kPresent = 1;
// No node that Chrome writes is shorter than {"nodeId":"1","ignored":true}.
constexpr std::size_t kLeastNodeBytes = 30;

Cell kind_only(CellKind kind) {
  return {.kind = kind};
}

Piece piece_of(std::size_t begin, std::size_t size) {
  return {.begin = static_cast<std::uint32_t>(begin), .size = static_cast<std::uint32_t>(size)};
}

// Appends bytes to `out` and says where they went.
class PieceWriter {
 public:
  PieceWriter(std::string& out, Piece* piece) : out_(&out), piece_(piece), begin_(out.size()) {}
  CanonicalWriter writer() { return CanonicalWriter(*out_); }
  void finish() {
    if (piece_) *piece_ = piece_of(begin_, out_->size() - begin_);
  }

 private:
  std::string* out_;
  Piece* piece_;
  std::size_t begin_;
};

// The encodings of one kind of member that the nodes of a run wrote last. Nodes repeat them: a role is one of a few, a
// text's name is its cell's, and most nodes have no properties. A repeat is handed the bytes written before, and its
// copy is taken back, so that a large table's tree is not held once for each of its cells, texts and boxes.
class RecentPieces {
 public:
  // `piece`, just appended to `buffer`, or an earlier piece of the same bytes in it.
  Piece reuse(std::string& buffer, Piece piece) {
    if (buffer_ != &buffer) {
      buffer_ = &buffer;
      count_ = 0;
    }
    const std::string_view bytes = std::string_view(buffer).substr(piece.begin, piece.size);
    for (std::size_t index = 0; index < count_; ++index) {
      const Piece earlier = pieces_[index];
      // A buffer that was read again from its start may be shorter than what was remembered of it.
      if (earlier.size != piece.size || earlier.begin + earlier.size > piece.begin) continue;
      if (std::string_view(buffer).substr(earlier.begin, earlier.size) != bytes) continue;
      buffer.resize(piece.begin);
      std::rotate(pieces_.begin(), pieces_.begin() + index, pieces_.begin() + index + 1);
      return earlier;
    }
    count_ = std::min(count_ + 1, pieces_.size());
    std::shift_right(pieces_.begin(), pieces_.end(), 1);
    pieces_[0] = piece;
    return piece;
  }

 private:
  const std::string* buffer_ = nullptr;
  // The most recently written or met first.
  std::array<Piece, 4> pieces_{};
  std::size_t count_ = 0;
};

// One value of any shape, as its digest encoding, and its head as a cell.
class EncodedValueReader final : public json::ValueReader, public json::ArrayReader {
 public:
  json::ValueReader* target(std::string& out, Piece* piece, Cell* head) {
    out_ = &out;
    piece_ = piece;
    head_ = head;
    depth_ = 0;
    return this;
  }
  void scalar(const json::Scalar& value) override {
    if (depth_ == 0) begin(Cell::of(value));
    writer_.scalar(value);
    if (depth_ == 0) piece_writer_.finish();
  }
  json::ArrayReader* array() override {
    if (depth_ == 0) begin(kind_only(CellKind::Array));
    writer_.begin_array();
    ++depth_;
    return this;
  }
  json::ObjectReader* object() override {
    if (depth_ == 0) begin(kind_only(CellKind::Object));
    writer_.object();
    if (depth_ == 0) piece_writer_.finish();
    return nullptr;
  }
  json::ValueReader* element(std::size_t) override { return this; }
  json::ValueReader* every_element() override { return this; }
  void end(std::size_t count) override {
    writer_.end_array(count);
    if (--depth_ == 0) piece_writer_.finish();
  }

 private:
  void begin(Cell head) {
    if (head_) *head_ = head;
    piece_writer_ = PieceWriter(*out_, piece_);
    writer_ = piece_writer_.writer();
  }

  std::string unused_;
  std::string* out_ = &unused_;
  Piece* piece_ = nullptr;
  Cell* head_ = nullptr;
  std::size_t depth_ = 0;
  PieceWriter piece_writer_{unused_, nullptr};
  CanonicalWriter writer_{unused_};
};

// A string member whose text is kept.
class TextReader final : public json::ValueReader {
 public:
  json::ValueReader* target(std::string& out, Cell& cell, Piece& piece) {
    out_ = &out;
    cell_ = &cell;
    piece_ = &piece;
    *piece_ = {};
    return this;
  }
  void scalar(const json::Scalar& value) override {
    *cell_ = Cell::of(value);
    *piece_ = {};
    if (const auto text = value.as_string()) {
      *piece_ = piece_of(out_->size(), text->size());
      out_->append(*text);
    }
  }
  json::ArrayReader* array() override { return *cell_ = kind_only(CellKind::Array), nullptr; }
  json::ObjectReader* object() override { return *cell_ = kind_only(CellKind::Object), nullptr; }

 private:
  std::string* out_ = nullptr;
  Cell* cell_ = nullptr;
  Piece* piece_ = nullptr;
};

// One of "relatedNodes": its two members, hashed in a fixed order.
class RelatedNodesReader final : public json::ValueReader, public json::ArrayReader, public json::ObjectReader {
 public:
  json::ValueReader* target(std::string& out) {
    out_ = &out;
    return this;
  }
  void scalar(const json::Scalar&) override {}
  json::ArrayReader* array() override { return this; }
  json::ValueReader* element(std::size_t) override { return &element_; }
  json::ObjectReader* object() override { return nullptr; }
  json::ValueReader* member(std::string_view) override { return nullptr; }

  void end_element() {
    CanonicalWriter writer(*out_);
    writer.text("backendDOMNodeId");
    writer.encoded_or_missing(element_.backend_id);
    writer.encoded_or_missing(element_.text);
  }

 private:
  class ElementReader final : public json::ValueReader, public json::ObjectReader {
   public:
    explicit ElementReader(RelatedNodesReader& owner) : owner_(owner) {}
    std::string backend_id;
    std::string text;
    void scalar(const json::Scalar&) override { clear(), owner_.end_element(); }
    json::ArrayReader* array() override { return clear(), owner_.end_element(), nullptr; }
    json::ObjectReader* object() override { return clear(), this; }
    json::ValueReader* member(std::string_view name) override {
      std::string* slot = name == "backendDOMNodeId" ? &backend_id : name == "text" ? &text : nullptr;
      if (!slot) return nullptr;
      slot->clear();
      return value_.target(*slot, nullptr, nullptr);
    }
    void end() override { owner_.end_element(); }

   private:
    void clear() {
      backend_id.clear();
      text.clear();
    }
    RelatedNodesReader& owner_;
    EncodedValueReader value_;
  };

  std::string* out_ = nullptr;
  ElementReader element_{*this};
};

// An accessibility value {"type", "value", "relatedNodes"}, from its presence flag on. What is not an object is
// present with none of them.
class AxValueReader final : public json::ValueReader, public json::ObjectReader {
 public:
  // A piece of the node's own is shared with an earlier one of the same bytes among `recent`.
  json::ValueReader* target(std::string& out, Piece* piece, bool* is_text_role, RecentPieces* recent = nullptr) {
    out_ = &out;
    piece_ = piece;
    is_text_role_ = is_text_role;
    recent_ = recent;
    if (is_text_role_) *is_text_role_ = false;
    return this;
  }
  void scalar(const json::Scalar&) override { clear(), compose(); }
  json::ArrayReader* array() override { return clear(), compose(), nullptr; }
  json::ObjectReader* object() override { return clear(), this; }
  json::ValueReader* member(std::string_view name) override {
    if (name == "type") return type_.target(scratch_, type_cell_, type_text_);
    if (name == "value") {
      value_.clear();
      if (is_text_role_) *is_text_role_ = false;
      return is_text_role_ ? static_cast<json::ValueReader*>(&role_value_)
                           : value_reader_.target(value_, nullptr, nullptr);
    }
    if (name == "relatedNodes") {
      related_.clear();
      related_count_.reset();
      return &related_counter_;
    }
    return nullptr;
  }
  void end() override { compose(); }

 private:
  // "relatedNodes": the count of an array, and its elements.
  class RelatedCounter final : public json::ValueReader, public json::ArrayReader {
   public:
    explicit RelatedCounter(AxValueReader& owner) : owner_(owner) {}
    void scalar(const json::Scalar&) override {}
    json::ArrayReader* array() override {
      owner_.related_reader_.target(owner_.related_);
      return this;
    }
    json::ValueReader* element(std::size_t index) override { return owner_.related_reader_.element(index); }
    void end(std::size_t count) override { owner_.related_count_ = count; }

   private:
    AxValueReader& owner_;
  };

  // The role's "value", which is also looked at.
  class RoleValueReader final : public json::ValueReader {
   public:
    explicit RoleValueReader(AxValueReader& owner) : owner_(owner) {}
    void scalar(const json::Scalar& value) override {
      const auto text = value.as_string();
      *owner_.is_text_role_ = text == "StaticText" || text == "InlineTextBox";
      owner_.value_reader_.target(owner_.value_, nullptr, nullptr)->scalar(value);
    }
    json::ArrayReader* array() override {
      return owner_.value_reader_.target(owner_.value_, nullptr, nullptr)->array();
    }
    json::ObjectReader* object() override {
      return owner_.value_reader_.target(owner_.value_, nullptr, nullptr)->object();
    }

   private:
    AxValueReader& owner_;
  };

  void clear() {
    scratch_.clear();
    type_cell_ = {};
    type_text_ = {};
    value_.clear();
    related_.clear();
    related_count_.reset();
  }

  void compose() {
    PieceWriter piece(*out_, piece_);
    CanonicalWriter writer = piece.writer();
    out_->push_back(kPresent);
    writer.text(type_cell_.kind == CellKind::String
                    ? std::string_view(scratch_).substr(type_text_.begin, type_text_.size)
                    : std::string_view());
    writer.encoded_or_missing(value_);
    writer.u64(related_count_.value_or(0));
    if (related_count_) out_->append(related_);
    piece.finish();
    if (recent_ && piece_) *piece_ = recent_->reuse(*out_, *piece_);
  }

  std::string* out_ = nullptr;
  Piece* piece_ = nullptr;
  bool* is_text_role_ = nullptr;
  RecentPieces* recent_ = nullptr;

  std::string scratch_;
  Cell type_cell_;
  Piece type_text_;
  TextReader type_;
  std::string value_;
  EncodedValueReader value_reader_;
  RoleValueReader role_value_{*this};
  std::string related_;
  std::optional<std::uint64_t> related_count_;
  RelatedNodesReader related_reader_;
  RelatedCounter related_counter_{*this};
};

// "properties": the count of an array, then per element its name twice and its value.
class PropertiesReader final : public json::ValueReader, public json::ArrayReader {
 public:
  json::ValueReader* target(std::string& out, Piece& piece) {
    out_ = &out;
    piece_ = &piece;
    *piece_ = {};
    return this;
  }
  void scalar(const json::Scalar&) override {}
  json::ArrayReader* array() override {
    elements_.clear();
    return this;
  }
  json::ObjectReader* object() override { return nullptr; }
  json::ValueReader* element(std::size_t) override { return &element_; }
  json::ValueReader* every_element() override { return &element_; }
  void end(std::size_t count) override {
    PieceWriter piece(*out_, piece_);
    piece.writer().u64(count);
    out_->append(elements_);
    piece.finish();
    *piece_ = recent_.reuse(*out_, *piece_);
  }

 private:
  class ElementReader final : public json::ValueReader, public json::ObjectReader {
   public:
    explicit ElementReader(PropertiesReader& owner) : owner_(owner) {}
    void scalar(const json::Scalar&) override { clear(), finish(); }
    json::ArrayReader* array() override { return clear(), finish(), nullptr; }
    json::ObjectReader* object() override { return clear(), this; }
    json::ValueReader* member(std::string_view name) override {
      if (name == "name") return name_reader_.target(name_text_, name_cell_, name_piece_);
      if (name != "value") return nullptr;
      value_.clear();
      return owner_.values_.target(value_, nullptr, nullptr);
    }
    void end() override { finish(); }

   private:
    void clear() {
      name_text_.clear();
      name_cell_ = {};
      name_piece_ = {};
      value_.clear();
    }
    void finish() {
      const std::string_view name = name_cell_.kind == CellKind::String
                                        ? std::string_view(name_text_).substr(name_piece_.begin, name_piece_.size)
                                        : std::string_view();
      CanonicalWriter writer(owner_.elements_);
      writer.text(name);
      writer.text(name);
      writer.encoded_or_missing(value_);
    }

    PropertiesReader& owner_;
    std::string name_text_;
    Cell name_cell_;
    Piece name_piece_;
    TextReader name_reader_;
    std::string value_;
  };

  std::string* out_ = nullptr;
  Piece* piece_ = nullptr;
  RecentPieces recent_;
  std::string elements_;
  AxValueReader values_;
  ElementReader element_{*this};
};

class ChildCountReader final : public json::ValueReader, public json::ArrayReader {
 public:
  json::ValueReader* target(std::uint64_t& count) {
    count_ = &count;
    *count_ = 0;
    return this;
  }
  void scalar(const json::Scalar&) override {}
  json::ArrayReader* array() override { return this; }
  json::ValueReader* element(std::size_t) override { return nullptr; }
  void end(std::size_t count) override { *count_ = count; }

 private:
  std::uint64_t* count_ = nullptr;
};

class TreeNodeReader final : public json::ValueReader, public json::ObjectReader {
 public:
  json::ValueReader* target(AxNodeReading& node, std::string& buffer) {
    node_ = &node;
    buffer_ = &buffer;
    return this;
  }
  void scalar(const json::Scalar& value) override { node_->shape = Cell::of(value); }
  json::ArrayReader* array() override { return node_->shape = kind_only(CellKind::Array), nullptr; }
  json::ObjectReader* object() override { return node_->shape = kind_only(CellKind::Object), this; }
  json::ValueReader* member(std::string_view name) override {
    AxNodeReading& node = *node_;
    if (name == "nodeId") return text_.target(*buffer_, node.node_id, node.node_id_text);
    if (name == "parentId") return text_.target(*buffer_, node.parent_id, node.parent_id_text);
    if (name == "ignored") return cell_.target(node.ignored);
    if (name == "backendDOMNodeId") {
      node.backend_id = {};
      node.backend_id_encoded = {};
      return encoded_.target(*buffer_, &node.backend_id_encoded, &node.backend_id);
    }
    if (name == "role") {
      node.role = {};
      return value_.target(*buffer_, &node.role, &node.is_text_role, &recent_roles_);
    }
    if (name == "properties") return properties_.target(*buffer_, node.properties);
    if (name == "childIds") return children_.target(node.child_count);
    constexpr std::array<std::string_view, 3> kTexts = {"name", "description", "value"};
    for (std::size_t index = 0; index < kTexts.size(); ++index) {
      if (name != kTexts[index]) continue;
      node.texts[index] = {};
      return value_.target(*buffer_, &node.texts[index], nullptr, &recent_texts_);
    }
    return nullptr;
  }

 private:
  AxNodeReading* node_ = nullptr;
  std::string* buffer_ = nullptr;
  TextReader text_;
  CellReader cell_;
  EncodedValueReader encoded_;
  AxValueReader value_;
  RecentPieces recent_roles_;
  RecentPieces recent_texts_;
  PropertiesReader properties_;
  ChildCountReader children_;
};

// The elements of an array of nodes, appended to one run.
class NodeRunReader final : public json::ArrayReader {
 public:
  json::ArrayReader* target(AxNodeRun& run) {
    run_ = &run;
    return this;
  }
  json::ValueReader* element(std::size_t) override { return node_.target(run_->nodes.emplace_back(), run_->buffer); }

 private:
  AxNodeRun* run_ = nullptr;
  TreeNodeReader node_;
};

// The elements of "nodes" read with the rest of the answer, whose count is not known ahead, in runs of at most
// kAxNodesPerRun nodes: one run that grew step by step would copy its nodes at each step, and hold them twice over
// while it did, which for the tree of a large page is tens of megabytes. The first run grows as a small tree needs;
// each after it takes room for a full run at once.
class NodeRunsReader final : public json::ArrayReader {
 public:
  json::ArrayReader* target(std::vector<std::unique_ptr<AxNodeRun>>& runs) {
    runs_ = &runs;
    run_ = begin_run();
    return this;
  }
  json::ValueReader* element(std::size_t) override {
    if (run_->nodes.size() == kAxNodesPerRun) run_ = begin_run();
    return node_.target(run_->nodes.emplace_back(), run_->buffer);
  }

 private:
  AxNodeRun* begin_run() {
    const bool is_first = runs_->empty();
    AxNodeRun& run = *runs_->emplace_back(std::make_unique<AxNodeRun>());
    if (!is_first) run.nodes.reserve(kAxNodesPerRun);
    return &run;
  }

  std::vector<std::unique_ptr<AxNodeRun>>* runs_ = nullptr;
  AxNodeRun* run_ = nullptr;
  TreeNodeReader node_;
};

// A run of "nodes" read apart from the rest of the answer, as an array of its own. It takes room at once for its
// nodes, as many as the parse counted and no more than its text could hold, and for as many bytes as its text: blocks
// that large have pages of their own, and only the pages written are taken, whereas runs that grew step by step beside
// one another would leave the heap strewn with the blocks they outgrew. The room is taken by the thread that reads the
// run, so that the parse's thread, which the arrival of the rest waits for, is not the one that takes it from the
// system.
class ApartNodeRun final : public json::ValueSink, public json::ValueReader {
 public:
  ApartNodeRun(AxNodeRun& run, json::ArraySize size) : run_(run), size_(size) {}
  json::ValueReader& start() override {
    run_.nodes.clear();
    run_.buffer.clear();
    run_.nodes.reserve(std::min(size_.elements, size_.text_bytes / kLeastNodeBytes));
    run_.buffer.reserve(size_.text_bytes);
    return *this;
  }
  void finish() override {}
  void scalar(const json::Scalar&) override {}
  json::ArrayReader* array() override { return elements_.target(run_); }

 private:
  AxNodeRun& run_;
  json::ArraySize size_;
  NodeRunReader elements_;
};

// The ranges of "nodes" read apart, each into a run of its own; the runs lie in the reading in the order of the text,
// so that they need no joining.
class ApartNodeRuns final : public json::RangeSinks {
 public:
  ApartNodeRuns(AxReading& reading, std::span<const json::ArraySize> sizes) {
    for (const json::ArraySize size : sizes) {
      runs_.push_back(std::make_unique<ApartNodeRun>(*reading.runs.emplace_back(std::make_unique<AxNodeRun>()), size));
    }
  }
  json::ValueSink& range(std::size_t index) override { return *runs_[index]; }
  void join() override {}

 private:
  std::vector<std::unique_ptr<ApartNodeRun>> runs_;
};

class TreeNodesReader final : public json::ValueReader {
 public:
  json::ValueReader* target(AxReading& reading) {
    reading_ = &reading;
    reading.nodes_shape = {};
    reading.runs.clear();
    return this;
  }
  void scalar(const json::Scalar& value) override { reading_->nodes_shape = Cell::of(value); }
  json::ArrayReader* array() override {
    reading_->nodes_shape = kind_only(CellKind::Array);
    return elements_.target(reading_->runs);
  }
  json::ObjectReader* object() override { return reading_->nodes_shape = kind_only(CellKind::Object), nullptr; }
  bool reads_apart() const override { return true; }
  std::unique_ptr<json::ValueSink> apart(json::ArraySize size) override {
    reading_->nodes_shape = kind_only(CellKind::Array);
    return std::make_unique<ApartNodeRun>(*reading_->runs.emplace_back(std::make_unique<AxNodeRun>()), size);
  }
  std::unique_ptr<json::RangeSinks> apart_ranges(std::span<const json::ArraySize> sizes) override {
    reading_->nodes_shape = kind_only(CellKind::Array);
    return std::make_unique<ApartNodeRuns>(*reading_, sizes);
  }

 private:
  AxReading* reading_ = nullptr;
  NodeRunsReader elements_;
};

}  // namespace

class AxReading::Readers final : public json::ValueReader, public json::ObjectReader {
 public:
  explicit Readers(AxReading& reading) : reading_(reading) {}
  void scalar(const json::Scalar& value) override { reading_.shape = Cell::of(value); }
  json::ArrayReader* array() override { return reading_.shape = kind_only(CellKind::Array), nullptr; }
  json::ObjectReader* object() override { return reading_.shape = kind_only(CellKind::Object), this; }
  json::ValueReader* member(std::string_view name) override {
    return name == "nodes" ? nodes_.target(reading_) : nullptr;
  }

 private:
  AxReading& reading_;
  TreeNodesReader nodes_;
};

AxReading::AxReading() : readers_(std::make_unique<Readers>(*this)) {}
AxReading::~AxReading() = default;

json::ValueReader& AxReading::start() {
  complete_ = false;
  shape = nodes_shape = {};
  runs.clear();
  return *readers_;
}

namespace {

// A run of nodes read apart only to be checked.
class CheckedRun final : public json::ValueSink, public json::ValueReader {
 public:
  json::ValueReader& start() override { return *this; }
  void finish() override {}
  void scalar(const json::Scalar&) override {}
};

class CheckedRuns final : public json::RangeSinks {
 public:
  explicit CheckedRuns(std::size_t count) : runs_(count) {}
  json::ValueSink& range(std::size_t index) override { return runs_[index]; }
  void join() override {}

 private:
  std::vector<CheckedRun> runs_;
};

class CheckedNodes final : public json::ValueReader {
 public:
  void scalar(const json::Scalar&) override {}
  bool reads_apart() const override { return true; }
  std::unique_ptr<json::ValueSink> apart(json::ArraySize) override { return std::make_unique<CheckedRun>(); }
  std::unique_ptr<json::RangeSinks> apart_ranges(std::span<const json::ArraySize> sizes) override {
    return std::make_unique<CheckedRuns>(sizes.size());
  }
};

}  // namespace

class AxTreeCheck::Readers final : public json::ValueReader, public json::ObjectReader {
 public:
  void scalar(const json::Scalar&) override {}
  json::ObjectReader* object() override { return this; }
  json::ValueReader* member(std::string_view name) override { return name == "nodes" ? &nodes_ : nullptr; }

 private:
  CheckedNodes nodes_;
};

AxTreeCheck::AxTreeCheck() : readers_(std::make_unique<Readers>()) {}
AxTreeCheck::~AxTreeCheck() = default;

json::ValueReader& AxTreeCheck::start() {
  return *readers_;
}

}  // namespace galvertine::page_settle
