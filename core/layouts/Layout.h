#pragma once
// The layout manager of a visit: hands out layout element and zone objects of the current site,
// creates and removes elements, gives a new layout feature its first element, and answers which
// elements a user may see. Element sequences form one order over all elements of the site
// database: a new element comes last and a removal moves every later element up by one.
//
// Visibility (show type): 0 everybody, 1 only members of one of the element's groups, 2 everybody
// but them. Without a user no show type is applied. An explicit-element list is a comma list of
// sequence numbers and ranges ("3,5-7,-2"); an item other than digits or nothing on each side of
// one "-" is dropped. An element-id list keeps only its positive whole numbers, and selects none
// when none is left.

#include "core/common/Manager.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class FileFolder;
class ISiteLayoutElement;
class LayoutElement;
class LayoutZone;
class User;

class Layout : public Manager {
public:
    // The layout component's id (component 300).
    static constexpr long kLayoutComponent = 300;

    // A new element object of the current site; nothing is read.
    std::shared_ptr<LayoutElement> GetElement(long featureId, long elementId);
    // The site files folder "layout", made when missing.
    std::shared_ptr<FileFolder> GetFileFolder();
    // First-time configuration of a layout feature not yet configured: one "Left" element with a
    // vertical navigation zone 1 and its imported style. A configured feature is left alone.
    void PerformViewChecks(long featureId);
    // Removes the feature's element with its zones, texts, images, levels, groups, cache row and
    // style tags, in one transaction. An element id of another feature changes nothing.
    void RemoveElement(long featureId, long elementId);
    // A new element at the position ("Top", "Bottom", "Left" or "Right"), its HTML stored; nullptr
    // for any other position.
    std::shared_ptr<LayoutElement> CreateElement(long featureId, std::string_view position);
    bool ElementIsVisible(long featureId, long elementId, User* user);
    std::shared_ptr<platform::Recordset> GetVisibleElementRs(long featureId, std::string_view explicitElements,
                                                             User* user);
    std::shared_ptr<platform::Recordset> GetVisibleElementRsById(long featureId, User* user,
                                                                 std::string_view elementIds);
    std::shared_ptr<platform::Recordset> GetElementRs(long featureId, long elementId = 0, long cursorType = 0,
                                                      std::string_view explicitElements = {});
    // A zone object of the element; nothing is read.
    std::shared_ptr<LayoutZone> GetZoneByZoneNumber(long elementId, long zoneNumber);
    // The zone holding the text; for a text no zone holds, the zone of element 0 and number 0
    // (zone id 0).
    std::shared_ptr<LayoutZone> GetZoneByTextId(long textId);

    // ---- for the other classes of the library
    // The element of that id with its own feature (element id 0 when there is none).
    std::shared_ptr<LayoutElement> GetElementById(long elementId);
    std::shared_ptr<ISiteLayoutElement> GetSiteLayoutElement(long siteId, long featureId, long elementId);
    // Creates or resets the zone row (offset 1, depth 1, root 0 and the given type, direction and
    // divider) and rewrites the element's cached HTML.
    void CreateZone(long elementId, long zoneNumber, std::string_view zoneType, std::string_view navDirection,
                    std::string_view navDivider);
    bool TextIsInVisibleElement(long featureId, long textId, User* user);
    // The element's layoutzone rows ordered by zone.
    std::shared_ptr<platform::Recordset> GetElementZonesRs(long elementId);
    long GetNextSequence();

    // The element query behind the readers above; exposed for its tests.
    struct ElementQuery {
        long featureId = 0;
        std::string explicitElements;
        User* user = nullptr;
        long elementId = 0;
        long textId = 0;
        std::optional<std::string> elementIds;
    };
    static std::string ElementQueryText(const ElementQuery& query, std::string_view userGroups);

private:
    std::shared_ptr<platform::Recordset> GetElementQueryRs(const ElementQuery& query, long cursorType = 0);
    long CurrentSiteId();
};

} // namespace wq
