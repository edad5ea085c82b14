// Brings the pointer to rest on a point of an element that may move as the pointer arrives, as lists do during a drag.
#pragma once

#include "executor/input/mouse.h"
#include "executor/page/element_box.h"
#include "executor/page/geometry.h"

namespace galvertine::executor {

// A point that keeps its place on an element as the element moves and grows.
struct Anchor {
  // Of the element's width and height, from its top-left corner.
  Point fraction;
  Point offset_px;

  Point on(const BoundingBox& box) const { return box.at(fraction) + offset_px; }
};

struct PointerRest {
  // The element's box once it had stopped moving.
  BoundingBox box;
  Point pointer;
};

// `box` is the element's box as last read. Fails when the element goes away or does not keep still in three attempts.
ExecutorTask<PointerRest> approach_pointer_target(ExecutionContext& context, Mouse& mouse,
                                                  const BridgeReference& element, ElementDocument& document,
                                                  BoundingBox box, Anchor anchor);

}  // namespace galvertine::executor
