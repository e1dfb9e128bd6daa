/*
 * Turns the records behind one view into vCard text. GetVCardText finds the view, runs its query,
 * ties each role to a query field id once, and then calls the static FormatCard per record with a
 * callback that looks values up by role. FormatCard knows nothing of queries or pages: it fixes
 * the order of the properties and leaves escaping, parameters and folding to CardWriter.
 * SendVCardFile hands the finished text to the page as a download. Configure has to come first,
 * since both of these calls throw while no page is set.
 */
#include "page/text/VCardViewFileBuilder.h"

#include "core/common/Utilities.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateView.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/formTemplate.h"
#include "page/PageCommon.h"
#include "page/text/FeedViewRoles.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/xml/XmlDocument.h"

#include <map>

namespace wq::page {

namespace {

constexpr std::string_view kClass = "VCardViewFileBuilder";
constexpr std::string_view kCrLf = "\r\n";
// Counted in bytes without the closing CR LF; the blank that opens a continuation line counts as
// one of the 75.
constexpr std::size_t kFoldOctets = 75;

// The roles a card reads, in the order they are resolved from the first record.
constexpr long kRoles[] = {
    FormTemplateViewNamePrefixField,
    FormTemplateViewFirstNameField,
    FormTemplateViewOtherNamesField,
    FormTemplateViewLastNameField,
    FormTemplateViewNameSuffixField,
    FormTemplateViewFullNameField,
    FormTemplateViewOrganizationField,
    FormTemplateViewOrganizationDivisionField,
    FormTemplateViewOrganizationSubDivisionField,
    FormTemplateViewOccupationField,
    FormTemplateViewWorkPhoneField,
    FormTemplateViewWorkPOAddressField,
    FormTemplateViewWorkExtAddressField,
    FormTemplateViewWorkStreetField,
    FormTemplateViewWorkLocalityField,
    FormTemplateViewWorkRegionField,
    FormTemplateViewWorkPostCodeField,
    FormTemplateViewWorkCountryField,
    FormTemplateViewWorkFaxField,
    FormTemplateViewWorkCellPhoneField,
    FormTemplateViewHomePhoneField,
    FormTemplateViewHomePOAddressField,
    FormTemplateViewHomeExtAddressField,
    FormTemplateViewHomeStreetField,
    FormTemplateViewHomeLocalityField,
    FormTemplateViewHomeRegionField,
    FormTemplateViewHomePostCodeField,
    FormTemplateViewHomeCountryField,
    FormTemplateViewHomeFaxField,
    FormTemplateViewHomeCellPhoneField,
    FormTemplateViewEmailField,
    FormTemplateViewPhotoField,
    FormTemplateViewBirthdayField,
    FormTemplateViewLastUpdatedField,
};

// These values are parsed as dates or written as an address, so the display text would not do.
// GetVCardText names the same three roles in the id list it gives GetExpandedDom3; keep the two in
// step.
bool IsUnformattedRole(long role) {
    return role == FormTemplateViewPhotoField || role == FormTemplateViewBirthdayField ||
           role == FormTemplateViewLastUpdatedField;
}

// How one card is written: the version's escapes, parameters and folding.
class CardWriter {
public:
    // Setting 1 gives 3.0, 0 gives 2.1 with quoted-printable labels, and other values give 2.1
    // with unencoded labels, so the two flags are never both set.
    explicit CardWriter(long versionSetting) : v3_(versionSetting == 1), labelQuotedPrintable_(versionSetting == 0) {}

    bool V3() const { return v3_; }

    // Works on single bytes; UTF-8 sequences pass through whole because none of their bytes equals
    // a tested ASCII character. "a;b,c" becomes "a\;b\,c" in 3.0 and "a\;b,c" in 2.1.
    std::string Escape(std::string_view value) const {
        std::string out;
        for (std::size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            if (c == '\r' || c == '\n') {
                // CR LF is consumed as a pair so that it yields one break, not two.
                if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
                    ++i;
                }
                out += v3_ ? "\\n" : " ";
            } else if (c == ';') {
                out += "\\;";
            } else if (v3_ && c == '\\') {
                out += "\\\\";
            } else if (v3_ && c == ',') {
                out += "\\,";
            } else {
                out += c;
            }
        }
        return out;
    }

