// The stylesheet of a query page: a copy of the installation's base stylesheet (parsed once a process) with the
// templates of this query and placement: one per record-link or image column and its embeds, the link and hover
// parameter templates and the sub-query parameters. Generated `match`, `test` and `select` texts hold only
// decimal ids; every other generated value is the text content of an xsl:with-param.

#include "core/queries/QueryOutputPage.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/feeds/Crypto.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/NamedCollection.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/QueryTblGrpFldDetail.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/Texts.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/StylesheetCache.h"

#include <initializer_list>
#include <string>

namespace wq {

namespace {

const char* const kXslNs = "http://www.w3.org/1999/XSL/Transform";
constexpr long kSingleRecordLink = 7;
constexpr long kMultiRecordLink = 8;

std::string N(long value) {
    return std::to_string(value);
}

// The namespace has to be passed with the name, since an XSLT processor knows its instructions by
// namespace and not by prefix. The appended node is returned so that calls can be nested.
platform::XmlNodePtr Append(platform::XmlDocument& stylesheet, const platform::XmlNodePtr& parent,
                            std::string_view name) {
    return parent->appendChild(stylesheet.createNode(1, "xsl:" + std::string(name), kXslNs));
}

// Id 412 gives Field[@FormTemplateFieldId='412']. The inner quotes are single because
// GetFieldTemplate puts this text between double quotes in its XPath.
std::string FieldMatch(long queryFieldId) {
    return "Field[@FormTemplateFieldId='" + N(queryFieldId) + "']";
}

} // namespace

platform::XmlDocumentPtr QueryOutputPage::LoadBaseStylesheet(std::string_view fileName) {
    return platform::StylesheetCache::Instance().LoadBase(Utility()->GetVisit()->WQPath() + "/wwwroot/" +
                                                          std::string(fileName));
}

// The builders and GetQueryXslAdditionsKey share this test. A column type added here needs its
// inputs in the key as well, or two different stylesheets could end up under one key.
bool QueryOutputPage::NeedsFieldTemplate(FormTemplateField& column) {
    const long primitive = column.PrimitiveType();
    return primitive == kSingleRecordLink || primitive == kMultiRecordLink ||
           column.OutputType() == QueryFieldOutputTypeImage;
}

// Finds or creates, so a column and all embeds of the same field put their calls into one
// template; two templates with the same match would compete and only one would run. processLink
// must be a child of the root element, as new templates are inserted before it.
platform::XmlNodePtr QueryOutputPage::GetFieldTemplate(platform::XmlDocument& stylesheet,
                                                       const platform::XmlNodePtr& processLink, long queryFieldId) {
    auto root = stylesheet.documentElement();
    if (auto found = root->selectSingleNode("xsl:template[@match=\"" + FieldMatch(queryFieldId) + "\"]"))
        return found;
    auto created = root->insertBefore(stylesheet.createNode(1, "xsl:template", kXslNs), processLink);
    created->setAttribute("match", FieldMatch(queryFieldId));
    return created;
}

// An empty text still writes the parameter. In XSLT a with-param without content passes an empty
// string, which is not the same as leaving it out and letting the called template use its default.
void QueryOutputPage::AddWithParam(platform::XmlDocument& stylesheet, const platform::XmlNodePtr& parent,
                                   std::string_view name, std::string_view text) {
    auto param = Append(stylesheet, parent, "with-param");
    param->setAttribute("name", name);
    // A stylesheet drops text that is only blanks unless it stands in xsl:text (the divider " ").
    if (!text.empty() && text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        Append(stylesheet, param, "text")->text(text);
    else
        param->text(text);
}

// The name is built from the number, so type 31 becomes EP_31, and the called template has to
// declare its parameter under exactly that name.
void QueryOutputPage::AddEmbedPropertyParam(platform::XmlDocument& stylesheet, const platform::XmlNodePtr& parent,
                                            long propertyType, std::string_view text) {
    AddWithParam(stylesheet, parent, "EP_" + N(propertyType), text);
}

// Settles the display format from the embed's properties and the column's type, then appends one
// call-template to fieldTemplate. An embedId of 0 is the column's own output, as
// GetQueryXslAdditions passes it; AddEmbedFieldTemplates passes the ids of its rows.
void QueryOutputPage::AddRecordLinkCall(platform::XmlDocument& stylesheet, const platform::XmlNodePtr& fieldTemplate,
                                        FormTemplateField& column, long embedId) {
    auto properties = XslEmbedProperties(column, embedId);
    // A missing dictionary and a missing key both come back as an empty Variant, so the callers
    // below need only one fallback.
    auto property = [&](long type) {
        const platform::Variant key(type);
        return properties && properties->Exists(key) ? properties->Item(key) : platform::Variant();
    };
    // The range check that follows also keeps format a valid index into names, which has six
    // entries.
    long format = Common::ToLong(property(TextEmbedPropertyTypeQueryFieldFormat), 0);
    // A stored format outside the known ones is shown as links.
    if (format < 0 || format > 5)
        format = 0;
    long priceDisplayType = 1;
    std::string divider;
    // A single link ignores the stored format. Its divider stays empty but is still written,
    // because only format 5 leaves that parameter out.
    if (column.PrimitiveType() == kSingleRecordLink) {
        format = 0;
    } else if (column.PrimitiveType() == kMultiRecordLink) {
        // Only these columns take their price display from the stored property; the others pass on
        // the initial 1.
        if (column.FormDataType() == "productfamily") {
            priceDisplayType = Common::ToLong(property(TextEmbedPropertyTypePriceDisplayType), 0);
            const bool several = column.SrcFieldMultipleSaleViewOption();
            // Formats 1 and 2 belong to columns with several options, 3 to 5 to the rest. A stored
            // 4 on a column with several options therefore falls back to 0, the links.
            if (format != 0 && (several ? (format < 1 || format > 2) : (format < 3 || format > 5)))
                format = 0;
        }
        // Formats 1 and 2 call the same template, as do 3 and 4, so the divider is all that tells
        // the two of a pair apart. The single blank is the case AddWithParam wraps in xsl:text.
        divider = format == 2 || format == 4 ? " " : "br";
    }
    static const char* const names[] = {"ProcessRL_Links",  "ProcessRL_Checkboxes", "ProcessRL_Checkboxes",
                                        "ProcessRL_Radios", "ProcessRL_Radios",     "ProcessRL_Ddl"};
    auto call = Append(stylesheet, fieldTemplate, "call-template");
    call->setAttribute("name", names[format]);
    AddWithParam(stylesheet, call, "EmbedId", N(embedId));
    if (format != 5)
        AddWithParam(stylesheet, call, "Divider", divider);
    if (format != 0)
        AddEmbedPropertyParam(stylesheet, call, TextEmbedPropertyTypePriceDisplayType, N(priceDisplayType));
}

// The minor of a row is the query field id, used both to look up the column and to match the
// template. Rows of one field need not stand together: a field that comes up again is looked up
// again, and GetFieldTemplate returns the template it already has.
void QueryOutputPage::AddEmbedFieldTemplates(platform::XmlDocument& stylesheet,
                                             const platform::XmlNodePtr& processLink) {
    for (const auto& rs : GetTextEmbedRows()) {
        long previousMinor = 0;
        std::shared_ptr<FormTemplateField> column;
        platform::XmlNodePtr fieldTemplate;
        // The first flag is needed because previousMinor starts at 0, and a first row with minor 0
        // would otherwise pass for a repeat and never look up its column.
        for (bool first = true; rs && !rs->Eof(); rs->MoveNext(), first = false) {
            const long minor = Common::ToLong(rs->Fields()["minor"].Value(), 0);
            const long embedId = Common::ToLong(rs->Fields()["embedid"].Value(), 0);
            if (first || minor != previousMinor) {
                column = GetFirstTableGroupField(minor);
                fieldTemplate = nullptr;
                // When the field is unknown or needs no template, fieldTemplate stays null and the
                // remaining rows of this minor are passed over.
                if (column && NeedsFieldTemplate(*column))
                    fieldTemplate = GetFieldTemplate(stylesheet, processLink, minor);
                else
                    column = nullptr;
                previousMinor = minor;
            }
            if (fieldTemplate)
                AddRecordLinkCall(stylesheet, fieldTemplate, *column, embedId);
        }
    }
}

// The additions are built in a small document of their own that stands in for Query.xsl where they go: the
// Record xsl:element (the sub-query attributes go first inside it), the generated templates before the
// ProcessLink template and GetSubQueryParams after it. Its `xml` is then all that tells one query stylesheet
// from another, and MergeQueryXsl puts the additions where they would have gone in a copy of the base.
platform::XmlDocumentPtr QueryOutputPage::GetQueryXslAdditions() {
    auto stylesheet = platform::XmlDocument::Create();
    // GetFieldTemplate searches this document with an xsl: prefix in its XPath, which cannot be
    // resolved without this declaration.
    stylesheet->setProperty("SelectionNamespaces", "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'");
    auto root = stylesheet->appendChild(stylesheet->createNode(1, "xsl:stylesheet", kXslNs));
    Append(*stylesheet, Append(*stylesheet, root, "template"), "element")->setAttribute("name", "Record");
    auto processLink = Append(*stylesheet, root, "template");
    processLink->setAttribute("name", "ProcessLink");
    auto details = GetFieldGroupDetailColl();
    // Only the first detail's fields are walked, and the key reads the same ones.
    if (details && details->Count() > 0) {
        if (auto fields = details->Items().front()->Fields()) {
            for (const auto& column : *fields) {
                column->FormDataType(); // loads the column
                if (!NeedsFieldTemplate(*column))
                    continue;
                auto fieldTemplate = GetFieldTemplate(*stylesheet, processLink, column->QueryFieldId());
                // The image test comes first, so a record-link column with image output gets the
                // ImageField call and no link call.
                if (column->OutputType() == QueryFieldOutputTypeImage) {
                    auto call = Append(*stylesheet, fieldTemplate, "call-template");
                    call->setAttribute("name", "ImageField");
                    // Each format key becomes a parameter name with F in front, key 3 giving F3.
                    // Without a dictionary the call is written with no parameters.
                    if (auto formats = column->FormatDict())
                        for (const auto& key : formats->Keys())
                            AddWithParam(*stylesheet, call, "F" + platform::CStr(key),
                                         platform::CStr(formats->Item(key)));
                } else {
                    AddRecordLinkCall(*stylesheet, fieldTemplate, *column, 0);
                }
            }
        }
    }
    // Runs after the columns, so that in a shared template the calls for embeds follow the
    // column's own call.
    AddEmbedFieldTemplates(*stylesheet, processLink);
    root->insertBefore(GetParamsTemplate(*stylesheet, "Link"), processLink);
    root->insertBefore(GetParamsTemplate(*stylesheet, "Hover"), processLink);
    for (const auto& [rs, prefix] : GetSubQueryParamRows())
        AddSubQueryParamsTemplate(rs.get(), *stylesheet, prefix);
    return stylesheet;
}

// The embed rows of each of the page's texts (type 14, every minor), in the texts' order.
std::vector<std::shared_ptr<platform::Recordset>> QueryOutputPage::GetTextEmbedRows() {
    std::vector<std::shared_ptr<platform::Recordset>> rows;
    auto embeds = Utility()->Features()->Texts()->TextEmbeds();
    // Entries that do not give a positive id are skipped. Each remaining text is kept under a name
    // of its own, such as embeds57, so that the rows of two texts are not mixed up in XslRows. An
    // entry of the result may be null, which its readers check.
    for (const std::string& entry : platform::Split(textIds_, ",")) {
        const long textId = Common::ToLong(platform::Variant(entry), 0);
        if (textId > 0)
            rows.push_back(XslRows("embeds" + N(textId), [&] { return embeds->GetTextEmbedsRs(N(textId), 14, -1); }));
    }
    return rows;
}

// The builder and the key both walk this list, which keeps them in the same order. The text rows
// can come together with one of the other two sets, but those two exclude each other because they
// test one instance type for different values.
std::vector<std::pair<std::shared_ptr<platform::Recordset>, const char*>> QueryOutputPage::GetSubQueryParamRows() {
    std::vector<std::pair<std::shared_ptr<platform::Recordset>, const char*>> rows;
    auto instances = Utility()->Features()->FormTemplateInstances();
    if (!textIds_.empty()) {
        rows.emplace_back(XslRows("subtexts",
                                  [&] {
                                      return instances->GetSubQueryLinkParamRsByBaseIds(
                                          Common::CleanIdList(textIds_, "0"), QueryInstanceTypeTextEmbed);
                                  }),
                          "InstParamStr");
    }
    if (instanceType_ == QueryInstanceTypeFormRecordChangeEmail) {
        rows.emplace_back(XslRows("email", [&] { return instances->GetEmailTargetLinkParamRs(instanceId_); }),
                          "InstParamStr");
    }
    if (instanceType_ == QueryInstanceTypeNavOverride) {
        rows.emplace_back(XslRows("child", [&] { return instances->GetChildQueryLinkParamRs(instanceId_); }),
                          "childqueryparams");
    }
    return rows;
}

// Outside GetCompiledQueryXsl each call reads anew. While keepXslReads_ is set, the first result
// is kept under its name, a null one included, so the build sees the rows the key was made from.
// Two different reads must therefore not share a name.
std::shared_ptr<platform::Recordset>
QueryOutputPage::XslRows(const std::string& name, const std::function<std::shared_ptr<platform::Recordset>()>& read) {
    if (!keepXslReads_)
        return read();
    auto found = xslRows_.find(name);
    if (found == xslRows_.end())
        found = xslRows_.emplace(name, read()).first;
    else if (found->second && found->second->State() == platform::adStateOpen)
        found->second->MoveFirst(); // the key read them to the end
    return found->second;
}

// Kept for the same span as the rows, so that a build after a missed key uses the dictionaries
// that went into that key.
std::shared_ptr<platform::Dictionary> QueryOutputPage::XslEmbedProperties(FormTemplateField& column, long embedId) {
    if (!keepXslReads_)
        return column.GetEmbedPropertyDictById(embedId);
    auto found = xslEmbedProperties_.find(embedId);
    if (found == xslEmbedProperties_.end())
        found = xslEmbedProperties_.emplace(embedId, column.GetEmbedPropertyDictById(embedId)).first;
    return found->second;
}

// Mirrors GetQueryXslAdditions read for read: whatever it builds from enters the key, each text with its length
// first (so that no two different inputs give one key), each list with its count.
std::string QueryOutputPage::GetQueryXslAdditionsKey() {
    std::string key;
    // The text ab enters as 2:ab. Without the length, ab followed by c would read the same as a
    // followed by bc.
    auto text = [&](std::string_view value) {
        key += std::to_string(value.size());
        key += ':';
        key += value;
    };
    // The comma ends the number: 12 and 3 give 12,3, while 1 and 23 give 1,23, instead of the same
    // digits.
    auto number = [&](long value) {
        key += std::to_string(value);
        key += ',';
    };
    // The type goes in first, so the number 1 and the text 1 differ, and empty and null are told
    // apart by type alone.
    auto variant = [&](const platform::Variant& value) {
        number(static_cast<long>(value.Type()));
        if (!value.IsEmpty() && !value.IsNull())
            text(platform::CStr(value));
    };
    auto dictionary = [&](const std::shared_ptr<platform::Dictionary>& entries) {
        // A missing dictionary is marked with a dash, which differs from the count of 0 that an
        // empty one writes.
        if (!entries) {
            key += '-';
            return;
        }
        number(entries->Count());
        for (const auto& entry : *entries) {
            variant(entry.key);
            variant(entry.item);
        }
    };
    // The columns of the rows that GetParamsTemplate, AddEmbedFieldTemplates and AddSubQueryParamsTemplate read; no
    // rows (or a failed read) add nothing, as the builders write nothing for them either.
    auto rows = [&](const std::shared_ptr<platform::Recordset>& rs, std::string_view what,
                    std::initializer_list<const char*> columns, const std::function<void()>& perRow = {}) {
        if (!rs || rs->State() != platform::adStateOpen) {
            return;
        }
        // Rewound before the Eof test, because kept rows may have been read to their end already.
        rs->MoveFirst();
        if (rs->Eof()) {
            return;
        }
        // The label separates lists that could hold equal values, such as Link and Hover rows with
        // the same columns.
        text(what);
        for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
            key += 'r';
            for (const char* column : columns)
                variant(rs->Fields()[column].Value());
            if (perRow)
                perRow();
        }
        key += ';';
        // Leaves the rows at their start for the builder, which reads the same recordset on a
        // miss.
        rs->MoveFirst();
    };
    number(templateId_);
    auto details = GetFieldGroupDetailColl();
    const auto first = details && details->Count() > 0 ? details->Items().front() : nullptr;
    const auto fields = first ? first->Fields() : nullptr;
    key += 'C';
    if (fields) {
        // Columns that get no template still enter their type and settings. NeedsFieldTemplate
        // decides from values already written at that point, so skipping the dictionary below
        // leaves no doubt about which kind of column was meant.
        for (const auto& column : *fields) {
            key += 'c';
            text(column->FormDataType()); // loads the column
            number(column->QueryFieldId());
            number(column->PrimitiveType());
            number(column->OutputType());
            number(column->SrcFieldMultipleSaleViewOption() ? 1 : 0);
            if (!NeedsFieldTemplate(*column))
                continue;
            if (column->OutputType() == QueryFieldOutputTypeImage)
                dictionary(column->FormatDict());
            else
                dictionary(XslEmbedProperties(*column, 0));
        }
    }
    key += ';';
    for (const auto& rs : GetTextEmbedRows()) {
        // The properties of each embed follow directly after its row, under the same condition
        // that lets AddEmbedFieldTemplates write a call for it.
        rows(rs, "embeds", {"minor", "embedid"}, [&] {
            const long minor = Common::ToLong(rs->Fields()["minor"].Value(), 0);
            auto column = GetFirstTableGroupField(minor);
            if (column && NeedsFieldTemplate(*column))
                dictionary(XslEmbedProperties(*column, Common::ToLong(rs->Fields()["embedid"].Value(), 0)));
        });
    }
    auto templates = Utility()->Features()->FormTemplates();
    for (const char* kind : {"Link", "Hover"}) {
        rows(XslRows(kind,
                     [&] {
                         // Compared as a string_view because == on two char pointers would compare
                         // addresses and not the text.
                         return std::string_view(kind) == "Hover" ? templates->GetTemplateHoverParamRs(templateId_)
                                                                  : templates->GetTemplateLinkParamRs(templateId_);
                     }),
             kind, {"formtemplatefieldid", "paramfieldid", "type", "restrictbypage"});
    }
    for (const auto& [rs, prefix] : GetSubQueryParamRows())
        rows(rs, prefix, {"formtemplateinstanceid", "type", "paramfieldid", "restrictbypage"});
    return key;
}

// Takes the additions apart, since their nodes are moved and not copied, so one additions document
// serves for one merge.
void QueryOutputPage::MergeQueryXsl(platform::XmlDocument& base, platform::XmlDocument& additions) {
    auto root = base.documentElement();
    // Both anchors are looked up before anything is moved, so a base that lacks one is reported
    // while it is still unchanged.
    auto processLink = root ? root->selectSingleNode("xsl:template[@name='ProcessLink']") : nullptr;
    auto record = base.selectSingleNode("//xsl:element[@name='Record']");
    if (!processLink || !record)
        throw Error(ErrorNumber::InvalidProcedureCall, "QueryOutputPage.GetQueryXslDom",
                    "The base stylesheet Query.xsl has no ProcessLink template or no Record element.");
    // The loop below goes by index while it moves nodes away, so this list has to keep its items;
    // one that shrank with each move would make the loop skip parts.
    auto parts = additions.documentElement()->childNodes();
    // The additions' nodes move into the base: the Record stand-in's template (its element's children go first
    // into the Record element), the templates before the ProcessLink stand-in, the stand-in, what follows it.
    const auto recordFirst = record->firstChild();
    // Inserting before the child that was first at the start keeps the moved nodes in their own
    // order. They must precede the Record element's content because XSLT 1.0 does not allow an
    // attribute to be added once the element has children.
    for (const auto& attribute : parts.item(0)->firstChild()->childNodes()) {
        if (recordFirst)
            record->insertBefore(attribute, recordFirst);
        else
            record->appendChild(attribute);
    }
    bool afterProcessLink = false;
    for (long i = 1; i < parts.length(); ++i) {
        const auto& part = parts.item(i);
        if (!afterProcessLink && part->getAttribute("name").value_or("") == "ProcessLink" && !part->hasChildNodes()) {
            afterProcessLink = true;
            continue;
        }
        if (afterProcessLink)
            root->appendChild(part);
        else
            root->insertBefore(part, processLink);
    }
}

// Gives the merged document itself, uncompiled, and reads its rows directly because keepXslReads_
// is not set on this path.
platform::XmlDocumentPtr QueryOutputPage::GetQueryXslDom() {
    auto additions = GetQueryXslAdditions();
    auto stylesheet = LoadBaseStylesheet("Query.xsl");
    MergeQueryXsl(*stylesheet, *additions);
    return stylesheet;
}

// Keyed by what the additions are built from, so that a kept stylesheet costs no document of additions; on a miss
// the additions are built from the rows the key was made of.
std::shared_ptr<const platform::CompiledStylesheet> QueryOutputPage::GetCompiledQueryXsl() {
    return GetCompiledQueryXsl({}, nullptr);
}

std::shared_ptr<const platform::CompiledStylesheet>
QueryOutputPage::GetCompiledQueryXsl(std::string_view changeKey,
                                     const std::function<void(platform::XmlDocument&)>& change) {
    // The destructor ends the keeping when an exception leaves the function too; otherwise later
    // calls would go on working with old rows. It has to be declared before the key is made and
    // live past CompileExtended, whose callback builds from the kept rows.
    struct KeptReads {
        QueryOutputPage& page;
        explicit KeptReads(QueryOutputPage& p) : page(p) { page.keepXslReads_ = true; }
        ~KeptReads() {
            page.keepXslReads_ = false;
            page.xslRows_.clear();
            page.xslEmbedProperties_.clear();
        }
    } kept(*this);
    std::string key = GetQueryXslAdditionsKey();
    // changeKey must differ for every change with a different effect, because change itself is not
    // part of the key and two changes under one key would share a compiled stylesheet. The key
    // wide adds a zero character and then change 4 wide. Without a change the changeKey is
    // ignored.
    if (change) {
        key.append(1, '\0').append("change ").append(std::to_string(changeKey.size())).append(" ").append(changeKey);
    }
    return platform::StylesheetCache::Instance().CompileExtended(Utility()->GetVisit()->WQPath() + "/wwwroot/Query.xsl",
                                                                 key, [&](platform::XmlDocument& base) {
                                                                     // The additions are merged first, so change gets the
                                                                     // complete query stylesheet to work on.
                                                                     auto additions = GetQueryXslAdditions();
                                                                     MergeQueryXsl(base, *additions);
                                                                     if (change) {
                                                                         change(base);
                                                                     }
                                                                 });
}

// Adds the parameter template straight to its copy of the base, without the additions document,
// the key or the kept rows. A page without an instance id gets the base as it stands.
platform::XmlDocumentPtr QueryOutputPage::GetOrderItemXslDom(long baseId) {
    auto stylesheet = LoadBaseStylesheet("OrderItemQuery.xsl");
    if (instanceId_ > 0) {
        auto rs = Utility()->Features()->FormTemplateInstances()->GetSubQueryLinkParamRsByBaseIds(
            N(baseId), QueryInstanceTypeSaleViewDesc);
        AddSubQueryParamsTemplate(rs.get(), *stylesheet, "InstParamStr");
    }
    return stylesheet;
}

// Turns wqAjaxTransition(event, 'a=1') into wqAjaxTransition(event, 'a=1', 'H'), where H is the
// hash of a=1, and notes ^a=1 in ajaxParams_. A rewritten call no longer fits the pattern, since a
// comma now follows the closing quote of the parameters, so a second pass would not add another
// hash.
void QueryOutputPage::AddAjaxTransitionHash(const platform::RegExp& pattern, Crypto* crypto,
                                            const platform::XmlNodePtr& element, std::string_view attributeName) {
    const auto value = element->getAttribute(attributeName);
    if (!value || !pattern.Test(*value))
        return;
    // The pattern spans the value from ^ to $, so replacing the match with $2 leaves just the
    // parameters.
    const std::string params = pattern.Replace(*value, "$2");
    ajaxParams_ += "^" + params;
    const std::string hash = Utility()->Features()->FormTemplates()->GetAjaxHash(crypto, params);
    // $3 begins with the closing quote and bracket of the old call, which is why no quote is
    // written after the hash.
    element->setAttribute(attributeName, pattern.Replace(*value, "$1$2', '" + hash + "$3"));
}

void QueryOutputPage::AddAjaxTransitionHashes(platform::XmlDocument& document) {
    // Cleared before the early returns, so a document without such anchors does not keep the
    // parameters of the one before.
    ajaxParams_.clear();
    // The XPath takes an anchor when either attribute begins with wqAjax. Both attributes are then
    // tried on each, and the helper passes over one that is missing or has another form.
    const auto anchors = document.selectNodes(
        "FormTemplate/Records/Record/Field/a[starts-with(@onmouseover, 'wqAjax') or starts-with(@onclick, 'wqAjax')]");
    if (anchors.length() == 0)
        return;
    platform::RegExp pattern;
    // Group 1 runs up to the opening quote, group 2 holds the parameters and can contain no quote,
    // and group 3 is the closing quote, the bracket and whatever script follows.
    pattern.Pattern(R"(^(wqAjaxTransition\(event, ')([^']*)('\).*)$)");
    auto crypto = Utility()->GetVisit()->Installation()->GetCrypto();
    // If the crypto object reports an error, the anchors stay as they were and ajaxParams_ stays
    // empty.
    if (crypto && !crypto->LastError().empty())
        return;
    for (const auto& anchor : anchors) {
        AddAjaxTransitionHash(pattern, crypto.get(), anchor, "onmouseover");
        AddAjaxTransitionHash(pattern, crypto.get(), anchor, "onclick");
    }
    // Each entry was added with a ^ in front, so ^a=1^b=2 becomes a=1^b=2.
    if (!ajaxParams_.empty())
        ajaxParams_.erase(0, 1);
}

} // namespace wq
