#pragma once
// The formatter of one record of a custom view (and of the sale view's records): it answers the record tags of the
// current record itself and hands every other tag to the standard formatter it owns as its parent, so a record
// text may carry any standard embed too.
//
// Record tags: 14 the record's value of query field <minor> (a currency column through CurrencyQueryFieldEmbed;
// options "1" add "<br />" after a value, an embed id marker picks the field's embed), 15 the options when that
// value is not empty, 24 the options when it is, 9 the previous (minor 0) or next (minor 1) page's image link.
// A page link carries the start point of the target page (its index times the page size) under the view's key
// "startpointt<feature>i<instance>", after the request's other parameters, written attribute-encoded.
//
// Configure, then SetNextRecord and FormatText per record, then ShutDown.

#include "page/text/ChainedTextFormatter.h"
#include "page/text/IParentTextFormatter.h"
#include "page/text/ITextFormatter.h"
#include "platform/xml/XmlNode.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
class QueryOutputPage;
class PageData;
} // namespace wq

namespace wq::page {

class WqClass;
class StandardTextFormatter;

class CustomViewTextFormatter : public ITextFormatter,
                                public IParentTextFormatter,
                                protected ChainedTextFormatter<StandardTextFormatter> {
public:
    ~CustomViewTextFormatter() override;
    virtual void Configure(WqClass& page, Feature& queryFeature, QueryOutputPage& outputPage);
    virtual void SetNextRecord(platform::XmlNodePtr record);
    void ShutDown() override;

    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    // Both chains: the record tags, and the parent's answer for every other tag.
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    std::string ExpandEmbedTags(long textId, std::string_view text, EmbedParam& paramObj,
                                ITextFormatter* textFormatter) override;

protected:
    // The primitive type of the first table group's column of the query field; -1 when the page has none.
    virtual long FieldPrimitiveType(long queryFieldId);
    // The html of a currency column's value for the current record.
    virtual std::string CurrencyFieldHtml(const platform::Match& match);

private:
    IParentTextFormatter& GetParentFormatter() const;
    StandardTextFormatter& Parent() const;
    std::string GetFieldHtml(long minor, const std::string& options, const platform::Match& match,
                             EmbedParam& paramObj);
    std::string GetPagerLink(long minor);
    std::string GetPageLink(long startPoint);

    Feature* queryFeature_ = nullptr;       // not owned
    QueryOutputPage* outputPage_ = nullptr; // not owned
    std::shared_ptr<PageData> pageData_;
    platform::XmlNodePtr record_;
};

} // namespace wq::page
