#pragma once
// An external look-up feed and one run of its look-up, as the query engine uses them: the page registers the look-up
// of every query table that reads such a feed and runs them before its statements, so that the looked-up rows are in
// the database first. The feeds subsystem makes them (DataFeeds.GetExternalLookupFeed); until then they raise.

#include "core/common/NotBuilt.h"

#include <memory>
#include <string_view>

namespace wq {

class ExternalLookup {
public:
    virtual ~ExternalLookup() = default;
    // Records the values of one request parameter of the look-up, sent when it runs.
    virtual void AddRequestParamValues(long dataFeedFieldId, std::string_view op, std::string_view values) {
        (void)dataFeedFieldId, (void)op, (void)values;
        RaiseNotBuilt("ExternalLookup", "AddRequestParamValues");
    }
    // Runs the look-up; its rows are in the database afterwards.
    virtual void DoLookup() { RaiseNotBuilt("ExternalLookup", "DoLookup"); }
};

class ExternalLookupFeed {
public:
    virtual ~ExternalLookupFeed() = default;
    // A new look-up of the feed.
    virtual std::shared_ptr<ExternalLookup> GetLookup() { RaiseNotBuilt("ExternalLookupFeed", "GetLookup"); }
};

} // namespace wq
