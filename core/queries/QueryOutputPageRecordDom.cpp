// The record document of a query page: the one XML form in which a page of records reaches the stylesheet of the
// expanded output, the CSV export and the first-record readers. Record values enter it only as text nodes and
// attribute values; flags are written as 1 and 0; the value of every link parameter is URL-encoded.

#include "core/queries/QueryOutputPage.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/queries/FieldValueFormat.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/NamedCollection.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/request/visit/VisitContext.h"
#include "core/templates/QueryTblGrpFldDetail.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/LightTree.h"
#include "platform/xml/StylesheetCache.h"
#include "platform/xml/XPathLiteral.h"

#include "core/common/Patterns.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace wq {

namespace {

// SkipFormatting compares a column's primitive type with this value: in mode 2 a column of this
// type is still formatted, and one of another type is written raw.
constexpr long kStringPrimitive = 2;

std::string N(long value) {
    return std::to_string(value);
}

// Gives a long because RecordNode deletes its bool overload of SetAttribute; a flag passed
// directly would not compile.
long Flag(bool value) {
    return value ? 1 : 0;
}

// The row's column of the name, or nothing when the record set has none.
platform::Field* Column(platform::Recordset& rs, std::string_view name) {
    return rs.Fields().Find(name);
}

// A null pointer stands for a column the row set lacks and reads as empty text, so the result of
// Column and the pointers stored in RecordColumn can be passed in unchecked.
std::string RowText(const platform::Field* field) {
    return field ? Common::GetFieldStr(*field) : std::string();
}

std::string RowText(platform::Recordset& rs, std::string_view name) {
    return RowText(Column(rs, name));
}

// The value types whose invariant text GetUnformattedRsFieldStr writes as an ISO date.
bool IsDateValueType(platform::DataTypeEnum type) {
    // AddRecordField takes its direct route from date parts to formatted text when the field holds
    // one of these types; a date column whose field has another type goes through its text.
    return type == platform::adDate || type == platform::adDBDate || type == platform::adDBTime ||
           type == platform::adDBTimeStamp;
}

// The entries between commas, as Split gives them (a comma never occurs inside a UTF-8 sequence).
std::vector<std::string_view> SplitCommas(std::string_view list) {
    // The views point into the list, which must outlive them. An empty list gives no entries, but
    // empty entries inside a list are kept: "a,,b" gives "a", "" and "b", and "a," gives "a" and
    // "".
    std::vector<std::string_view> parts;
    if (list.empty())
        return parts;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) {
            parts.push_back(list.substr(start));
            return parts;
        }
        parts.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
}

bool OneOf(std::string_view value, std::initializer_list<std::string_view> list) {
    for (auto item : list)
        if (value == item)
            return true;
    return false;
}

// The columns of the first table group, in column order.
std::vector<std::shared_ptr<FormTemplateField>> FirstGroupColumns(QueryOutputPage& page) {
    auto detail = page.GetFirstFieldGroupDetail();
    // Either the detail or its field list may be missing. The callers then loop over an empty
    // vector and need no check of their own.
    auto fields = detail ? detail->Fields() : nullptr;
    return fields ? fields->Items() : std::vector<std::shared_ptr<FormTemplateField>>{};
}

// A column of a template that shows totals whose total is an expression: no output of its own.
bool IsExpressionTotal(QueryOutputPage& page, FormTemplateField& column) {
    return page.ShowTotals() && column.Total() == "Expression";
}

} // namespace

// An element of fixed attributes that many records hold (a column's Field, a record's ImpParam): the names (the
// document's own constants) and values set on each element made of it, in their order, and the light tree's shape
// of them while the document is a light tree.
struct QueryOutputPage::RecordShape {
    // The element name and the attribute names are kept as views, so they must outlive the shape,
    // as literals do; the values are copied.
    std::string_view name;
    std::vector<std::pair<std::string_view, std::string>> attributes;
    // Stays empty until Prepare. RecordNode dereferences it without a check when it appends to a
    // light tree, so a shape has to be prepared before its first use there. With a DOM it is never
    // read.
    std::optional<platform::LightTree::Shape> light;

    explicit RecordShape(std::string_view elementName) : name(elementName) {}
    void SetAttribute(std::string_view attribute, std::string_view value) {
        attributes.emplace_back(attribute, std::string(value));
    }
    // The light tree's shape, for the records appended to the tree.
    void Prepare(platform::LightTree& tree) {
        // Copies the attributes gathered so far into the tree's shape. An attribute set after this
        // call would reach elements made in a DOM but not those made in the tree, so Prepare comes
        // after the last SetAttribute.
        light = tree.MakeShape(name);
        for (const auto& [attribute, value] : attributes)
            tree.SetAttribute(*light, attribute, value);
    }
};

// A handle to one element in either form of the document: with dom set it works on the DOM node,
// otherwise on the tree and the node number in light. Copying it copies the handle and not the
// element, and its methods are const because they change the document. A handle taken before the
// switch to a DOM still points into the tree, which is why BuildRecordDocument replaces root and
// records at that moment.
struct QueryOutputPage::RecordNode {
    platform::LightTree* tree = nullptr;
    platform::LightTree::Node light = platform::LightTree::kDocument;
    platform::XmlNodePtr dom; // set once the document is a DOM

    RecordNode AppendElement(std::string_view name) const {
        if (dom)
            return RecordNode{nullptr, 0, dom->appendElement(name)};
        return RecordNode{tree, tree->AppendElement(light, name), nullptr};
    }
    // The element with the shape's attributes, as AppendElement and its SetAttribute calls make it.
    RecordNode AppendElement(const RecordShape& shape) const {
        // A DOM has no shapes, so the attributes are set one by one in the order the shape holds
        // them; both forms of the document therefore carry the same attributes in the same order.
        if (dom) {
            RecordNode element{nullptr, 0, dom->appendElement(shape.name)};
            for (const auto& [attribute, value] : shape.attributes)
                element.dom->setAttribute(attribute, value);
            return element;
        }
        return RecordNode{tree, tree->AppendElement(light, *shape.light), nullptr};
    }
    void SetAttribute(std::string_view name, std::string_view value) const {
        if (dom)
            dom->setAttribute(name, value);
        else
            tree->SetAttribute(light, name, value);
    }
    void SetAttribute(std::string_view name, long value) const {
        if (dom)
            dom->setAttribute(name, value);
        else
            tree->SetAttribute(light, name, value);
    }
    void SetAttribute(std::string_view name, bool value) const = delete; // flags are written as 1 and 0
    void AppendText(std::string_view text) const {
        if (dom)
            dom->appendText(text);
        else
            tree->AppendText(light, text);
    }
};

