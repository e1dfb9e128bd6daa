#pragma once
// The page of a pager (component 5600), its editors' view: the edit links of its abstract and of its two texts
// (0 "Surround", 1 "Row divider") under "Edit Text", then a "Preview" tab holding the pager's surround around one
// page of 100 example records ("Example record <n>", ten a page, laid out between the pager's row dividers), the page
// the request value "sp" (the first record's zero-based number) selects; a start outside the 100 records is the
// first page. The pager's page links are the page's address with its other parameters and "sp=".

#include "page/components/IComponentPage.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

namespace wq {
class Feature;
}

namespace wq::page {

// The editors' view that the pager's and the panel's pages share: the page's generic settings, the edit pages' style
// sheets, the edit links of the feature's abstract and of its texts (sub-features 0, 1, ... in the order of the
// labels, under "Edit Text"), then a "Preview" tab with the preview (made after the links) in the text-preview frame
// (with or without the standard border) and the branding block.
std::string EditTextsPreviewPage(WqClass& page, long featureId, std::initializer_list<const char*> textLabels,
                                 const std::function<std::string()>& preview, bool standardBorder);

class ComponentPage_Surround : public IComponentPage {
public:
    std::string Main(WqClass& page) override;

private:
    std::string GetPreviewHtml();

    WqClass* page_ = nullptr; // only while Main runs
    std::shared_ptr<Feature> feature_;
};

} // namespace wq::page
