#pragma once
// One entry of the installation's component catalogue (wq_wendquill.component with its
// componenttype rows): the page type that features are instances of, its flags, its types and its
// default property documents. Made by Components.GetComponent; Configure keeps the id and reads
// nothing. The first getter reads the row and its types once (one SELECT); an id without a row
// reads as ComponentId -1 with empty texts, False flags and no types.

#include "core/common/Manager.h"
#include "platform/xml/XmlDocument.h"

#include <string>
#include <vector>

namespace wq {

// The kinds a component may belong to (componenttype.componenttype).
enum ComponentTypeEnum : long {
    DeliveryComponentType = 1,
    DataFeedComponentType = 2,
    viewComponentType = 3,
    SearchViewComponentType = 4,
    AnyViewComponentType = 5,
};

class Component : public Manager {
public:
    // internal: the catalogue service
    void Configure(IUtility* utility, long componentId);

    long ComponentId();
    std::string ComponentName();
    std::string folderName();
    std::string ComponentFile();
    bool Mandatory();
    bool LayoutComponent();
    bool Standalone();
    bool Section();
    bool AllowCopy();
    bool AllowCopyWithoutData();
    bool Widget();

    // Whether the component belongs to the type.
    bool IsType(long componentType);
    // The component's security.xml completed from DefaultSecurity.xml (the permissions model's).
    platform::XmlDocumentPtr GetSecurityDom();
    // The component's settings.xml completed from DefaultSettings.xml (the settings model's).
    platform::XmlDocumentPtr GetSettingsDom();
    // DefaultStyle.xml without the nodes it excludes for this component, with the component's own
    // style.xml merged in: in each section the default tags come first, the component's own after
    // them. A component without a style file of its own (HasOwnStyleFile) takes the defaults
    // alone. A file that does not parse is given back as it is, for the caller to report.
    platform::XmlDocumentPtr GetStyleDom();

    // internal: widgets, views, the log-in page, the pager and the panel, whose styles are scoped
    // by their cache id so that several can stand on one page.
    bool IsEmbeddable();
    // internal: False for the components that take their style from the defaults alone.
    bool HasOwnStyleFile();

private:
    void Load();

    long componentId_ = 0;
    bool loaded_ = false;
    std::string componentName_;
    std::string folderName_;
    std::string componentFile_;
    bool mandatory_ = false;
    bool layoutComponent_ = false;
    bool standalone_ = false;
    bool section_ = false;
    bool allowCopy_ = false;
    bool allowCopyWithoutData_ = false;
    bool widget_ = false;
    std::vector<long> componentTypes_;
};

} // namespace wq
