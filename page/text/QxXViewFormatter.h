#pragma once
// The query-by-example form of a placed query: the query feature's text 2, its tags of major 17 (minor a query field
// id) standing for criteria inputs built from the type of the field's source, and 18.0 for the submit button, inside
// a form that posts back to the page with the hidden "QbEAction" and "UpdatedFilter" of "querytemplate<query id>",
// "startpoint" 0 and "9" 1 the criteria handling reads. An input is named "Field_<q>", or "Field_<q>_<e>" when the
// tag's options begin with the marker of embed e (above 0); a date field gives "...start" and "...finish" inputs.
//
// Configure, FormatText once, ShutDown. With the post-back flag and posted values allowed, text boxes and check boxes
// show the values posted (HTML-encoded once); drop-downs select the source field's default and date inputs stay
// empty. One option read per criteria input. A record-link input of a single link with the options "ddl" is the
// facade's record-link filter, any other record-link input the facade's record-link input. Other majors go to the
// standard formatter made at Configure.

#include "page/text/ChainedTextFormatter.h"
#include "page/text/IParentTextFormatter.h"
#include "page/text/ITextFormatter.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
}
namespace wq::platform {
class Recordset;
}

namespace wq::page {

class StandardTextFormatter;
class WqClass;

class QxXViewFormatter : public ITextFormatter, protected ChainedTextFormatter<StandardTextFormatter> {
public:
    // Keeps the page and the flag, makes the parent formatter and fetches the query feature.
    virtual void Configure(WqClass& page, long queryFeatureId, bool postBack);

    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    void ShutDown() override;

private:
    WqClass& Page() const;
    IParentTextFormatter& GetParentFormatter() const;
    std::string StyleSheetId() const;
    std::string GetCriteriaInputHtml(long queryFieldId, std::string_view options, bool postBack,
                                     const std::string& styleSheetId);
    long GetSourceFieldDefaultValue(long sourceFieldId);
    static std::string GetTextBoxHtml(const std::string& name, std::string_view value, long size, long maxLength,
                                      const std::string& className);
    std::string GetDropDownHtml(const std::string& name, platform::Recordset& options, long selectedId,
                                const std::string& className) const;
    static std::string GetYesNoEitherHtml(const std::string& name, std::string_view value);
    std::string GetCheckBoxListHtml(const std::string& name, platform::Recordset& options,
                                    std::string_view value) const;

    std::shared_ptr<Feature> queryFeature_;
    long queryFeatureId_ = 0;
    bool postBack_ = false;
};

} // namespace wq::page