namespace {

// The columns whose value the DOM's helpers write (record links and their categories).
bool NeedsDom(std::string_view type) {
    // The helpers for these types take a DOM document and node, and AddRecordField dereferences
    // field.dom for them. A type that gets such a helper has to be added here, or it would meet a
    // null node in a light tree.
    return type == "formlink" || type == "multiformlink" || type == "productfamily";
}

} // namespace

// The link (hover) attributes of a column for a record, as AddFixedLink writes them.
struct QueryOutputPage::FixedLink {
    bool write = false; // a target, or the Ajax type
    bool ajax = false;  // type 6: the page broadcasts
    // All are held as the text to be written. For a hover, rel and titleFieldId stay empty, as
    // WriteLink has no hover attributes for them.
    std::string type, target, newWindow, rel, titleFieldId;
};

namespace {

// The attributes of a link (hover) on a record's Field or on the shape of a column's Fields.
template <class Link, class Element> void WriteLink(const Link& link, Element& field, bool hover) {
    // Element is either a RecordNode, for a link read from the current row, or a RecordShape, for
    // a link that is the same on all records. Both routes run this one function, so names and
    // order of the attributes agree.
    if (!link.write)
        return;
    if (hover) {
        field.SetAttribute("HoverType", link.type);
        field.SetAttribute("HoverTarget", link.target);
        field.SetAttribute("HoverNewWin", link.newWindow);
        return;
    }
    field.SetAttribute("LinkType", link.type);
    field.SetAttribute("LinkTarget", link.target);
    field.SetAttribute("NewWindow", link.newWindow);
    field.SetAttribute("LinkRel", link.rel);
    field.SetAttribute("LinkTitleFieldId", link.titleFieldId);
}

} // namespace

// The facts of a column that hold for every record of the document.
struct QueryOutputPage::RecordColumn {
    FormTemplateField* field = nullptr;
    bool expressionTotal = false; // no output of its own
    bool skip = false;            // the value is written unformatted
    bool listed = false;          // among the document's unformatted fields
    bool validParam = false;
    bool dateColumn = false;   // a date type: its value is formatted from the date's parts
    bool numberColumn = false; // a date or number type: "unformatted" when listed
    bool plain = false;        // none of the types with a step of their own: only the common path
    bool hoverInShape = false; // the fixed hover attributes are the shape's (they follow a fixed link's)
    long id = 0;
    long srcComponentId = 0;
    std::string type;
    std::string paramName;
    // the Field of every record: Show, FormTemplateFieldId, Type and the attributes of a fixed link (and hover)
    RecordShape shape{"Field"};
    // the row's "field_<id>", its "_src" and "_params", found once
    platform::Field* value = nullptr;
    // These point to fields of the open record set, not to values: the record loop reads them
    // again after each MoveNext and finds the current row. They must not be used once the record
    // set is closed.
    platform::Field* src = nullptr;
    platform::Field* params = nullptr;
    std::optional<FixedLink> link, hover;   // nothing: read from each row
    std::optional<FieldValueFormat> format; // made for the first value formatted
    const FieldValueFormat& ValueFormat() {
        // Built on first use, so a column whose values are all null, empty or unformatted never
        // pays for it, and kept for the records that follow.
        if (!format)
            format.emplace(*field);
        return *format;
    }
    std::string Format(QueryOutputPage& page, std::string_view text) { return ValueFormat().Format(page, text, false); }
};

// ---------------------------------------------------------------- small steps

std::string QueryOutputPage::FormatFieldValue(FormTemplateField& column, std::string_view value, bool noAffixes) {
    return column.FormatValue(*this, value, noAffixes);
}

// Gives empty text when the first table group has no column of that id.
std::string QueryOutputPage::FormatFieldValueById(long queryFieldId, std::string_view unformattedValue) {
    auto column = GetFirstTableGroupField(queryFieldId);
    return column ? FormatFieldValue(*column, unformattedValue, false) : std::string();
}

// Mode 1 leaves the values of all columns raw, mode 2 those of columns that are not strings, and
// another mode, such as the 0 used for the expanded document, formats everything.
bool QueryOutputPage::SkipFormatting(FormTemplateField& column, long formatMode) {
    switch (formatMode) {
    case 1:
        return true;
    case 2:
        return column.PrimitiveType() != kStringPrimitive;
    default:
        return false;
    }
}

