/*
 * Holds one catalogue entry, read from the database on first demand, and puts together its default
 * style document. Configure stores the id and marks the entry unread; the getters call Load, which
 * fills all fields at once, and then answer from them. Security and settings documents come from
 * the permissions and settings models, while the style document is merged here from two files.
 * HasOwnStyleFile alone tests the id without loading, so its answer can change once Load has
 * replaced an unknown id by -1.
 */
#include "core/features/Component.h"

#include "core/common/FieldValues.h"
#include "core/features/FeatureTypes.h"
#include "core/features/PropertyFiles.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/styles/Permissions.h"
#include "core/styles/Settings.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"

#include <algorithm>
#include <array>

namespace wq {

namespace {

// The components whose pages take their style from DefaultStyle.xml alone.
constexpr std::array<long, 13> kWithoutOwnStyleFile{100,  400,  500,  600,  700,  800, 900,
                                                    1000, 1300, 1600, 2900, 3700, 4100};

// The element's element children, in order.
std::vector<platform::XmlNodePtr> ChildElements(const platform::XmlNode& node) {
    // Text and comment nodes between the elements are left out, so callers can treat each entry as
    // a section or a tag.
    std::vector<platform::XmlNodePtr> children;
    const platform::XmlNodeList nodes = node.childNodes();
    for (long i = 0; i < nodes.length(); ++i) {
        if (nodes.item(i)->nodeType() == platform::NODE_ELEMENT) {
            children.push_back(nodes.item(i));
        }
    }
    return children;
}

// The section element of the name among the root's children (compared in code), or nullptr.
platform::XmlNodePtr FindSection(const platform::XmlNode& root, const std::optional<std::string>& name) {
    // The first match wins. Two absent names compare equal, so a section without a name attribute
    // pairs with another one that has none.
    for (const auto& child : ChildElements(root)) {
        if (child->nodeName() == "section" && child->getAttribute("name") == name) {
            return child;
        }
    }
    return nullptr;
}

} // namespace

void Component::Configure(IUtility* utility, long componentId) {
    Manager::Configure(utility);
    componentId_ = componentId;
    loaded_ = false;
}

void Component::Load() {
    if (loaded_) {
        return;
    }
    // Set before the query runs, so a failed or empty read is not repeated by every getter; the
    // defaults then stand for the life of the entry.
    loaded_ = true;
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    // The join gives one row per type, each repeating the component's columns: types 3 and 5 make
    // two rows. A component without types still gives one row, with a null type.
    auto rs = db ? db->RunQuery("SELECT c.*, ct.componenttype FROM wq_wendquill.component c LEFT JOIN "
                                "wq_wendquill.componenttype ct ON c.componentid = ct.componentid WHERE "
                                "c.componentid=" +
                                std::to_string(componentId_) + ";")
                 : nullptr;
    // A missing connection ends here as well, so -1 does not prove that the catalogue lacks the
    // id.
    if (!rs || rs->Eof()) {
        componentId_ = -1;
        return;
    }
    auto& fields = rs->Fields();
    componentName_ = FieldText(fields["componentname"]);
    folderName_ = FieldText(fields["foldername"]);
    componentFile_ = FieldText(fields["componentfile"]);
    mandatory_ = FieldFlag(fields["mandatory"]);
    layoutComponent_ = FieldFlag(fields["layoutcomponent"]);
    standalone_ = FieldFlag(fields["standalone"]);
    section_ = FieldFlag(fields["section"]);
    allowCopy_ = FieldFlag(fields["allowcopy"]);
    allowCopyWithoutData_ = FieldFlag(fields["allowcopywithoutdata"]);
    widget_ = FieldFlag(fields["widget"]);
    // The fields above came from the first row; this pass starts on that same row, so its type is
    // collected too. The null test keeps a component without types from getting a type.
    for (; !rs->Eof(); rs->MoveNext()) {
        if (!rs->Fields()["componenttype"].Value().IsNull()) {
            componentTypes_.push_back(FieldLong(rs->Fields()["componenttype"]));
        }
    }
    rs->Close();
}

long Component::ComponentId() {
    Load();
    return componentId_;
}
std::string Component::ComponentName() {
    Load();
    return componentName_;
}
std::string Component::folderName() {
    Load();
    return folderName_;
}
std::string Component::ComponentFile() {
    Load();
    return componentFile_;
}
bool Component::Mandatory() {
    Load();
    return mandatory_;
}
bool Component::LayoutComponent() {
    Load();
    return layoutComponent_;
}
bool Component::Standalone() {
    Load();
    return standalone_;
}
bool Component::Section() {
    Load();
    return section_;
}
bool Component::AllowCopy() {
    Load();
    return allowCopy_;
}
bool Component::AllowCopyWithoutData() {
    Load();
    return allowCopyWithoutData_;
}
bool Component::Widget() {
    Load();
    return widget_;
}

bool Component::IsType(long componentType) {
    Load();
    return std::find(componentTypes_.begin(), componentTypes_.end(), componentType) != componentTypes_.end();
}

platform::XmlDocumentPtr Component::GetSecurityDom() {
    auto permissions = Utility() ? Utility()->Permissions() : nullptr;
    // Throws where most lookups give null, so callers may use the returned document without a null
    // test for a visit that has ended.
    if (!permissions) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "Component", "The visit has shut down.");
    }
    return permissions->GetComponentSecurityDom(*this);
}

