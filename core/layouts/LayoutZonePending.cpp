/*
 * Answers calls to the zone's settings, style and fly-out members by raising an error that names
 * the class and the member. Each body is a single RaiseNotBuilt call, with no state read or
 * changed before it. The members with a result have no return statement, so they depend on that
 * call never coming back. The names are plain strings and must be kept in step with the members by
 * hand.
 */
#include "core/common/NotBuilt.h"
#include "core/layouts/LayoutZone.h"
#include "core/styles/CSS.h"
#include "core/styles/CSSTag.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/XmlDocument.h"

namespace wq {
std::string LayoutZone::FlyoutCssName() {
    RaiseNotBuilt("LayoutZone", "FlyoutCssName");
}
std::string LayoutZone::GetFlyoutJs(std::string_view) {
    RaiseNotBuilt("LayoutZone", "GetFlyoutJs");
}
std::shared_ptr<platform::XmlDocument> LayoutZone::GetSettingsDom() {
    RaiseNotBuilt("LayoutZone", "GetSettingsDom");
}
void LayoutZone::UpdateSettings(platform::XmlNode*) {
    RaiseNotBuilt("LayoutZone", "UpdateSettings");
}
std::shared_ptr<platform::XmlDocument> LayoutZone::GetStyleDom() {
    RaiseNotBuilt("LayoutZone", "GetStyleDom");
}
std::shared_ptr<platform::XmlDocument> LayoutZone::GetExportTagDom2(std::string_view, long, bool) {
    RaiseNotBuilt("LayoutZone", "GetExportTagDom2");
}
std::shared_ptr<platform::XmlDocument> LayoutZone::GetEditTagDom2(std::string_view, long) {
    RaiseNotBuilt("LayoutZone", "GetEditTagDom2");
}
void LayoutZone::UpdateTag(std::string_view, std::string_view, bool) {
    RaiseNotBuilt("LayoutZone", "UpdateTag");
}
// LayoutZone::Update calls this for a depth above 1 without a fly-out sheet, before it collects
// its parameters, so an error raised here leaves the row unwritten.
void LayoutZone::CreateFlyoutCss() {
    RaiseNotBuilt("LayoutZone", "CreateFlyoutCss");
}
void LayoutZone::EnsureLevelTag(long) {
    RaiseNotBuilt("LayoutZone", "EnsureLevelTag");
}
std::string LayoutZone::GetHolderTagName(long) {
    RaiseNotBuilt("LayoutZone", "GetHolderTagName");
}
std::shared_ptr<platform::RegExp> LayoutZone::GetLevelTagRegExp(long) {
    RaiseNotBuilt("LayoutZone", "GetLevelTagRegExp");
}
std::string LayoutZone::ReplaceLevelSuffix(std::string_view, long) {
    RaiseNotBuilt("LayoutZone", "ReplaceLevelSuffix");
}
std::shared_ptr<CSSTag> LayoutZone::GetFlyoutTag(std::string_view) {
    RaiseNotBuilt("LayoutZone", "GetFlyoutTag");
}
void LayoutZone::SetNavLevelDirection(long, long) {
    RaiseNotBuilt("LayoutZone", "SetNavLevelDirection");
}
std::map<long, long> LayoutZone::GetNavLevelDirections() {
    RaiseNotBuilt("LayoutZone", "GetNavLevelDirections");
}
std::shared_ptr<CSS> LayoutZone::GetFlyoutCss() {
    RaiseNotBuilt("LayoutZone", "GetFlyoutCss");
}
void LayoutZone::BuildFlyoutJs() {
    RaiseNotBuilt("LayoutZone", "BuildFlyoutJs");
}
} // namespace wq
