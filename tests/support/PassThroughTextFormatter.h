#pragma once
// A text formatting facade for page tests that do not test formatting: texts come back as they were given
// (GetFeatureTextHtml: the feature's stored published text, read through Texts), and no path is a query file.
// Hand it to a page with WqClass::SetTextFormatterFactory(PassThroughTextFormatter::Factory()).

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"

#include <functional>
#include <memory>

namespace wq::test {

class PassThroughTextFormatter : public page::TextFormatter {
public:
    static std::function<std::shared_ptr<page::TextFormatter>()> Factory() {
        return [] { return std::make_shared<PassThroughTextFormatter>(); };
    }

    void Configure(page::WqClass& page) override {
        TextFormatter::Configure(page);
        page_ = &page;
    }
    std::string GetFeatureTextHtml(std::shared_ptr<Feature> feature, long subFeatureId, std::string_view,
                                   std::shared_ptr<platform::Object>) override {
        return page_->Visit()
            ->Features()
            ->Texts()
            ->GetTextByFeatureId(feature->FeatureId(), subFeatureId)
            ->PublishedText();
    }
    std::string FormatStandardText(std::string_view text) override { return std::string(text); }
    std::string FormatStandardText2(std::string_view text, const platform::Variant&) override {
        return std::string(text);
    }
    std::string FormatWithStandardFormatter(long, std::string_view text, page::EmbedParam&) override {
        return std::string(text);
    }
    std::string FormatFeatureCoreText(long, std::string_view text, std::shared_ptr<Feature>&) override {
        return std::string(text);
    }
    std::string FormatSectionCoreText(long, std::string_view text, std::shared_ptr<Feature>) override {
        return std::string(text);
    }
    bool HandleQueryFileRequest(std::string_view) override { return false; }

private:
    page::WqClass* page_ = nullptr;
};

} // namespace wq::test
