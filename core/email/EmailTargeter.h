#pragma once
// The targets of a personalised template's To list, one mail each: an address, a display name and the parameter
// string that the page rendering of that target's mail receives. Entries are plain addresses ("name <address>" or
// the address alone), user-group tags (each member, with "User.userid=<id>"), or other tags that the formatter
// turns into one person (ExpandToEmbed). Entries that give no address are skipped; nothing is de-duplicated.
//
// With a forum-posting formatter whose AddSubscribers is set, the feature's subscribers come first. With a
// form-record formatter a placed form-template instance (major 12) gives the records of its query, rebuilt for the
// changed record, 30 a page: each record's address field is a target (an empty one is skipped), its parameter text
// the record's. With any other formatter such an entry gives no target.

#include <memory>
#include <string>
#include <string_view>

#include "platform/regexp/MatchCollection.h"

namespace wq::platform {
class Recordset;
class XmlDocument;
} // namespace wq::platform

namespace wq {

class IEmailFormatter2;
class IUtility;
class QueryOutputPage;

class EmailTargeter {
public:
    // Builds the first target.
    void Configure(IUtility* utility, long siteId, std::string_view toList, IEmailFormatter2& formatter);
    bool EOF_() const noexcept { return eof_; }
    const std::string& TargetName() const noexcept { return targetName_; }
    const std::string& TargetAddress() const noexcept { return targetAddress_; }
    const std::string& ParameterString() const noexcept { return parameterString_; }
    void MoveNext();

private:
    enum Kind { Single = 0, GroupMembers = 1, FormRecords = 2, Subscribers = 3 };
    void TakeUserRow();
    // The instance's records: opened when it has one; the next record with an address, false at the end.
    bool OpenFormRecords(long instanceId);
    bool NextFormRecord();
    void CloseFormRecords();

    static constexpr long kFormRecordPageSize = 30;

    IUtility* utility_ = nullptr; // not owned
    long siteId_ = 0;
    IEmailFormatter2* formatter_ = nullptr; // not owned: the sender's for the send
    platform::MatchCollection entries_;
    long index_ = -1;
    bool eof_ = false;
    std::string targetName_;
    std::string targetAddress_;
    std::string parameterString_;
    Kind kind_ = Single;
    std::shared_ptr<platform::Recordset> users_;
    std::shared_ptr<QueryOutputPage> page_;
    std::shared_ptr<platform::XmlDocument> records_;
    long emailFieldId_ = 0;
    long recordNumber_ = 0;
    long pageNumber_ = 0;
};

} // namespace wq
