#pragma once
// One node of an event's part tree (a row of `eventpart`): a condition, a delay or an action. It loads and saves
// its row, keeps the tree consistent when it moves, takes over the temporary delay or e-mail it is given, and
// deletes itself with what it owns (its children stay until the service's purge removes them as orphans).

#include "core/common/Manager.h"

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Recordset;
}

namespace wq {

class wqEventPart : public Manager {
public:
    void ConfigurePart(IUtility* utility, long eventPartId) {
        Configure(utility);
        eventPartId_ = eventPartId;
        loaded_ = false;
    }

    long eventPartId();
    long FeatureId();
    long EventId();
    void EventId(long value);
    long ParentId();
    void ParentId(long value);
    std::string Name();
    void Name(std::string_view value);
    long Sequence();
    void Sequence(long value);
    std::string longTextValue();
    void longTextValue(std::string_view value);
    long IntegerValue();
    void IntegerValue(long value);
    long EventPartType();
    long SubType();
    long Level();
    std::string Ancestors();

    // Saves the part; false (nothing written) when a check refuses it: the new event is not of the part's feature
    // or does not take the part, the new parent is of another event or an action, a created-condition's value is
    // not 0 or 1, a criteria condition's criterion is not one of its field's type.
    bool Update();
    // Deletes the part, its wake-ups, properties, query instances and what it owns (its delay, its e-mail), in one
    // transaction; the e-mail with its folder goes after the commit. Later siblings move up.
    void Delete();
    // The settings of a record-update action (a document whose element holds the action's EventPart element);
    // nullptr for every other part.
    platform::XmlDocumentPtr GetDataDom();
    void UpdateWithDataEl(const platform::XmlNodePtr& dataEl);
    // The properties of a status-post or lookup action (a Properties document); nullptr for every other part.
    platform::XmlDocumentPtr GetPropertiesEl();
    void SetPropertiesEl(const platform::XmlNodePtr& propertiesEl);
    // The placed queries of the part (instance type 12).
    std::shared_ptr<platform::Recordset> GetQueryInstanceRs();

    // internal: the rows of Delete inside the caller's transaction; the owned e-mails' ids are added to `emails`.
    void DeleteRows(std::vector<long>& emails);
    // internal: deletes the e-mails of deleted parts (after their commit).
    static void DeleteEmails(IUtility* utility, long featureId, const std::vector<long>& emails);

private:
    void Load();

    long eventPartId_ = 0;
    long featureId_ = 0;
    long eventId_ = 0;
    long parentId_ = 0;
    long partType_ = 0;
    long subType_ = 0;
    std::string name_;
    long sequence_ = 0;
    long level_ = 0;
    std::string ancestors_;
    long integerValue_ = 0;
    std::string longTextValue_;
    long loadedEventId_ = 0;
    long loadedParentId_ = 0;
    long loadedIntegerValue_ = 0;
    std::string loadedLongTextValue_;
    bool temporary_ = false;
    bool loaded_ = false;
};

} // namespace wq
