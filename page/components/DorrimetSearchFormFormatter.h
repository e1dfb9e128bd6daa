#pragma once
// The formatter of a mail-archive search form text (text type 24): the tags of major 37 place the visitor's
// criteria, read from the page's parameter object (MailArchiveSearchValues), into the form's inputs; every other tag
// goes to a feature core formatter of the same page and feature.
//   37.0 "f503" SubjectCriteria   37.1 "f504" FromCriteria   37.2 "f505" ToCriteria   37.3 "f506" CcCriteria
//   37.4 the "datefrom" and "dateuntil" date inputs (DateFromCriteria, DateUntilCriteria), joined by " - "
//   37.5 "f507" AllWordsCriteria  37.6 "f508" ExactPhraseCriteria  37.7 "f509" AnyWordsCriteria
//   37.8 "f510" WithoutWordsCriteria   37.9 the submit button, the tag's options its caption.
// A criterion is HTML-encoded (its "#" as "&#35;", so that no embed tag of the request is expanded later); an empty
// date criterion leaves its input empty. Other minors of 37 go to the parent too.
//
// Configure, FormatText (any number of times), ShutDown. It is the parent of the results formatter as well.

#include "page/text/ChainedTextFormatter.h"
#include "page/text/Formatters.h"
#include "page/text/IParentTextFormatter.h"
#include "page/text/ITextFormatter.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
}

namespace wq::page {

class WqClass;
class FeatureCoreTextFormatter;

class DorrimetSearchFormFormatter : public ITextFormatter,
                                    public IParentTextFormatter,
                                    protected ChainedTextFormatter<FeatureCoreTextFormatter> {
public:
    virtual void Configure(WqClass& page, std::shared_ptr<Feature> feature, std::shared_ptr<platform::Object> helper);
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    std::string ExpandEmbedTags(long textId, std::string_view text, EmbedParam& paramObj,
                                ITextFormatter* textFormatter) override;
    void ShutDown() override;

private:
    FeatureCoreTextFormatter& Parent() const;
    std::string Criterion(std::string_view name) const;
    std::string TextInput(std::string_view field, std::string_view member) const;
    std::string DateInputs() const;

    std::shared_ptr<Feature> feature_;
    std::shared_ptr<platform::Object> helper_;
};

} // namespace wq::page