    // The escaped components joined by ";", without the trailing empty ones.
    std::string Components(const std::vector<std::string>& values) const {
        // Only the tail is cut, because a component's meaning lies in its position: {"", "Ann",
        // "", "", ""} gives ";Ann". If all are empty the result is empty, which lets Property
        // leave the line out.
        std::size_t count = values.size();
        while (count > 0 && values[count - 1].empty()) {
            --count;
        }
        std::string out;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) {
                out += ';';
            }
            out += Escape(values[i]);
        }
        return out;
    }

    // {"WORK", "VOICE"} gives ";TYPE=WORK,VOICE" in 3.0 and ";WORK;VOICE" in 2.1. The prefix is
    // written even for an empty list, so callers pass at least one type.
    std::string TypeParams(const std::vector<std::string_view>& types) const {
        std::string out = v3_ ? ";TYPE=" : ";";
        for (std::size_t i = 0; i < types.size(); ++i) {
            if (i > 0) {
                out += v3_ ? "," : ";";
            }
            out += types[i];
        }
        return out;
    }

    // A whole content line with its CR LF: folded at 75 octets in 3.0.
    std::string Line(std::string_view text) const {
        // A text of exactly 75 octets still fits on one line; 2.1 lines are never folded, whatever
        // their length.
        if (!v3_ || text.size() <= kFoldOctets) {
            return std::string(text) + std::string(kCrLf);
        }
        std::string out;
        std::size_t lineOctets = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            // The lead byte tells how long the UTF-8 sequence is: 0xC3 starts one of two bytes. A
            // stray continuation byte counts as one.
            const auto b = static_cast<unsigned char>(text[i]);
            std::size_t length = 1;
            if (b >= 0xF0) {
                length = 4;
            } else if (b >= 0xE0) {
                length = 3;
            } else if (b >= 0xC0) {
                length = 2;
            }
            // A sequence cut off at the end of the text is taken as the bytes that are left, so
            // the counters match what is appended.
            length = std::min(length, text.size() - i);
            // Eighty ASCII bytes give a line of 75, then a blank and the other 5. With 74 octets
            // written, a two-byte character moves whole to the next line.
            if (lineOctets + length > kFoldOctets) {
                out += kCrLf;
                out += ' ';
                // Starts at 1 for the blank just written, leaving room for 74 octets of text.
                lineOctets = 1;
            }
            out.append(text.substr(i, length));
            lineOctets += length;
            i += length;
        }
        return out + std::string(kCrLf);
    }

    // An empty value drops the whole property. Lines that must appear even when empty, such as N
    // and FN, go straight to Line instead.
    std::string Property(std::string_view name, std::string_view value) const {
        return value.empty() ? std::string() : Line(std::string(name) + ":" + std::string(value));
    }

    // The label of one side's seven address lines (post-office box to country).
    std::string Label(std::vector<std::string> lines) const {
        // A two-byte region followed by a numeric postal code shares one line: "CA" and "94105"
        // become "CA 94105", while "K1A 0B1" keeps its own line. The list must hold at least six
        // entries, as the indexes are not checked; it is a copy, so the caller's address stays
        // unchanged.
        if (lines[4].size() == 2 && !lines[5].empty() && platform::IsNumeric(platform::Variant(lines[5]))) {
            lines[4] = platform::Trim(lines[4] + " " + lines[5]);
            lines[5].clear();
        }
        std::string out;
        for (const std::string& line : lines) {
            if (line.empty()) {
                continue;
            }
            // Tests the output, not the index, so skipped empty lines leave no separator behind.
            // The 2.1 separator is added outside QuotedPrintable, which would turn its "=" into
            // "=3D".
            if (!out.empty()) {
                out += v3_ ? "\\n" : "=0D=0A";
            }
            // Escaping comes first, so a line break within a value is already a blank when the
            // bytes are encoded.
            out += labelQuotedPrintable_ ? QuotedPrintable(Escape(line)) : Escape(line);
        }
        return out;
    }

    // Follows the types, as in "LABEL;WORK;ENCODING=QUOTED-PRINTABLE".
    std::string LabelSuffix() const { return labelQuotedPrintable_ ? ";ENCODING=QUOTED-PRINTABLE" : ""; }