// Gives one entry for each column of the first table group, true when its id is in the list. For
// columns 12 and 15 and the list "15,99" the result is 12 false and 15 true; 99 matches no column
// and is dropped, and a repeated id counts once.
std::map<long, bool> QueryOutputPage::GetUnformattedFieldDict(std::string_view unformattedFieldIds) {
    // The entries between commas, each read as ToLong reads it (a comma never occurs inside a UTF-8 sequence).
    std::set<long> listed;
    if (!unformattedFieldIds.empty()) {
        for (std::size_t start = 0;;) {
            const std::size_t comma = unformattedFieldIds.find(',', start);
            // Without a further comma the count is npos, and substr then takes the rest of the
            // list as the last entry.
            const auto entry =
                unformattedFieldIds.substr(start, comma == std::string_view::npos ? comma : comma - start);
            listed.insert(Common::ToLong(platform::Variant(entry), 0));
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
    }
    std::map<long, bool> dict;
    for (const auto& column : FirstGroupColumns(*this))
        dict[column->QueryFieldId()] = listed.count(column->QueryFieldId()) > 0;
    return dict;
}

// The common way for field, title, total and category text to enter the document. It tries the
// tree's own checked append first; the steps below run for a DOM, or when the tree has refused the
// text, and rely on a refusal having appended nothing.
void QueryOutputPage::AppendFieldText(const RecordNode& element, std::string_view text) {
    // Most text holds no control character: it is appended as it is, without a cleaned copy (into a light tree
    // with one look at its bytes: text its cleaning keeps as it is holds none that StripControlChars removes).
    if (!element.dom && element.tree->AppendCleanText(element.light, text))
        return;
    // The visit's utilities are fetched for text that really has control characters, so ordinary
    // text costs one scan and no copy.
    if (!Utilities::HasControlChars(text))
        element.AppendText(text);
    else
        element.AppendText(Utility()->GetVisit()->Utilities()->StripControlChars(text));
}

std::string QueryOutputPage::EscapeFileUrlPercent(std::string_view url) {
    // A cheap test that spares most addresses the regular expression.
    if (url.find("/records/") == std::string_view::npos) // the pattern cannot match
        return std::string(url);
    platform::RegExp pattern;
    // The first group is the record's folder, the second the file name up to the last dot, the
    // third the extension. "../5/records/7/50% off.pdf" becomes "../5/records/7/50%25 off.pdf". A
    // name without a dot does not match and is returned unchanged. Existing escapes are not
    // recognised, so "%25" would become "%2525": an address should pass through here once.
    pattern.Pattern(R"((\.\./\d+/records/\d+/)(.*)(\..*)$)");
    auto matches = pattern.Execute(url);
    if (matches.Count() == 0)
        return std::string(url);
    const auto& match = matches.Item(0);
    std::string name = match.SubMatchText(1);
    std::string escaped;
    for (char c : name)
        escaped += c == '%' ? std::string("%25") : std::string(1, c);
    // Text before the match is put back in front, so an address that has something ahead of the
    // "../" keeps it.
    return platform::Left(url, match.FirstIndex()) + match.SubMatchText(0) + escaped + match.SubMatchText(2);
}

std::string QueryOutputPage::QualifyUrl(std::string_view text) {
    std::string result(text);
    // Replaces the first "../" wherever it stands in the text, so "../5/a.pdf" becomes the domain
    // name followed by "/5/a.pdf". Text without one is returned unchanged.
    const auto at = result.find("../");
    if (at != std::string::npos)
        result.replace(at, 3, Utility()->GetVisit()->DomainName() + "/");
    return result;
}

// Turns a bare file name into the relative address of its file. Values that already start with
// "../", that contain a slash, a backslash or "..", or that belong to a column of another type
// than file or image come back as they are, so calling it on its own result changes nothing.
std::string QueryOutputPage::GetFileValueUrl(FormTemplateField& column, platform::Recordset& rs,
                                             std::string_view value) {
    const std::string stored(value);
    if (stored.starts_with("../") || !(column.FormDataType() == "file" || column.FormDataType() == "image"))
        return stored;
    // A bare file name lives in the folder of the record that holds it.
    if (stored.find('/') != std::string::npos || stored.find('\\') != std::string::npos ||
        stored.find("..") != std::string::npos)
        return stored;
    // The owning record is read from the current row, in the column named after the column's
    // table. With table 3 the name is "t3replyid"; with record 7 and feature 5, "plan.pdf" becomes
    // "../5/records/7/plan.pdf". Without a positive id no folder can be named and the stored text
    // is kept.
    const long recordId = Common::ToLong(platform::Variant(RowText(rs, "t" + N(column.queryTableId()) + "replyid")), 0);
    if (recordId <= 0)
        return stored;
    return "../" + N(column.SrcFieldFeatureid()) + "/records/" + N(recordId) + "/" + stored;
}

// Builds the target of a link whose address is a field value of the same row. An unknown column, a
// column missing from the row or an empty value gives an empty target, and GetLink then writes no
// link for that record.
std::string QueryOutputPage::GetDirectUrlTarget(long queryFieldId, platform::Recordset& rs,
                                                std::string_view linkTarget) {
    auto column = GetFirstTableGroupField(queryFieldId);
    auto* field = column ? Column(rs, "field_" + N(queryFieldId)) : nullptr;
    if (!field)
        return {};
    std::string value = Utility()->GetVisit()->Utilities()->GetUnformattedRsFieldStr(*field);
    if (value.empty())
        return {};
    if (OneOf(column->FormDataType(), {"dhtml", "file", "image"}))
        value = GetFileValueUrl(*column, rs, value);
    if (column->IsDirectURL())
        value = column->DirectURLPrefix() + value;
    // The test comes after the direct URL prefix has been added, so it is the start of the prefix
    // that decides when there is one.
    if (!value.starts_with("../"))
        value = "../" + value;
    // A target of one character is not appended. A longer one is joined with a slash unless the
    // value ends in one or the target starts with its own separator: "../shop" and "list" give
    // "../shop/list", while "../shop" and "?a=1" give "../shop?a=1".
    if (linkTarget.size() > 1) {
        const char first = linkTarget.front();
        if (!value.ends_with("/") && first != '/' && first != '?' && first != '&' && first != '#')
            value += "/";
        value += linkTarget;
    }
    return fullyQualifyUrls_ ? QualifyUrl(value) : value;
}

// Collects what a link or hover writes without touching the document, so one result can serve a
// single Field or a whole column's shape. Type 1 takes its address from the row; with a null
// record set its target stays empty and nothing is written.
QueryOutputPage::FixedLink QueryOutputPage::GetLink(FormTemplateField& column, bool hover, platform::Recordset* rs) {
    const long type = hover ? column.HoverType() : column.LinkType();
    std::string target;
    if (type != 1) {
        target = hover ? column.HoverTarget() : column.LinkTarget();
    } else if (const long queryFieldId = hover ? column.HoverQueryFieldId() : column.LinkQueryFieldId();
               rs && queryFieldId > 0) {
        target = GetDirectUrlTarget(queryFieldId, *rs, hover ? column.HoverTarget() : column.LinkTarget());
    }
    FixedLink link;
    link.ajax = type == 6;
    // Type 6 is written even with an empty target; another type needs one.
    link.write = !target.empty() || type == 6;
    if (!link.write)
        return link;
    link.type = N(type);
    link.target = EscapeFileUrlPercent(target);
    link.newWindow = N(Flag(hover ? column.HoverNewWin() : column.NewWindow()));
    if (!hover) {
        link.rel = column.LinkRel();
        link.titleFieldId = N(column.LinkTitleQueryFieldId());
    }
    return link;
}

void QueryOutputPage::AddLinkAttributes(FormTemplateField& column, const RecordNode& field, platform::Recordset* rs) {
    AddFixedLink(GetLink(column, false, rs), field, false);
}

void QueryOutputPage::AddHoverAttributes(FormTemplateField& column, const RecordNode& field, platform::Recordset* rs) {
    AddFixedLink(GetLink(column, true, rs), field, true);
}

// An empty result means that the link has to be read from each row. That differs from a returned
// link whose write flag is false, which says that the column has no link on any record.
std::optional<QueryOutputPage::FixedLink> QueryOutputPage::GetFixedLink(FormTemplateField& column, bool hover) {
    // A column whose type is not 1 reads nothing of the row: its link is the same on every record.
    if ((hover ? column.HoverType() : column.LinkType()) == 1)
        return std::nullopt;
    // The null record set is enough here, because GetLink looks at the row for type 1 alone and
    // that type has already returned.
    return GetLink(column, hover, nullptr);
}

// Raises the broadcaster flag as it writes. Attributes that come with a column's shape bypass this
// method, so AddRecordField raises the flag for them itself; GetExpandedDom3 reads it once the
// document is built.
void QueryOutputPage::AddFixedLink(const FixedLink& link, const RecordNode& field, bool hover) {
    if (link.ajax)
        isAjaxBroadcaster_ = true;
    WriteLink(link, field, hover);
}

void QueryOutputPage::AddPseudoField(const RecordNode& record, long id, std::string_view text) {
    const RecordNode field = record.AppendElement("Field");
    field.SetAttribute("FormTemplateFieldId", id);
    // The suffix matters: a plain int would convert equally well to long and to the deleted bool
    // overload, and the call would be ambiguous.
    field.SetAttribute("Show", 1L);
    if (!text.empty())
        AppendFieldText(field, text);
}

// Adds the record's link values as fields with negative ids: -1 for the link value and, for a
// multiple link with a source field, -3 for the price and -4 for the default. The Field is written
// even when its column is missing or empty, so readers find the element and no text.
void QueryOutputPage::AddRecordLinkFields(const RecordNode& record, platform::Recordset& rs) {
    if (recordLinkValueFieldId_ <= 0)
        return;
    AddPseudoField(record, -1, RowText(rs, "recordlinkvalue"));
    if (linkIsMulti_ && linkSrcFormFieldId_ > 0) {
        auto utilities = Utility()->GetVisit()->Utilities();
        auto* price = Column(rs, "productlinkprice");
        auto* preset = Column(rs, "productlinkdefault");
        AddPseudoField(record, -3, price ? utilities->GetUnformattedRsFieldStr(*price) : std::string());
        AddPseudoField(record, -4, preset ? utilities->GetUnformattedRsFieldStr(*preset) : std::string());
    }
}

// Writes the category path of the current row. Normal pages pass the count read from the row;
// category pages pass 0, and MergePageCategories adds the real counts afterwards.
void QueryOutputPage::AddRecordCategories(const RecordNode& record, platform::Recordset& rs, long count) {
    const RecordNode categories = record.AppendElement("Categories");
    const std::string prefix = "cat_" + N(categoryFieldId_) + "_";
    long levels = 0;
    // The number of levels is found by probing column names until one is missing: with field 9,
    // cat_9_0id and cat_9_1id present and cat_9_2id absent give two levels. A gap in the numbering
    // would end the count there.
    while (Column(rs, prefix + N(levels) + "id"))
        ++levels;
    // Runs from the highest level down, so level 0 is the last Category of the record.
    // MergePageCategories depends on this order when it takes the last one as the record's own
    // category.
    for (long level = levels - 1; level >= 0; --level) {
        const RecordNode category = categories.AppendElement("Category");
        category.SetAttribute("Id", RowText(rs, prefix + N(level) + "id"));
        // FormId and Total belong to level 0 alone, so the XPath that MergePageCategories builds
        // with @FormId cannot hit a higher level.
        if (level == 0) {
            category.SetAttribute("FormId", RowText(rs, prefix + "0formid"));
            category.SetAttribute("Total", count);
        }
        const std::string text = RowText(rs, prefix + N(level) + "text");
        if (!text.empty())
            AppendFieldText(category, text);
    }
}

// ---------------------------------------------------------------- titles and totals

void QueryOutputPage::AddTitles(const RecordNode& root) {
    const RecordNode titles = root.AppendElement("Titles");
    for (const auto& column : FirstGroupColumns(*this)) {
        const RecordNode title = titles.AppendElement("Title");
        // Written before the test for an expression total: such a column still has a Title with
        // its id, but without Show and text. The same holds for its Total, while in a record it
        // has no Field at all.
        title.SetAttribute("FormTemplateFieldId", column->QueryFieldId());
        if (IsExpressionTotal(*this, *column))
            continue;
        title.SetAttribute("Show", Flag(column->Show()));
        const std::string text = column->Title();
        if (!text.empty())
            AppendFieldText(title, text);
    }
}

// Without a totals row the Totals element stays in the document, empty.
void QueryOutputPage::AddTotals(const RecordNode& root, long formatMode) {
    const RecordNode totals = root.AppendElement("Totals");
    auto rs = GetGrandTotalsRs();
    if (!rs || rs->Eof())
        return;
    auto utilities = Utility()->GetVisit()->Utilities();
    for (const auto& column : FirstGroupColumns(*this)) {
        const RecordNode total = totals.AppendElement("Total");
        total.SetAttribute("FormTemplateFieldId", column->QueryFieldId());
        if (IsExpressionTotal(*this, *column))
            continue;
        total.SetAttribute("Show", Flag(column->Show()));
        const std::string function = column->GrandTotal();
        // A column without a recognised total function, or whose aggregate is missing or null,
        // keeps a Total with its id and Show but no text.
        auto* aggregate = IsTotalFunction(function) ? Column(*rs, "field_" + N(column->QueryFieldId())) : nullptr;
        if (!aggregate || aggregate->Value().IsNull())
            continue;
        std::string value = utilities->GetUnformattedRsFieldStr(*aggregate);
        // A count is a number of values and not a value of the column's type, so it gets neither
        // the Type attribute nor the column's format: the count of a date column must not be
        // formatted as a date.
        if (function != "Count") {
            total.SetAttribute("Type", column->FormDataType());
            if (!SkipFormatting(*column, formatMode))
                value = FormatFieldValue(*column, value, false);
        }
        AppendFieldText(total, value);
    }
    rs->Close();
}

// ---------------------------------------------------------------- the build

platform::XmlDocumentPtr QueryOutputPage::GetRecordsDom(std::string_view unformattedFieldIds, long formatMode) {
    platform::LightTree tree;
    auto document = BuildRecordDocument(unformattedFieldIds, formatMode, tree);
    // A null result from BuildRecordDocument is not a failure: it says that the document is still
    // in the tree, and it is converted here because callers expect a DOM.
    return document ? document : tree.ToDocument();
}

// Builds the document in the tree and changes to a DOM when category merging or a record link
// column needs one. The caller has to look at the result: a returned document is the complete one,
// and the tree then holds just what was written before the change; null means that the tree is
// complete. A page without records gives a root with an empty Records and neither titles nor
// totals.
platform::XmlDocumentPtr QueryOutputPage::BuildRecordDocument(std::string_view unformattedFieldIds, long formatMode,
                                                              platform::LightTree& tree) {
    // 1.
    platform::XmlDocumentPtr document;
    RecordNode root = RecordNode{&tree, platform::LightTree::kDocument, nullptr}.AppendElement("FormTemplate");
    RecordNode records = root.AppendElement("Records");
    // From here on the document is a DOM, made from what the tree holds so far (the root, Records and Titles).
    auto toDom = [&] {
        // Has to run at most once and before the first record. A second call would build again
        // from the tree and lose what went into the first DOM, which is why the column loop tests
        // document first.
        document = tree.ToDocument();
        root = RecordNode{nullptr, 0, document->documentElement()};
        // Records is the first child because it is appended to the root before Titles.
        records = RecordNode{nullptr, 0, root.dom->firstChild()};
    };
    // 2.
    if (returnNoRecords_ || TotalRecords() < 1)
        return document;
    // 3.
    if (showTitles_)
        AddTitles(root);
    // 4.
    auto rs = GetRecordsRs();
    if (addCriteriaToLinks_)
        root.SetAttribute("QxXString", qbeString_);
    std::string categoryList;
    const bool categoryMode = returnEmptyCats_;
    if (categoryMode)
        toDom(); // the page's categories are merged by XPath
    // 5. and 6.
    if (rs && rs->State() == platform::adStateOpen && !rs->Eof()) {
        const auto unformatted = GetUnformattedFieldDict(unformattedFieldIds);
        // Holds the shared pointers that keep the columns alive while RecordColumn keeps plain
        // ones, so it has to live as long as the columns vector.
        const auto groupColumns = FirstGroupColumns(*this);
        std::vector<RecordColumn> columns;
        columns.reserve(groupColumns.size());
        for (const auto& field : groupColumns) {
            RecordColumn& column = columns.emplace_back();
            column.field = field.get();
            column.expressionTotal = IsExpressionTotal(*this, *field);
            // The remaining facts keep their defaults; AddRecordField returns for such a column
            // before it reads them, and its shape is never prepared.
            if (column.expressionTotal)
                continue;
            column.skip = SkipFormatting(*field, formatMode);
            column.id = field->QueryFieldId();
            column.type = field->FormDataType();
            // One such column moves the whole document to a DOM. This happens before shapes are
            // prepared and records appended, so all records end up in the same form.
            if (!document && NeedsDom(column.type))
                toDom();
            const std::string idText = N(column.id);
            column.shape.SetAttribute("Show", N(Flag(field->Show())));
            column.shape.SetAttribute("FormTemplateFieldId", idText);
            column.shape.SetAttribute("Type", column.type);
            const auto listed = unformatted.find(column.id);
            column.listed = listed != unformatted.end() && listed->second;
            column.paramName = field->GetFormSrcFieldSql();
            column.validParam = field->IsValidParam();
            column.srcComponentId = field->SrcFieldComponentId();
            column.dateColumn = OneOf(column.type, {"date", "created", "updated"});
            column.numberColumn = column.dateColumn || OneOf(column.type, {"float", "integer"});
            // This list has to match the type branches of AddRecordField: a type that has a branch
            // there but is missing here would count as plain, and its branch would never run.
            column.plain = !OneOf(column.type,
                                  {"multiformlink", "productfamily", "formlink", "recordid", "edithash", "viewhash",
                                   "ddloption", "radiooption", "username", "userid", "memo", "dhtml", "file", "image"});
            const std::string valueName = "field_" + idText;
            // These two types have no value field looked up; their pointer stays null and their
            // helper gets the record set instead.
            if (column.type != "multiformlink" && column.type != "productfamily")
                column.value = Column(*rs, valueName);
            column.src = Column(*rs, valueName + "_src");
            column.params = Column(*rs, valueName + "_params");
            column.link = GetFixedLink(*field, false);
            column.hover = GetFixedLink(*field, true);
            // A fixed link is the same on every record, and so is a fixed hover after it.
            if (column.link) {
                // Writes to the shape without raising the broadcaster flag, so the flag is set
                // when a record is really written.
                WriteLink(*column.link, column.shape, false);
                if (column.hover) {
                    WriteLink(*column.hover, column.shape, true);
                    // A hover goes into the shape only together with a fixed link. If the link is
                    // read from each row, a hover in the shape would stand before the link
                    // attributes; it is then written per record, after the link.
                    column.hoverInShape = true;
                }
            }
        }
        RecordShape recordShape("Record"), impParamsShape("ImpParams");
        auto utilities = Utility()->GetVisit()->Utilities();
        platform::RegExp recordParams;
        // Used on the "_params" text of a dhtml column: "5_7" becomes "form_5.replyids=7". Text of
        // another form does not match and is written unchanged.
        recordParams.Pattern(R"(^(\d+)_(\d+)$)");
        // the implicit parameters: (column of the row, added to the parameter string, parameter name), checked once
        struct Implicit {
            platform::Field* column; // of the row, found once
            bool add;
            RecordShape shape; // the ImpParam with its Type and TableId
            std::string paramName;
        };
        std::vector<Implicit> implicit;
        // The list holds groups of three entries: a row column, a flag and a parameter name.
        // "t3.userid,1,owner," gives the row column "t3userid", Type 1, TableId 3, the parameter
        // "owner=" and a flag that adds it to the parameter string. On a page with totals no
        // implicit parameters are read.
        if (!showTotals_ && !implicitParamList_.empty()) {
            platform::RegExp name;
            name.Pattern(R"(^t(\d+).(userid|replyid)$)");
            std::string_view list = implicitParamList_;
            if (list.ends_with(","))
                list.remove_suffix(1);
            const auto parts = SplitCommas(list);
            // An incomplete group at the end is ignored. A group whose column name does not match
            // is skipped whole, so the groups after it stay aligned.
            for (std::size_t i = 0; i + 2 < parts.size(); i += 3) {
                auto matches = name.Execute(parts[i]);
                if (matches.Count() == 0)
                    continue;
                const std::string table = matches.Item(0).SubMatchText(0);
                const std::string kind = matches.Item(0).SubMatchText(1);
                RecordShape shape("ImpParam");
                shape.SetAttribute("Type", kind == "userid" ? "1" : "0");
                shape.SetAttribute("TableId", N(Common::ToLong(platform::Variant(table), 0)));
                implicit.push_back({Column(*rs, "t" + table + kind), parts[i + 1] == "1", std::move(shape),
                                    std::string(parts[i + 2]) + "="});
            }
        }
        // The tree's shapes are made when all attributes are known and the form of the document is
        // settled. In a DOM the shapes are used through their attribute lists and need no
        // preparation.
        if (!document) {
            for (RecordColumn& column : columns)
                if (!column.expressionTotal)
                    column.shape.Prepare(tree);
            for (Implicit& param : implicit)
                param.shape.Prepare(tree);
            recordShape.Prepare(tree);
            impParamsShape.Prepare(tree);
        }
        // 7.
        for (; !rs->Eof(); rs->MoveNext()) {
            const RecordNode record = records.AppendElement(recordShape);
            if (categoryMode) {
                AddRecordCategories(record, *rs, 0);
                const std::string prefix = "cat_" + N(categoryFieldId_) + "_0";
                // Collects form and record id of the row's own category as ",5_7,5_9"; the leading
                // comma is cut off when the list is handed to MergePageCategories.
                categoryList += "," + RowText(*rs, prefix + "formid") + "_" + RowText(*rs, prefix + "id");
            } else {
                std::string parameterString;
                for (auto& column : columns)
                    AddRecordField(record, column, *rs, *utilities, recordParams, parameterString);
                // 8b.
                if (!showTotals_) {
                    // Every record of a page without totals has an ImpParams element, even when
                    // there are no implicit parameters to put in it.
                    const RecordNode impParams = record.AppendElement(impParamsShape);
                    for (const Implicit& param : implicit) {
                        const std::string value = param.paramName + RowText(param.column);
                        // The ImpParam element is written for each implicit parameter; the flag
                        // decides only whether the value also joins the record's parameter string.
                        if (param.add) {
                            parameterString += '&';
                            parameterString += value;
                        }
                        impParams.AppendElement(param.shape).SetAttribute("Value", value);
                    }
                }
                // Parts are added with a leading "&", so the first one is removed: "&a=1&owner=7"
                // becomes "a=1&owner=7".
                if (parameterString.starts_with("&"))
                    parameterString.erase(0, 1);
                // Set after the fields and the implicit parameters because they fill the string; a
                // record without parameters gets an empty attribute.
                record.SetAttribute("ParameterString", parameterString);
            }
            AddRecordLinkFields(record, *rs);
        }
    }
    // 9.
    if (rs && rs->State() == platform::adStateOpen)
        rs->Close();
    // The page's own record set is closed before the category counts are queried. Category mode
    // switched to a DOM at the start, so records.dom is set here.
    if (categoryMode && !categoryList.empty())
        MergePageCategories(records.dom, categoryList.substr(1));
    // 10.
    if (showGrandTotals_)
        AddTotals(root, formatMode);
    return document;
}

// Writes one column of the current row and gives up to three results: the Field element, its
// LinkParam attribute and a part of the record's parameter string. The branch for the type sets
// the flags declared below, the common path writes value and text according to them, and the last
// step stores the parameter.
void QueryOutputPage::AddRecordField(const RecordNode& record, RecordColumn& facts, platform::Recordset& rs,
                                     const Utilities& utilities, const platform::RegExp& recordParams,
                                     std::string& parameterString) {
    // 8.1
    if (facts.expressionTotal)
        return;
    FormTemplateField& column = *facts.field;
    // 8.2
    const bool skip = facts.skip;
    // 8.3
    const long id = facts.id;
    const std::string_view type = facts.type;
    const RecordNode field = record.AppendElement(facts.shape);
    // The attributes of a fixed link came with the shape, so only the flag that AddFixedLink would
    // have raised is left to do.
    if (facts.link && facts.link->ajax)
        isAjaxBroadcaster_ = true;
    // The link goes before the hover, which keeps the attribute order the same as in a shape that
    // holds both.
    if (!facts.link)
        AddLinkAttributes(column, field, &rs);
    if (!facts.hover)
        AddHoverAttributes(column, field, &rs);
    else if (facts.hoverInShape && facts.hover->ajax)
        isAjaxBroadcaster_ = true;
    else if (!facts.hoverInShape)
        AddFixedLink(*facts.hover, field, true);
    // 8.4
    platform::Field* value = facts.value;
    std::string linkParam;
    // addToParams lets the link parameter join the record's parameter string, writeValue lets the
    // common path build that parameter from the value, and writeFormatted lets it write the text.
    // With the last two false the common path is left out, as the branch has done its own writing.
    bool addToParams = false, writeValue = true, writeFormatted = true;
    const bool isListed = facts.listed;
    const std::string& paramName = facts.paramName;
    auto srcValue = [&] { return RowText(facts.src); };
    // 8.5
    if (facts.plain) {
        // the common path only
    } else if (type == "multiformlink" || type == "productfamily") {
        // field.dom is set here because NeedsDom names this type and formlink, and
        // BuildRecordDocument changed to a DOM before the first record.
        linkParam = GetMultiLinkFieldParams(*field.dom->ownerDocument(), field.dom, column, rs, isListed);
        addToParams = true;
        writeValue = writeFormatted = false;
    } else if (type == "formlink") {
        // The column the page is categorised by also gives the record its Categories element, with
        // the count taken from the row.
        if (categoryFieldId_ > 0 && id == categoryFieldId_)
            AddRecordCategories(record, rs, Common::ToLong(platform::Variant(RowText(rs, "categorycount")), 0));
        if (value) {
            linkParam = GetRecordLinkFieldParams(*field.dom->ownerDocument(), field.dom, column, rs, *value, isListed);
        }
        addToParams = true;
        writeValue = writeFormatted = false;
    } else if (OneOf(type, {"recordid", "edithash", "viewhash"})) {
        addToParams = true;
    } else if (type == "ddloption" || type == "radiooption") {
        // The parameter carries the source value from the "_src" field, while the text shown still
        // comes from the common path; writeValue is cleared so that the shown text does not
        // replace the parameter.
        if (!paramName.empty())
            linkParam = paramName + "=" + Common::UrlEncode(srcValue());
        writeValue = false;
    } else if (type == "username") {
        addToParams = true;
        writeValue = false;
        // If these conditions fail, linkParam stays empty and the last step writes nothing,
        // although addToParams is set.
        if (!showTotals_ && facts.srcComponentId == 900 && !paramName.empty())
            linkParam = paramName + "=" + Common::UrlEncode(srcValue());
    } else if (type == "userid") {
        if (facts.srcComponentId == 2500)
            addToParams = true;
    } else if (type == "memo" || type == "dhtml") {
        // These types write their text here and leave linkParam empty, so they never add a
        // parameter. The text is read with GetFieldStr and not as the unformatted value the common
        // path uses.
        writeValue = writeFormatted = false;
        std::string text = value ? Common::GetFieldStr(*value) : std::string();
        if (!text.empty()) {
            if (type == "dhtml") {
                text = GetFileValueUrl(column, rs, text);
                if (fullyQualifyUrls_)
                    text = QualifyUrl(text);
                if (!showTotals_) {
                    const std::string params = RowText(facts.params);
                    if (!params.empty())
                        field.SetAttribute("recordparams", recordParams.Replace(params, "form_$1.replyids=$2"));
                }
            }
            // The address is qualified before formatting, so the format receives the final text.
            if (!skip)
                text = facts.Format(*this, text);
            AppendFieldText(field, text);
        }
    } else if (type == "file" || type == "image") {
        writeValue = writeFormatted = false;
        std::string text = value ? Common::GetFieldStr(*value) : std::string();
        if (!text.empty()) {
            text = GetFileValueUrl(column, rs, text);
            if (fullyQualifyUrls_)
                text = QualifyUrl(text);
            // The unformatted attribute gets the complete file address, after folder and domain
            // were added and before the column's format is applied.
            if (isListed)
                field.SetAttribute("unformatted", text);
            if (!skip)
                text = facts.Format(*this, text);
            field.AppendText(text);
        }
    }
    // 8.6 the common path
    if ((writeValue || writeFormatted) && value && !value->Value().IsNull()) {
        // A date value is formatted from its parts, as its ISO text would be read back; its text is only made where
        // it is written.
        std::optional<platform::DateParts> date;
        if (facts.dateColumn && writeFormatted && !skip && IsDateValueType(value->Type())) {
            const platform::DateParts parts = Common::SecondParts(platform::CDate(value->Value()));
            // Only years of four digits take the direct route. For another year date stays empty,
            // and the value is read and formatted as text like that of any other type.
            if (parts.year >= 1000 && parts.year <= 9999)
                date = parts;
        }
        std::string text;
        if (!date)
            text = utilities.GetUnformattedRsFieldStr(*value);
        else if (isListed || (writeValue && !paramName.empty()))
            text = utilities.GetIsoDateTime(*date);
        // Built from the unformatted text, and so before the formatting below replaces it. A value
        // of "a b" is encoded and follows the name and "="; an empty value gives no parameter at
        // all.
        if (!text.empty() && writeValue && !paramName.empty()) {
            linkParam = paramName;
            linkParam += '=';
            linkParam += Common::UrlEncode(text);
        }
        if (writeFormatted) {
            // Dates and numbers carry their unformatted text only when the caller listed the
            // column; a currency column carries it on every value that is not null.
            if (facts.numberColumn) {
                if (isListed)
                    field.SetAttribute("unformatted", text);
            } else if (type == "currency") {
                field.SetAttribute("unformatted", text);
            }
            // date is set only when formatting is wanted, so this branch needs no test of skip.
            // When skip is set, neither branch runs and the unformatted text is written as it is.
            if (date) {
                text = facts.ValueFormat().FormatDate(*this, *date, false);
            } else if (!skip) {
                text = facts.Format(*this, text);
            }
            if (!text.empty())
                AppendFieldText(field, text);
        }
    }
    // 8.7
    if (facts.validParam && !linkParam.empty()) {
        // The Field gets its parameter even when it does not join the record's string. A column
        // that is not a valid parameter contributes to neither.
        field.SetAttribute("LinkParam", linkParam);
        if (addToParams)
            parameterString += "&" + linkParam;
    }
}

// ---------------------------------------------------------------- the categories of a category page

void QueryOutputPage::MergePageCategories(const platform::XmlNodePtr& records, std::string_view categoryList) {
    // the page's categories by form: form id -> record ids
    std::map<long, std::string> byForm;
    // Groups the pairs by form: "5_7,5_9,6_2" gives ",7,9" for form 5 and ",2" for form 6. A pair
    // without an underscore, or with an id that is not positive, is dropped.
    for (const std::string& pair : platform::Split(categoryList, ",")) {
        const auto underscore = pair.find('_');
        if (underscore == std::string::npos)
            continue;
        const long formId = Common::ToLong(platform::Variant(pair.substr(0, underscore)), 0);
        const long recordId = Common::ToLong(platform::Variant(pair.substr(underscore + 1)), 0);
        if (formId > 0 && recordId > 0)
            byForm[formId] += "," + N(recordId);
    }
    // One count per category over every table group; the groups are added up, so UNION ALL keeps equal rows.
    EnsureQueryParts();
    std::string sql;
    std::shared_ptr<FormTemplateField> categoryColumn;
    for (long g = 0; g < TableGroupCount() && !byForm.empty(); ++g) {
        auto detail = TableGroupDetail(g);
        auto column = detail ? GetQueryField(*detail, categoryFieldId_) : nullptr;
        const auto& parts = queryParts_[static_cast<std::size_t>(g)];
        if (!column || parts[0].empty())
            continue;
        // The column comes from the first table group that has both the category field and a
        // query; a later group does not replace it.
        if (g == 0 || !categoryColumn)
            categoryColumn = column;
        const std::string raw = column->GetSrcColumnSql(true);
        std::string terms;
        // Gives terms such as " OR (x_targetformid = 5 AND x IN(7,9))". The four characters of the
        // first " OR " are cut off below, and the loop condition has made sure that there is at
        // least one form.
        for (const auto& [formId, ids] : byForm)
            terms += " OR (" + raw + "_targetformid = " + N(formId) + " AND " + raw + " IN(" +
                     Common::CleanIdList(ids.substr(1), "0") + "))";
        // The terms stand in brackets so that the group's own condition applies to all of them;
        // without the brackets the AND would bind to the first OR term alone.
        sql += std::string(sql.empty() ? "" : " UNION ALL ") + "SELECT " + raw + " AS catid, " + raw +
               "_targetformid AS catformid, COUNT(*) AS categorycount " + parts[1] + " " +
               (parts[2].empty() ? std::string("WHERE ") : parts[2] + " AND ") + "(" + terms.substr(4) + ") GROUP BY " +
               raw + ", " + raw + "_targetformid";
    }
    if (!sql.empty()) {
        auto rs = Utility()->SiteDB()->RunQuery(sql + ";");
        for (; rs && rs->State() == platform::adStateOpen && !rs->Eof(); rs->MoveNext()) {
            // Finds every record of the page that holds this category, so a category shown on
            // several records gets its count on each of them.
            const std::string xpath =
                "Record/Categories/Category[@Id=" + platform::XPathLiteral(RowText(*rs, "catid")) +
                " and @FormId=" + platform::XPathLiteral(RowText(*rs, "catformid")) + "]";
            const long count = Common::ToLong(platform::Variant(RowText(*rs, "categorycount")), 0);
            for (const auto& category : records->selectNodes(xpath)) {
                const std::string stored = category->getAttribute("Total").value_or("");
                // Total starts at 0 from AddRecordCategories and grows with each row for the same
                // category: counts of 3 and 4 from two table groups give 7. Text that is not a
                // number counts as 0.
                const long before =
                    platform::IsNumeric(platform::Variant(stored)) ? Common::ToLong(platform::Variant(stored), 0) : 0;
                category->setAttribute("Total", before + count);
            }
        }
        if (rs && rs->State() == platform::adStateOpen)
            rs->Close();
    }
    // Reached without a column when no table group supplied one, for example when no pair had
    // valid ids; the first table group is then asked directly.
    if (!categoryColumn)
        categoryColumn = GetFirstTableGroupField(categoryFieldId_);
    if (!categoryColumn)
        return;
    // Each record gets the category column: a link to its own category, as a record of a normal page has it.
    auto utilities = Utility()->GetVisit()->Utilities();
    for (const auto& record : records->selectNodes("Record")) {
        auto category = record->selectSingleNode("Categories/Category[last()]");
        if (!category)
            continue;
        const long formId = Common::ToLong(platform::Variant(category->getAttribute("FormId").value_or("")), 0);
        const long recordId = Common::ToLong(platform::Variant(category->getAttribute("Id").value_or("")), 0);
        const RecordNode field{nullptr, 0, record->appendElement("Field")};
        field.SetAttribute("Show", Flag(categoryColumn->Show()));
        field.SetAttribute("FormTemplateFieldId", categoryColumn->QueryFieldId());
        // A bare literal would convert to bool sooner than to a string view and so choose the
        // deleted overload; the explicit string picks the text one.
        field.SetAttribute("Type", std::string("formlink"));
        // There is no current row any more, so a link or hover of type 1 has no address to read
        // and writes nothing here.
        AddLinkAttributes(*categoryColumn, field, nullptr);
        AddHoverAttributes(*categoryColumn, field, nullptr);
        // Form 5 and record 7 give "form_5.replyids=7". Without a valid form the text is empty:
        // LinkParam is left out, and the FormLink is still written with an empty ParameterString.
        const std::string params = formId > 0 ? "form_" + N(formId) + ".replyids=" + N(recordId) : std::string();
        if (categoryColumn->IsValidParam() && !params.empty())
            field.SetAttribute("LinkParam", params);
        const RecordNode link = field.AppendElement("FormLink");
        link.SetAttribute("FormId", formId);
        link.SetAttribute("RecordId", recordId);
        link.SetAttribute("ParameterString", params);
        link.SetAttribute("Price", utilities->GetUsCurrStr(platform::Currency()));
        const RecordNode embed = link.AppendElement("Embed");
        embed.SetAttribute("Id", 0L);
        // Prefix and suffix are joined to the category's text directly, as this text does not pass
        // through the column's format.
        AppendFieldText(embed, categoryColumn->Prefix() + category->text() + categoryColumn->Suffix());
    }
}

// ---------------------------------------------------------------- parameters

std::string QueryOutputPage::RestrictIdListByParam(std::string_view paramName, std::string_view idList) {
    // Keeps the ids of the list that the named parameter also holds. If the page has no
    // parameters, or none of that name with a list of numbers, the list comes back whole; if the
    // parameter is there but shares no id, the result is empty.
    if (parameterString_.empty())
        return std::string(idList);
    // The name is matched as itself; a match leaves the "&" before the next parameter to it.
    platform::RegExp pattern;
    // Because the following "&" is only looked at and not consumed, it can start the next match:
    // in "p=3,5&p=8" both parameters are found, and the list "9,8,5" is reduced to "8,5". A value
    // with anything but digits and commas does not match.
    pattern.Pattern("(?:^|&)" + patterns::EscapeForPattern(paramName) + R"(=,?((\d+,?)+)(?=&|$))");
    pattern.Global(true);
    auto matches = pattern.Execute(parameterString_);
    if (matches.Count() == 0)
        return std::string(idList);
    // Ids are compared as text, so "07" and "7" are different. The result keeps the order and the
    // repeats of the given list.
    std::set<std::string> named;
    for (long i = 0; i < matches.Count(); ++i)
        for (const std::string& id : platform::Split(matches.Item(i).SubMatchText(0), ","))
            if (!id.empty())
                named.insert(id);
    std::string result;
    for (const std::string& id : platform::Split(idList, ","))
        if (named.count(id) > 0)
            result += (result.empty() ? "" : ",") + id;
    return result;
}

// ---------------------------------------------------------------- the expanded document and first records

platform::XmlDocumentPtr QueryOutputPage::GetExpandedDom3(long textId, std::string_view unformattedFieldIds) {
    // 1.
    if (textId > 0)
        TextIds(N(textId));
    // Reads the request for a read-only result and clears it in one step, so it holds for this
    // call alone.
    const bool toRead = std::exchange(expandedToRead_, false);
    // 2. (GetRecordsDom's document; its DOM is only made where the transform's output is not kept)
    platform::LightTree tree;
    auto document = BuildRecordDocument(unformattedFieldIds, 0, tree);
    // Has to come after the build, because writing the link attributes is what raises the
    // broadcaster flag.
    const bool signHandlers = Utility()->IsWebRequest() && isAjaxBroadcaster_;
    // Adding the transition hashes changes the document, so a page that needs them gets a writable
    // one even if the caller asked only to read.
    const bool readOnly = toRead && !signHandlers;
    // 3. to 5.: the record document is both the source and the output of the transform
    auto& stylesheets = platform::StylesheetCache::Instance();
    // A document still in the tree is transformed straight from it, with no DOM made of the
    // records first. One that became a DOM is either transformed in place or, when it is only
    // read, returned at once from the reading variant.
    if (!document)
        document = stylesheets.TransformTree(GetCompiledQueryXsl(), tree, readOnly);
    else if (readOnly)
        return stylesheets.TransformToRead(GetCompiledQueryXsl(), document);
    else
        stylesheets.Transform(GetCompiledQueryXsl(), document);
    if (readOnly)
        return document;
    // 6.
    if (signHandlers)
        AddAjaxTransitionHashes(*document);
    return document;
}

// Passes the wish for a read-only result through a member that GetExpandedDom3 picks up. The
// caller must not change the document it gets.
platform::XmlDocumentPtr QueryOutputPage::GetExpandedDomToRead(long textId, std::string_view unformattedFieldIds) {
    expandedToRead_ = true;
    try {
        auto document = GetExpandedDom3(textId, unformattedFieldIds);
        expandedToRead_ = false; // a page standing in for this one leaves it set
        return document;
    } catch (...) {
        // A failure before the flag was picked up would otherwise leave it set, and the next
        // GetExpandedDom3 on this page would return a read-only document to a caller that did not
        // ask for one.
        expandedToRead_ = false;
        throw;
    }
}

std::string QueryOutputPage::GetFormattedFirstQueryFieldAsString(long queryFieldId) {
    // Clears the text ids and sets the page size to one before building, and does not put the
    // earlier settings back; a caller that goes on using this page has to set them again.
    TextIds("");
    PageSize(1);
    auto document = GetRecordsDom("", 0);
    auto field =
        document->selectSingleNode("FormTemplate/Records/Record/Field[@FormTemplateFieldId='" + N(queryFieldId) + "']");
    // The first matching Field in document order is used; a page without records or without this
    // column gives empty text.
    return field ? field->text() : std::string();
}

// Reads the stored value with a query of its own, without building a document, and leaves it
// unformatted, unlike GetFormattedFirstQueryFieldAsString.
std::string QueryOutputPage::GetFirstRecordFieldValue(long queryFieldId) {
    auto column = queryFieldId > 0 ? GetFirstTableGroupField(queryFieldId) : nullptr;
    if (!column)
        return {};
    const std::string type = column->FormDataType();
    // These types have no value field of their own in the row, as in BuildRecordDocument, so no
    // query is run for them.
    if (type == "multiformlink" || type == "productfamily")
        return {};
    const std::string sql = BuildQuerySql(false, false);
    if (sql.empty())
        return {};
    // LIMIT is joined without a space, so the text from BuildQuerySql has to end in a way that
    // lets the keyword follow directly.
    auto rs = Utility()->SiteDB()->RunQuery(sql + "LIMIT 1;");
    if (!rs || rs->State() != platform::adStateOpen)
        return {};
    std::string value;
    if (!rs->Eof()) {
        auto* field = Column(*rs, "field_" + N(queryFieldId));
        if (field && !field->Value().IsNull())
            value = Common::GetFieldStr(*field);
    }
    rs->Close();
    return value;
}

} // namespace wq
