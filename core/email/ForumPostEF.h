#pragma once
// The formatter of the e-mails about a forum posting. It comes with the events and actions; the targeting asks it
// whether the feature's subscribers are targets too. Until then its members raise not-built.

#include "core/common/NotBuilt.h"
#include "core/email/IEmailFormatter2.h"

namespace wq {

class ForumPostEF : public IEmailFormatter2 {
public:
    // Whether the subscribers of the posting's feature receive the mail as well.
    virtual bool AddSubscribers() { RaiseNotBuilt("ForumPostEF", "AddSubscribers"); }
    // The site and feature whose update notifications (type 0) name the subscribers.
    virtual long SiteId() { RaiseNotBuilt("ForumPostEF", "SiteId"); }
    virtual long FeatureId() { RaiseNotBuilt("ForumPostEF", "FeatureId"); }
    long FormatterType() const override { return ForumPostingEF2; }
};

} // namespace wq
