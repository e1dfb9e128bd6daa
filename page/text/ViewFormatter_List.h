#pragma once
// The list view: the title field of every record of the page, one after the other, each preceded by the divider
// (the first one dropped), sized by a weight field when the view names one (a tag cloud, from MinFontSize to
// MaxFontSize points), with the Prefix and Suffix settings around them, in the base-font block of the view
// feature's style sheet. No records, or none with a title, give "" (no block).
//
// Made by the view dispatch for each list view it renders: Configure, GetHtml once, ShutDown. It reads only the
// record document; the settings and the view's roles are read once per output.

#include "page/text/EmbedParam.h"
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {
class Feature;
class formTemplate;
class FormTemplateView;
class FormTemplateInstance;
class QueryOutputPage;
} // namespace wq

namespace wq::page {

class WqClass;

class ViewFormatter_List {
public:
    ~ViewFormatter_List();
    void Configure(WqClass& page, formTemplate& formTemplate, FormTemplateView& view, QueryOutputPage& outputPage,
                   FormTemplateInstance* instance, std::string_view paramString, Feature& viewFeature,
                   EmbedParam& paramObj);
    std::string GetHtml();
    void ShutDown();

private:
    void LoadSettings();
    std::string WrapInSpan(std::string_view html, std::string_view className) const;
    void ComputeWeightRange(const std::vector<platform::XmlNodeRef>& records);
    // The whole point size of the record (0 for none).
    long GetFontSize(platform::XmlNodeRef record) const;
    bool WeightOf(platform::XmlNodeRef record, double& weight) const;

    WqClass* page_ = nullptr;                  // not owned
    formTemplate* formTemplate_ = nullptr;     // not owned
    FormTemplateView* view_ = nullptr;         // not owned
    QueryOutputPage* outputPage_ = nullptr;    // not owned
    FormTemplateInstance* instance_ = nullptr; // not owned
    Feature* viewFeature_ = nullptr;           // not owned
    EmbedParam* paramObj_ = nullptr;           // not owned
    std::string paramString_;

    long titleFieldId_ = 0;
    long weightFieldId_ = 0;
    long minFontSize_ = 7;
    long maxFontSize_ = 30;
    std::string styleSheet_; // the view feature's style sheet id
    std::string prefixClass_, suffixClass_, dividerClass_;
    std::string dividerHtml_;
    bool weightsPresent_ = false;
    double smallestWeight_ = 0;
    double largestWeight_ = 0;
};

} // namespace wq::page
