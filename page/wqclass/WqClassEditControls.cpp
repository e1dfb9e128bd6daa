// The edit controls of the page: the menu links of the editors' context menus, collected as calls of the client's
// AddMenu in the page's edit-control script, grouped into sections with dividers, and the menu files they need.

#include "page/wqclass/WqClass.h"

#include <algorithm>

namespace wq::page {

namespace {

constexpr std::string_view kMainMenu = "wqEl0";
// The divider's image element as it stands inside the double-quoted text of the AddMenu call.
constexpr std::string_view kDividerImage =
    R"(<img src=\"..\/v\/images\/blank.gif\" width=\"1\" height=\"1\" alt=\"\" \/>)";

std::string MenuId(std::string_view parentId) {
    return parentId.empty() ? std::string(kMainMenu) : std::string(parentId);
}

// The divider AddMenu call, with a new element id of the page.
std::string Divider(WqClass& page, const std::string& parent) {
    return "AddMenu(\"" + parent + "\", \"" + page.NextElementId() + "\", \"" + std::string(kDividerImage) +
           "\", \"\", \"wqContextDivider\");";
}

} // namespace

std::string WqClass::NextElementId() {
    return "wqEl" + GetUniqueId(true);
}

std::string WqClass::AddEditControlLink(std::string_view parentId, std::string_view text, std::string_view target,
                                        long type, bool selected) {
    const std::string parent = MenuId(parentId);
    const auto section = std::find_if(editSections_.begin(), editSections_.end(),
                                      [&parent](const EditSection& s) { return s.menuId == parent; });
    if (section == editSections_.end()) {
        editSections_.push_back({parent, false});
    } else if (section->pendingDivider) {
        section->pendingDivider = false;
        editControlScript_ += Divider(*this, parent);
    }
    const std::string id = NextElementId();
    std::string scriptTarget(target);
    std::string icon;
    std::string className = type == 2 ? "wqContextLinkDefault" : "wqContextLink";
    if (type == 1) {
        className = "wqContextLinkDead";
        scriptTarget = "-1";
    } else if (selected) {
        icon = "../v/images/wqContextSelected.gif";
    }
    editControlScript_ += "AddMenu(\"" + parent + "\", \"" + id + "\", \"" + std::string(text) + "\", " + scriptTarget +
                          ", \"" + className + "\", \"" + icon + "\", \"" + icon + "\" );";
    return id;
}

void WqClass::CloseEditControlSection(std::string_view parentId) {
    const std::string parent = MenuId(parentId);
    for (EditSection& section : editSections_) {
        if (section.menuId == parent) {
            section.pendingDivider = true;
            return;
        }
    }
    editSections_.push_back({parent, true});
}

void WqClass::OpenEditControlSection(std::string_view parentId) {
    const std::string parent = MenuId(parentId);
    const bool known = std::any_of(editSections_.begin(), editSections_.end(),
                                   [&parent](const EditSection& s) { return s.menuId == parent; });
    if (known) {
        editControlScript_ += Divider(*this, parent);
    }
    for (EditSection& section : editSections_) {
        section.pendingDivider = false;
    }
}

void WqClass::AddContextMenuFiles() {
    for (const char* file :
         {"../v/js/wqBwHlpr.js", "../v/js/wqMenus.js", "../v/js/wqContextMenu.js", "../v/css/wqContext.css"}) {
        AddFileLink1(file);
    }
    if (IeQuirks()) {
        AddFileLink1("../v/css/wqContextIEQuirks.css");
    }
}

} // namespace wq::page
