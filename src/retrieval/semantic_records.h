// The answer of the semantic capture script: one frame's document as units of text, each with its place in the page's
// structure and the way it appears.
//
// The answer comes out of a page, so it is read into these records and written anew; the service gets nothing else.
// Reading checks types only. Paths are opaque, and boxes are in the page's unscrolled layout space.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/read.h"
#include "json/value.h"

namespace galvertine::retrieval {

using Pair = std::array<double, 2>;
// Left, top, right, bottom.
using Quad = std::array<double, 4>;

enum class SemanticUnitKind {
  Text,
  ControlValue,
  ImageAlt,
  ContentAttribute,
  UrlAttribute,
  StructuralAttribute,
  StateAttribute,
};

enum class SemanticContainerKind { TableRow, ListItem, TabPanel, Article, Record };

enum class SemanticPaintAnchor { Fixed, Sticky };

enum class SemanticWarningCause {
  MissingFromFrameTree,
  NoSupportedDomRoot,
  Detached,
  NavigatedDuringCapture,
  MovedDuringCapture,
  EvaluationFailed,
  UnmountedContent,
  CaptureTruncated,
  AmbiguousFrameIdentity,
};

struct SemanticTableHeader {
  std::string text;
  std::string path;
};

struct SemanticTableCellContext {
  std::string table_path;
  std::uint64_t row_index = 0;
  std::uint64_t column_index = 0;
  std::uint64_t row_span = 0;
  std::uint64_t column_span = 0;
  std::vector<SemanticTableHeader> row_headers;
  std::vector<SemanticTableHeader> column_headers;
};

// The box of the element that carries a text.
struct SemanticUnitRect {
  double top = 0;
  double right = 0;
  double bottom = 0;
  double left = 0;
  double font_size = 0;
  // Its parent is a flex or grid container with a gap.
  bool explicit_gap = false;
};

// Of the text itself.
struct SemanticUnitPaint {
  std::optional<Quad> text_rect;
  bool clipped = false;
  std::optional<SemanticPaintAnchor> anchor;
  // "b", "i" or "bi".
  std::optional<std::string> style;
};

// A text node, a line break in running text, or one attribute value.
struct RawSemanticUnit {
  // Shared with the frame slots of the same capture.
  std::uint64_t order = 0;
  std::optional<SemanticUnitKind> kind;
  std::string source_text;
  std::string dom_path;
  std::string text_path;
  std::optional<std::string> label_path;
  // The shadow hosts above it, outermost first.
  std::vector<std::string> shadow_path;
  // Innermost first.
  std::vector<std::string> landmark_ancestry;
  std::optional<std::string> container_path;
  std::optional<SemanticContainerKind> container_kind;
  std::optional<SemanticTableCellContext> table_context;
  std::optional<bool> rendered;
  std::optional<bool> aria_hidden;
  std::optional<double> font_size;
  std::optional<std::uint8_t> heading_level;
  std::optional<std::string> heading_path;
  std::optional<SemanticUnitRect> rect;
  std::optional<SemanticUnitPaint> paint;
};

// An iframe element.
struct RawFrameSlot {
  std::uint64_t order = 0;
  std::string path;
  std::vector<std::string> shadow_path;
  std::optional<std::string> frame_url;
  std::optional<std::string> frame_name;
  // Equal to the owner key of the frame that it holds.
  std::optional<std::string> slot_key;
  std::optional<bool> rendered;
  std::optional<Quad> rect;
};

struct SemanticDomWarning {
  std::string code;
  std::string message;
  std::string path;
  std::optional<SemanticWarningCause> cause;
  std::optional<std::string> diagnostic;
  std::optional<std::string> frame_url;
};

struct SemanticPageGeometry {
  Pair viewport{};
  Pair document{};
  Pair scroll{};
  double dpr = 0;
};

struct RawSemanticCapture {
  std::vector<RawSemanticUnit> units;
  std::vector<RawFrameSlot> frame_slots;
  std::vector<SemanticDomWarning> warnings;
  // The character budget ran out.
  bool truncated = false;
  // The rows of virtual lists come after all other units, not at their place.
  bool virtual_order_deferred = false;
  bool capture_supported = true;
  std::string title;
  std::optional<SemanticPageGeometry> page_geometry;
};

json::ReadResult<RawSemanticCapture> read_semantic_capture(const json::Value& answer);

// What is absent is written as null, except in a paint and in a warning, where it is left out.
json::Object to_json(const RawSemanticCapture& capture);

}  // namespace galvertine::retrieval