private:
    static std::string QuotedPrintable(std::string_view text) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string out;
        for (const char c : text) {
            // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative
            // and index outside kHex. The UTF-8 bytes C3 A9 come out as "=C3=A9".
            const auto b = static_cast<unsigned char>(c);
            if (b == '=' || b < 0x20 || b > 0x7E) {
                out += '=';
                out += kHex[b >> 4];
                out += kHex[b & 0x0F];
            } else {
                out += c;
            }
        }
        return out;
    }

    bool v3_;
    bool labelQuotedPrintable_;
};

// Gives no line for an empty value or one that is no date. The result needs no escaping, because
// it is formatted from the parsed date and not copied from the input.
std::string DateProperty(const CardWriter& writer, std::string_view name, const std::string& value, bool withTime) {
    const platform::Variant v(value);
    if (value.empty() || !platform::IsDate(v)) {
        return {};
    }
    const platform::Date date = platform::CDate(v);
    const platform::DateParts parts = date.Parts();
    // Only midnight on 1 January 1000 counts as unset; one second later would be written.
    if (parts.year == 1000 && parts.month == 1 && parts.day == 1 && parts.hour == 0 && parts.minute == 0 &&
        parts.second == 0) {
        return {}; // the unset date
    }
    return writer.Line(std::string(name) + ":" + Utilities().GetIso8601DateTime(date, withTime, -1));
}

// The address bypasses Escape, so its ";" and "," stay as they are; dropping CR and LF keeps it
// within one property. A ".jpg" address gives "PHOTO;VALUE=URL;TYPE=JPEG" in 3.0 and
// "PHOTO;URL;JPEG" in 2.1.
std::string Photo(const CardWriter& writer, const std::string& value) {
    std::string url;
    for (const char c : value) {
        if (c != '\r' && c != '\n') {
            url += c;
        }
    }
    if (url.empty()) {
        return {};
    }
    std::string name = std::string("PHOTO;") + (writer.V3() ? "VALUE=" : "") + "URL";
    // The text after the last dot becomes the type: "png" gives "PNG", and "jpg" is mapped to
    // "JPEG". Without a dot no type is written.
    const std::size_t dot = url.rfind('.');
    if (dot != std::string::npos) {
        const std::string extension = url.substr(dot + 1);
        const std::string type = extension == "jpg" ? std::string("JPEG") : platform::UCase(extension);
        name += std::string(";") + (writer.V3() ? "TYPE=" : "") + type;
    }
    return writer.Line(name + ":" + url);
}

// Writes equal numbers once with joined types. The pending flags mark faxes that no voice line has
// covered yet. With work phone 1, home phone 3 and both faxes 2, the lines are WORK VOICE 1, HOME
// VOICE 3 and WORK HOME FAX 2. Empty numbers take part in the comparisons, but Property writes
// nothing for them.
std::string Telephones(const CardWriter& w, const std::string& workPhone, const std::string& workFax,
                       const std::string& homePhone, const std::string& homeFax) {
    const auto tel = [&](std::vector<std::string_view> types, const std::string& number) {
        return w.Property("TEL" + w.TypeParams(types), w.Escape(number));
    };
    std::string out;
    bool workFaxPending = false;
    bool homeFaxPending = false;
    if (workPhone != homePhone) {
        if (workPhone != workFax) {
            out += tel({"WORK", "VOICE"}, workPhone);
            workFaxPending = true;
        } else {
            out += tel({"WORK", "VOICE", "FAX"}, workPhone);
        }
        if (homePhone != homeFax) {
            out += tel({"HOME", "VOICE"}, homePhone);
            homeFaxPending = true;
        } else {
            out += tel({"HOME", "VOICE", "FAX"}, homePhone);
        }
    } else if (workPhone != workFax || homeFax != workFax) {
        out += tel({"WORK", "HOME", "VOICE"}, workPhone);
        workFaxPending = homeFaxPending = true;
    } else {
        // All four numbers are equal; if they are all empty, nothing is written.
        out += tel({"WORK", "HOME", "VOICE", "FAX"}, workPhone);
    }
    if (homeFaxPending) {
        // Faxes merge only if both are pending. If the work fax already shares the work phone's
        // line, an equal home fax still gets its own HOME FAX line.
        if (workFaxPending && workFax == homeFax) {
            out += tel({"WORK", "HOME", "FAX"}, homeFax);
            workFaxPending = homeFaxPending = false;
        }
        if (homeFaxPending) {
            out += tel({"HOME", "FAX"}, homeFax);
        }
    }
    if (workFaxPending) {
        out += tel({"WORK", "FAX"}, workFax);
    }
    return out;
}

} // namespace

