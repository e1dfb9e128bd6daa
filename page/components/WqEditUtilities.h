#pragma once
// The edit chrome of the component pages, one object per page (WqClass.EditUtilities): tabs, the text-preview
// frame, pane titles, the disabled Apply and Cancel buttons (the pages' edit scripts enable and post them), the
// branding block, the edit-lock notice and record rows as XML for the pages' scripts. Plain texts (a lock holder's
// names) are HTML-encoded.

#include "platform/xml/XmlNode.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Recordset;
class XmlDocument;
} // namespace wq::platform

namespace wq::page {

class WqClass;

class WqEditUtilities {
public:
    void Configure(WqClass& page) { page_ = &page; }
    void ShutDown() { page_ = nullptr; }

    // <li[ class="current"][ id="…"]><a[ onclick="…"] href="…">text</a></li>
    std::string GetTabHtml(std::string_view id, std::string_view href, std::string_view onclick, std::string_view text,
                           bool current);
    // The html in a preview frame styled like the layout (its style sheet linked), in padding or, in quirks mode, in
    // a table between spacer cells.
    std::string GetTextPreviewHtml(std::string_view html, bool standardBorder);
    std::string GetContentPaneTitleHtml(std::string_view title);
    std::string GetEditButtonsHtml();
    std::string GetBrandingHtml();
    // The layout feature's "BrandingUrl" with its "BrandingImage" (a "../" image one more "../" for each folder the
    // page lies below the folder v); written even when both are empty.
    std::string GetBrandingLinkHtml();
    // "" when the current user holds (or now took) the lock of the current feature; else the notice naming the
    // holder, with the link that forces the lock over ("12=1") when the user may edit the holder.
    std::string GetEditLockHtml(long lockType, std::string_view messageTemplate);
    // An element "<elementName>s" under the parent with one "<elementName>" per row; a field name beginning with "@"
    // is an attribute, any other a child element, each with the field's unformatted text.
    void AddRsToXml(platform::XmlDocument& document, platform::XmlNode& parentNode, platform::Recordset& rs,
                    std::string_view elementName, const std::vector<std::string>& fieldNames);
    void AddTextElement(platform::XmlDocument& document, platform::XmlNode& parentNode, std::string_view name,
                        std::string_view text);

private:
    WqClass& Page() const;

    WqClass* page_ = nullptr; // not owned
};

} // namespace wq::page
