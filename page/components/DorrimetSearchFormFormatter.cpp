/*
 * Fills a mail-archive search form by answering the form's own tags and leaving the others to a
 * feature core formatter. FormatText lets the parent scan the text with this object as the
 * handler, so the tags arrive at ExpandTag, which builds an input, the date pair or the button.
 * The criteria are read from the helper at that moment, not at Configure. ExpandEmbedTags passes
 * on the handler it is given, which lets another formatter use this one as its parent.
 */
#include "page/components/DorrimetSearchFormFormatter.h"

#include "page/PageCommon.h"
#include "page/components/FeatureCoreTextFormatter.h"
#include "page/components/MailArchiveSearchValues.h"
#include "page/text/FormatterFactory.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"

#include <array>

namespace wq::page {

namespace {

constexpr std::string_view kClass = "DorrimetSearchFormFormatter";
constexpr long kFormMajor = 37;
constexpr long kDateMinor = 4;
// Also the highest minor answered here, so it bounds the range check in ExpandTag.
constexpr long kButtonMinor = 9;

// Pairs the criterion's name in the parameter object with the name of the input that shows it.
struct TextField {
    std::string_view member;
    std::string_view field;
};
// By minor; the date inputs (4) and the button (9) are built apart.
constexpr std::array<TextField, 9> kTextFields = {{
    {"SubjectCriteria", "f503"},
    {"FromCriteria", "f504"},
    {"ToCriteria", "f505"},
    {"CcCriteria", "f506"},
    {"", ""},
    {"AllWordsCriteria", "f507"},
    {"ExactPhraseCriteria", "f508"},
    {"AnyWordsCriteria", "f509"},
    {"WithoutWordsCriteria", "f510"},
}};

// Reads one number of a tag. The fallback -1 fails both the major and the minor test, so an
// unreadable tag goes to the parent.
long TagNumber(const platform::Match& match, int subMatch) {
    return Common::ToLong(platform::Variant(match.SubMatchText(subMatch)), -1);
}

// A criterion as the date an input shows: a date, or a text that reads as one; else none (the input left empty).
platform::Variant AsDate(const platform::Variant& value) {
    if (value.Type() == platform::VarType::Date) {
        return value;
    }
    // IsDate is asked before CDate converts, so a text such as "abc" gives an empty variant and
    // not a failed conversion.
    if (value.Type() == platform::VarType::String && !value.AsString().empty() && platform::IsDate(value)) {
        return platform::Variant(platform::CDate(value));
    }
    return {};
}

} // namespace

void DorrimetSearchFormFormatter::Configure(WqClass& page, std::shared_ptr<Feature> feature,
                                            std::shared_ptr<platform::Object> helper) {
    feature_ = std::move(feature);
    helper_ = std::move(helper);
    // Passes the stored feature, as the parameter has been emptied by the move above.
    ConfigureParent(page, page.TextFormatterObject().Formatters().NewFeatureCoreTextFormatter(), feature_);
}

void DorrimetSearchFormFormatter::ShutDown() {
    ShutDownParent();
    helper_.reset();
    feature_.reset();
}

FeatureCoreTextFormatter& DorrimetSearchFormFormatter::Parent() const {
    return ConfiguredParent(kClass);
}

std::string DorrimetSearchFormFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    return Parent().ExpandEmbedTags(textId, text, paramObj, this);
}

std::string DorrimetSearchFormFormatter::ExpandEmbedTags(long textId, std::string_view text, EmbedParam& paramObj,
                                                         ITextFormatter* textFormatter) {
    // Unlike FormatText, keeps the caller's handler; putting this object in its place would hide
    // the caller's own tags.
    return Parent().ExpandEmbedTags(textId, text, paramObj, textFormatter);
}

std::string DorrimetSearchFormFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    FeatureCoreTextFormatter& parent = Parent();
    const long minor = TagNumber(match, 1);
    // Lets only minors 0 to 9 through, so 37.12 goes to the parent.
    if (TagNumber(match, 0) != kFormMajor || minor < 0 || minor > kButtonMinor) {
        return static_cast<IParentTextFormatter&>(parent).ExpandTag(textId, match, paramObj);
    }
    // The date and button cases must come before the table lookup: entry 4 is an empty
    // placeholder, and 9 lies past the last index, 8.
    if (minor == kDateMinor) {
        return DateInputs();
    }
    if (minor == kButtonMinor) {
        return page_->TextFormatterObject().GetButton("", "submit", match.SubMatchText(2), "", "SubmitButton",
                                                      "SubmitButtonOver", "");
    }
    const TextField& field = kTextFields[static_cast<std::size_t>(minor)];
    return TextInput(field.field, field.member);
}

std::string DorrimetSearchFormFormatter::Criterion(std::string_view name) const {
    return MailArchiveValueText(helper_, kClass, name);
}

std::string DorrimetSearchFormFormatter::TextInput(std::string_view field, std::string_view member) const {
    // a criterion is what the visitor typed: encoded, and no tag of it expanded by a later scan of the page
    return "<input name=\"" + std::string(field) + "\" value=\"" +
           Common::EscapeTagMarks(page_->HtmlEncode(Criterion(member))) +
           "\" type=\"text\" maxlength=\"50\" class=\"inputfield\">";
}

std::string DorrimetSearchFormFormatter::DateInputs() const {
    // The cast gives null for a missing helper as well as for one of another type, so both end in
    // the same error.
    auto* values = dynamic_cast<MailArchiveSearchValues*>(helper_.get());
    if (!values) {
        RaiseMissingMember(kClass, "DateFromCriteria");
    }
    const platform::Variant from = AsDate(values->Value("DateFromCriteria"));
    const platform::Variant until = AsDate(values->Value("DateUntilCriteria"));
    // Taken once, so both inputs get the same day even around midnight.
    const platform::Variant today(platform::Today());
    return Common::GetDateTimeInputHtml(*page_, "datefrom", false, from, today, "datefield", false) + " - " +
           Common::GetDateTimeInputHtml(*page_, "dateuntil", false, until, today, "datefield", false);
}

} // namespace wq::page
