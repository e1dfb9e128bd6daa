#pragma once
// The page of an upload feature (component 4500): the script variables of the file manager (the upload component's
// folder type 12 and whether the user may see the files, "ShowFiles"), the edit style sheets and context menus, the
// folder's path under "Directory" for a user holding "ShowPath", then the file manager's frame
// (../v/htm/FileManager.htm) and the branding block.

#include "page/components/IComponentPage.h"

#include <memory>

namespace wq {
class Feature;
}

namespace wq::page {

class ComponentPage_Upload : public IComponentPage {
public:
    std::string Main(WqClass& page) override;

private:
    WqClass* page_ = nullptr; // only while Main runs
    std::shared_ptr<Feature> feature_;
};

} // namespace wq::page
