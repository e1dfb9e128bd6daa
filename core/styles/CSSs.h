#pragma once
// The style sheets kept in a site's database, whose tags may inherit values from other tags and
// from features' styles. Its members come with the style-sheet subsystem; until then they raise
// the not-built error. Virtual so that tests can give the style model a double
// (style::SetCSSsFactory).

#include "core/common/Manager.h"

#include <string_view>

namespace wq {

class CSSs : public Manager {
public:
    // Resets the built sheet tags that inherit the named tag of the feature's style.
    virtual void ResetFeatureTagDependants(long featureId, long componentId, std::string_view tagName);
};

} // namespace wq
