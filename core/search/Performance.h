#pragma once
// Page-hit statistics. Recording and the information dictionary of background jobs come with the
// statistics subsystem; until then they raise.

#include "core/common/Manager.h"
#include "platform/automation/Date.h"
#include "platform/automation/Dictionary.h"

#include <memory>
#include <string_view>

namespace wq {

class Feature;
class User;

class Performance : public Manager {
public:
    // A new information dictionary for a background job.
    virtual std::shared_ptr<platform::Dictionary> NewInfoDictionary();
    // Takes the dictionary a job was given and returns the one it is to use.
    virtual std::shared_ptr<platform::Dictionary> TakeInfoDictionary(std::shared_ptr<platform::Dictionary> given);
    virtual void LogPageHit(std::shared_ptr<Feature> feature, std::shared_ptr<User> user, std::string_view serverName,
                            std::string_view ipAddress, std::string_view referer, long integerValue,
                            std::string_view memoValue, std::string_view linkText, std::string_view linkQueryString,
                            long count, long flag);
    // Brings the traffic statistics of the sites of both comma lists up to `moment`; for the sites of the second
    // list it also ends their statistics periods there (an empty second list only brings them up to date).
    virtual void PrepareInterimSiteStats(std::string_view firstSites, std::string_view secondSites,
                                         platform::Date moment);
};

} // namespace wq
