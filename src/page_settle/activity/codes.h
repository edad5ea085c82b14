// The codes of activity that more than one place records or tests for.
#pragma once

#include <array>
#include <string_view>

namespace galvertine::page_settle::code {

inline constexpr std::string_view kTargetAttached = "target.attached";
inline constexpr std::string_view kTargetDetached = "target.detached";
inline constexpr std::string_view kNavigation = "page.navigation";
inline constexpr std::string_view kDomChanged = "page.dom-changed";
inline constexpr std::string_view kCssomChanged = "page.cssom-changed";
inline constexpr std::string_view kPropertyChanged = "page.property-changed";
inline constexpr std::string_view kAnimationChanged = "page.animation-changed";
inline constexpr std::string_view kDocumentGeneration = "page.document-generation";
inline constexpr std::string_view kListenerRegistryChanged = "page.listener-registry-changed";

// The activity that may have changed what the page shows.
inline constexpr std::array kStructural = {
    kTargetAttached,   kTargetDetached,     kNavigation,
    kDomChanged,       kCssomChanged,       kPropertyChanged,
    kAnimationChanged, kDocumentGeneration, kListenerRegistryChanged,
};

inline constexpr std::string_view kOopifCoverageUnknown = "boundary.oopif-coverage-unknown";
inline constexpr std::string_view kProbeBudgetExhausted = "boundary.probe-budget-exhausted";
inline constexpr std::string_view kTraceCoverageLost = "trace.coverage-lost";

}  // namespace galvertine::page_settle::code

namespace galvertine::page_settle {

// The session of the events that settlement makes up itself, from traces and from comparing pictures of the page.
inline constexpr std::string_view kHostBoundarySession = "host-boundary";

}  // namespace galvertine::page_settle