platform::XmlDocumentPtr Component::GetSettingsDom() {
    auto settings = Utility() ? Utility()->Settings() : nullptr;
    if (!settings) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "Component", "The visit has shut down.");
    }
    // ComponentId() loads first, so an id without a catalogue row is passed on as -1.
    return settings->GetComponentSettingsDom(ComponentId());
}

platform::XmlDocumentPtr Component::GetStyleDom() {
    // Needed because folderName_ and componentId_ are read directly below; without it the folder
    // would still be empty.
    Load();
    auto result = LoadDefaultPropertyFile(Utility(), "DefaultStyle.xml");
    if (result->parseError().errorCode != 0) {
        return result;
    }
    // Runs before the merge, so exclusions touch the defaults only and the component's own tags
    // are kept.
    RemoveExcludedNodes(*result, componentId_);
    if (!HasOwnStyleFile()) {
        return result;
    }
    auto own = LoadComponentFile(Utility(), folderName_, "style.xml");
    auto root = result->documentElement();
    auto ownRoot = own->documentElement();
    if (own->parseError().errorCode != 0 || !root || !ownRoot) {
        return own;
    }
    // The component's own tags go after the defaults of the same section.
    for (const auto& child : ChildElements(*ownRoot)) {
        // With a default section A holding tag a1, an own section A holding a2 gives A with a1,
        // a2. A section B unknown to the defaults is appended whole, as is an element that is not
        // a section. Clones are appended, which leaves the own document unchanged.
        auto section = child->nodeName() == "section" ? FindSection(*root, child->getAttribute("name")) : nullptr;
        if (!section) {
            root->appendChild(child->cloneNode(true));
            continue;
        }
        for (const auto& tag : ChildElements(*child)) {
            section->appendChild(tag->cloneNode(true));
        }
    }
    return result;
}

bool Component::IsEmbeddable() {
    // Widget() comes first and loads the entry, so the comparisons with componentId_ see the id as
    // the catalogue confirmed it.
    return Widget() || IsType(AnyViewComponentType) || componentId_ == LoginComponent ||
           componentId_ == PagerComponent || componentId_ == PanelComponent;
}

bool Component::HasOwnStyleFile() {
    return std::find(kWithoutOwnStyleFile.begin(), kWithoutOwnStyleFile.end(), componentId_) ==
           kWithoutOwnStyleFile.end();
}

} // namespace wq