VCardViewFileBuilder::~VCardViewFileBuilder() {
    // Named with its class because virtual dispatch does not reach a derived override during
    // destruction. It clears the pointer and leaves the page alive.
    VCardViewFileBuilder::ShutDown();
}

// Keeps only the page's address, so the page must outlive the calls up to ShutDown. An instance id
// below 1 makes GetVCardText query without an instance.
void VCardViewFileBuilder::Configure(WqClass& page, long viewFeatureId, long instanceId) {
    page_ = &page;
    viewFeatureId_ = viewFeatureId;
    instanceId_ = instanceId;
}

// Needs no configured object: the callback supplies each value by role and returns an empty text
// for what is absent.
std::string VCardViewFileBuilder::FormatCard(long versionSetting, const CardValue& value) {
    const CardWriter w(versionSetting);
    // Empty values are kept in the list, since Components and Label depend on fixed positions.
    const auto values = [&](std::initializer_list<long> roles) {
        std::vector<std::string> out;
        for (const long role : roles) {
            out.push_back(value(role));
        }
        return out;
    };
    std::string card = w.Line("BEGIN:VCARD");
    card += w.Line(std::string("VERSION:") + (w.V3() ? "3.0" : "2.1"));
    // The order is last, first, other names, prefix, suffix; changing it would put names into the
    // wrong components.
    card += w.Line("N:" + w.Components(values({FormTemplateViewLastNameField, FormTemplateViewFirstNameField,
                                               FormTemplateViewOtherNamesField, FormTemplateViewNamePrefixField,
                                               FormTemplateViewNameSuffixField})));
    card += w.Line("FN:" + w.Escape(value(FormTemplateViewFullNameField)));
    card += Photo(w, value(FormTemplateViewPhotoField));
    card += DateProperty(w, "BDAY", value(FormTemplateViewBirthdayField), false);
    card += w.Property(
        "ORG", w.Components(values({FormTemplateViewOrganizationField, FormTemplateViewOrganizationDivisionField,
                                    FormTemplateViewOrganizationSubDivisionField})));
    card += w.Property("TITLE", w.Escape(value(FormTemplateViewOccupationField)));
    card += Telephones(w, value(FormTemplateViewWorkPhoneField), value(FormTemplateViewWorkFaxField),
                       value(FormTemplateViewHomePhoneField), value(FormTemplateViewHomeFaxField));
    card += w.Property("TEL" + w.TypeParams({"VOICE", "CELL"}), w.Escape(value(FormTemplateViewHomeCellPhoneField)));

    const std::vector<std::string> work =
        values({FormTemplateViewWorkPOAddressField, FormTemplateViewWorkExtAddressField,
                FormTemplateViewWorkStreetField, FormTemplateViewWorkLocalityField, FormTemplateViewWorkRegionField,
                FormTemplateViewWorkPostCodeField, FormTemplateViewWorkCountryField});
    const std::vector<std::string> home =
        values({FormTemplateViewHomePOAddressField, FormTemplateViewHomeExtAddressField,
                FormTemplateViewHomeStreetField, FormTemplateViewHomeLocalityField, FormTemplateViewHomeRegionField,
                FormTemplateViewHomePostCodeField, FormTemplateViewHomeCountryField});
    const std::string workAddress = w.Components(work);
    const std::string homeAddress = w.Components(home);
    // Compared in escaped form, so addresses that differ only in their kind of line break count as
    // the same. Two empty addresses also land in the shared branch, where Property drops both
    // lines.
    if (workAddress != homeAddress) {
        card += w.Property("ADR" + w.TypeParams({"WORK"}), workAddress);
        card += w.Property("LABEL" + w.TypeParams({"WORK"}) + w.LabelSuffix(), w.Label(work));
        card += w.Property("ADR" + w.TypeParams({"HOME"}), homeAddress);
        card += w.Property("LABEL" + w.TypeParams({"HOME"}) + w.LabelSuffix(), w.Label(home));
    } else {
        card += w.Property("ADR" + w.TypeParams({"WORK", "HOME"}), workAddress);
        card += w.Property("LABEL" + w.TypeParams({"WORK", "HOME"}) + w.LabelSuffix(), w.Label(work));
    }
    card += w.Property("EMAIL" + w.TypeParams({"PREF", "INTERNET"}), w.Escape(value(FormTemplateViewEmailField)));
    card += DateProperty(w, "REV", value(FormTemplateViewLastUpdatedField), true);
    card += w.Line("END:VCARD");
    return card;
}

