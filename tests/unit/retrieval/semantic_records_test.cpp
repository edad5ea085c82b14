/*
 * Sends capture JSON through the record reader and writer and compares the resulting text.
 * `rewritten` parses an answer, reads it into records, writes those back and cuts out the part at
 * a JSON pointer. A reading failure comes back as its error text, so the same helper serves the
 * tests of accepted and of refused input. `canonical` puts expected JSON through the same parser
 * and writer, so its spacing and member order have no effect on a comparison.
 */
#include "retrieval/semantic_records.h"

#include <gmock/gmock.h>

#include "json/parse.h"
#include "json/view.h"
#include "json/writer.h"

namespace galvertine::retrieval {
namespace {

using ::testing::HasSubstr;

std::string canonical(std::string_view text) {
  return json::to_string(json::parse(text).value());
}

// The text of the member at `pointer` once read and written again, or the reading failure.
std::string rewritten(const std::string& answer, std::string_view pointer = "") {
  const auto capture = read_semantic_capture(json::parse(answer).value());
  if (!capture) return capture.error();
  const json::Value written = to_json(*capture);
  return json::to_string(json::View(written).pointer(pointer).copy());
}

// Supplies the members that a unit is given in every case here and puts `members` after their
// trailing comma. An empty `members` would therefore leave invalid JSON.
std::string with_unit(const std::string& members) {
  return R"({"units": [{"order": 0, "sourceText": "s", "domPath": "d", "textPath": "t", )" + members + "}]}";
}

// Values differ from the defaults where a loss would otherwise go unseen: `captureSupported` is
// false and `truncated` is true because a reader that skipped them would give the opposite.
TEST(SemanticRecords, EveryFieldSurvivesReadingAndWriting) {
  const std::string answer = R"({
    "units": [{"order": 7, "kind": "state-attribute", "sourceText": "s", "domPath": "d", "textPath": "t",
      "labelPath": "l", "shadowPath": ["h"], "landmarkAncestry": ["main"], "containerPath": "c",
      "containerKind": "tab-panel", "rendered": false, "ariaHidden": true, "fontSize": 12.5, "headingLevel": 3,
      "headingPath": "p",
      "tableContext": {"tablePath": "T", "rowIndex": 1, "columnIndex": 2, "rowSpan": 3, "columnSpan": 4,
        "rowHeaders": [{"text": "r", "path": "R"}], "columnHeaders": [{"text": "c", "path": "C"}]},
      "rect": {"top": 1.0, "right": 2.0, "bottom": 3.0, "left": 4.0, "fontSize": 5.0, "explicitGap": true},
      "paint": {"textRect": [1.0, 2.0, 3.0, 4.0], "clipped": true, "anchor": "sticky", "style": "bi"}}],
    "frameSlots": [{"order": 8, "path": "f", "shadowPath": ["g"], "frameUrl": "u", "frameName": "n", "slotKey": "0/1s",
      "rendered": true, "rect": [5.0, 6.0, 7.0, 8.0]}],
    "warnings": [{"code": "c", "message": "m", "path": "p", "cause": "detached", "diagnostic": "d", "frameUrl": "u"}],
    "truncated": true, "virtualOrderDeferred": false, "captureSupported": false, "title": "T",
    "pageGeometry": {"viewport": [1.0, 2.0], "document": [3.0, 4.0], "scroll": [5.0, 6.0], "dpr": 2.0}})";
  EXPECT_EQ(rewritten(answer), canonical(answer));
}

TEST(SemanticRecords, WhatIsMissingGetsItsDefaultAndWhatIsUnknownIsDropped) {
  EXPECT_EQ(rewritten(R"({"extra": 1})"), canonical(R"({"units": [], "frameSlots": [], "warnings": [],
    "truncated": false, "virtualOrderDeferred": false, "captureSupported": true, "title": "", "pageGeometry": null})"));
  // A unit has no `slotKey`, so it is dropped, and the integer 16 comes back as 16.0. Absent
  // optional members of a unit are written as null, but inside `paint` a false `clipped` is left
  // out, which leaves `{}`.
  EXPECT_EQ(rewritten(with_unit(R"("slotKey": "0", "fontSize": 16, "paint": {"clipped": false})"), "/units/0"),
            canonical(R"({"order": 0, "kind": null, "sourceText": "s", "domPath": "d", "textPath": "t",
    "labelPath": null, "shadowPath": [], "landmarkAncestry": [], "containerPath": null, "containerKind": null,
    "tableContext": null, "rendered": null, "ariaHidden": null, "fontSize": 16.0, "headingLevel": null,
    "headingPath": null, "rect": null, "paint": {}})"));
  EXPECT_EQ(rewritten(R"({"warnings": [{"code": "c", "message": "m", "path": "p", "cause": null}]})", "/warnings/0"),
            R"({"code":"c","message":"m","path":"p"})");
  // An empty geometry object is not the same as a missing one: it is kept and filled with zeros,
  // while a missing one is written as null.
  EXPECT_EQ(rewritten(R"({"pageGeometry": {}})", "/pageGeometry"),
            R"({"document":[0.0,0.0],"dpr":0.0,"scroll":[0.0,0.0],"viewport":[0.0,0.0]})");
}

TEST(SemanticRecords, OneBadValueFailsTheWholeAnswer) {
  // Being optional does not make a member lenient. `shadowPath` may be absent but not null, and a
  // `rect` that is present must be complete. The heading level 300 has the right type but is out
  // of range.
  const std::pair<const char*, const char*> cases[] = {
      {R"("kind": "TEXT")", "unknown variant"},
      {R"("headingLevel": 300)", "invalid value"},
      {R"("shadowPath": null)", "invalid type"},
      {R"("rect": {})", "missing field `top`"},
      {R"("paint": {"textRect": [1, 2, 3]})", "invalid length"},
  };
  for (const auto& [members, failure] : cases) EXPECT_THAT(rewritten(with_unit(members)), HasSubstr(failure));
}

}  // namespace
}  // namespace galvertine::retrieval