std::string VCardViewFileBuilder::GetVCardText(std::string_view parameterString) {
    if (!page_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    WqClass& page = *page_;
    const auto features = page.Visit()->Features();
    const auto view = features->FormTemplateViews()->GetView(viewFeatureId_);
    // Returns before a query is made, so there is nothing to shut down on this path.
    if (!view || view->FormTemplateViewType() != FormTemplateVCardView || view->FormTemplateFeatureId() < 1) {
        return {};
    }
    const auto formTemplate = features->FormTemplates()->GetFormTemplate(view->FormTemplateFeatureId());
    // The parameter string matters only with an instance; the other query does not receive it.
    const std::shared_ptr<QueryOutputPage> query =
        instanceId_ < 1 ? formTemplate->GetOutputPage2()
                        : formTemplate->GetOutputPageWithInstanceId(instanceId_, parameterString, true);
    const platform::XmlDocumentPtr viewDom = view->GetXmlDom();
    const long versionSetting = features->GetStandardLongSetting(view->FeatureId(), FeatureSettingTypeVersion);

    // Gives 0 for a role the view does not assign, which later reads as "no field".
    const auto roleId = [&](long role) {
        const platform::XmlNodePtr element =
            viewDom->selectSingleNode("FormTemplateView/Field[@type='" + std::to_string(role) + "']");
        return element ? Common::ToLong(platform::Variant(element->getAttribute("queryfieldids").value_or("")), 0) : 0L;
    };
    const std::string unformattedIds = std::to_string(roleId(FormTemplateViewBirthdayField)) + "," +
                                       std::to_string(roleId(FormTemplateViewLastUpdatedField)) + "," +
                                       std::to_string(roleId(FormTemplateViewPhotoField));
    // Set before the records are fetched: a card is read away from the site, and Photo adds no
    // host to a relative address.
    query->FullyQualifyUrls(true);
    const platform::XmlDocumentPtr records = query->GetExpandedDom3(0, unformattedIds);
    const platform::XmlNodeList list = records->selectNodes("FormTemplate/Records/Record");
    std::string text;
    if (list.length() > 0) {
        // the roles from the first record, with the record check
        std::map<long, long> ids;
        const platform::XmlNodePtr first = list.item(0);
        // A role whose field is absent from the first record gets id 0 and stays empty in every
        // card.
        for (const long role : kRoles) {
            long id = roleId(role);
            if (id != 0 && !first->selectSingleNode("Field[@FieldId='" + std::to_string(id) + "']")) {
                id = 0;
            }
            ids[role] = id;
        }
        TextFormatter& formatter = page.TextFormatterObject();
        for (const platform::XmlNodePtr& record : list) {
            text += FormatCard(versionSetting, [&](long role) -> std::string {
                // A role missing from kRoles would get a new entry of 0 here and come out empty,
                // so a role newly used in FormatCard must be listed there too.
                const long id = ids[role];
                if (id <= 0) {
                    return {};
                }
                const platform::XmlNodePtr field =
                    record->selectSingleNode("Field[@FieldId='" + std::to_string(id) + "']");
                // The check above covered the first record only; a later one may still lack the
                // field.
                if (!field) {
                    return {};
                }
                return IsUnformattedRole(role) ? field->getAttribute("unformatted").value_or("")
                                               : formatter.GetQueryFieldElText(*field, 0);
            });
        }
    }
    // Comes after the last card, once no more field values are read.
    query->ShutDown();
    return text;
}

void VCardViewFileBuilder::SendVCardFile(std::string_view parameterString) {
    if (!page_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    // Checked before the text is built, so no query runs when the download could not be sent. An
    // empty text is still sent as a file.
    if (page_->RawOutputSent()) {
        return;
    }
    page_->WriteTextDownload("application/directory", "vcardexport.vcf", GetVCardText(parameterString));
}

} // namespace wq::page
