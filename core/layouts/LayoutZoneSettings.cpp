// Zone settings: the settings document of a zone (the installation's zone settings files with the
// zone's values as overrides) and applying an edited document back to the zone and its image.
#include "core/layouts/LayoutZone.h"

#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/layouts/ImageObject.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"

#include <cstdlib>
#include <optional>
#include <vector>

namespace wq {

namespace {

// The divider's column holds 50 characters.
constexpr long kNavDividerSize = 50;
constexpr std::string_view kFlyoutDirection = "flyoutdirection";

std::string Id(long value) {
    return std::to_string(value);
}

std::string LayoutFolder(IUtility* utility) {
    Visit* visit = utility ? utility->GetVisit() : nullptr;
    return (visit ? visit->WQPath() : std::string()) + "/components/layout/";
}

// Adds the zone's value as an override child of the named setting. A setting that the loaded files
// do not contain is passed over, so the files decide what appears. The name goes into the XPath
// between single quotes and must not contain one.
void SetSettingOverride(platform::XmlDocument& document, std::string_view name, std::string_view value) {
    auto setting = document.selectSingleNode("//setting[@name='" + std::string(name) + "']");
    if (!setting) {
        return;
    }
    auto override = document.createElement("override");
    override->text(value);
    setting->appendChild(override);
}

// Copies the child elements of the file's root to the end of the document's root. A file that does
// not load changes nothing. It has to run before the overrides of its settings are set, because
// those look the settings up in the document.
void AppendSettingsFile(platform::XmlDocument& document, const std::string& path) {
    auto file = platform::XmlDocument::Create();
    if (!file->load(path) || !file->documentElement() || !document.documentElement()) {
        return;
    }
    const auto children = file->documentElement()->childNodes();
    for (long i = 0; i < children.length(); ++i) {
        // Node type 1 is an element; comments and white space between the settings are left
        // behind.
        if (children.item(i)->nodeType() == 1) {
            document.documentElement()->appendChild(children.item(i)->cloneNode(true));
        }
    }
}

// Being noreturn, it lets the converters below end their catch blocks without a result.
[[noreturn]] void RefuseConversion(const std::string& name, const std::string& value) {
    throw Error(ErrorNumber::TypeMismatch, "LayoutZone",
                "The setting " + name + " does not take the value \"" + value + "\".");
}

long WholeNumber(const std::string& name, const std::string& value) {
    try {
        return platform::CLng(platform::Variant(value));
    } catch (const Error&) {
        RefuseConversion(name, value);
    }
}

bool Flag(const std::string& name, const std::string& value) {
    try {
        return platform::CBool(platform::Variant(value));
    } catch (const Error&) {
        RefuseConversion(name, value);
    }
}

// The text is tested before it is converted, so a refusal does not depend on the conversion
// raising an error.
double InvariantNumber(const std::string& name, const std::string& value) {
    if (!Utilities().IsUsDblStr(value)) {
        RefuseConversion(name, value);
    }
    return Utilities().GetDblFromUsStr(value);
}

} // namespace

// The timing settings come for every zone, and a second file adds those of navigation or image
// zones. Text and empty zones have the timings alone.
std::shared_ptr<platform::XmlDocument> LayoutZone::GetSettingsDom() {
    LoadZone();
    const std::string folder = LayoutFolder(Utility());
    auto document = platform::XmlDocument::Create();
    document->load(folder + "DefaultZoneSettings.xml");
    auto number = [](double value) { return platform::CStr(platform::Variant(value)); };
    SetSettingOverride(*document, "StartShowDelay", number(startShowDelay_));
    SetSettingOverride(*document, "StartFadeIn", number(startFadeIn_));
    SetSettingOverride(*document, "StartHideDelay", number(startHideDelay_));
    SetSettingOverride(*document, "StartFadeOut", number(startFadeOut_));
    const long bit = ZoneTypeBit(zoneType_);
    if (bit == 1) {
        AppendSettingsFile(*document, folder + "NavZoneSettings.xml");
        // A root below 1 is shown as the site's own feature. This changes the document only;
        // navRoot_ keeps its value.
        long root = navRoot_;
        if (root < 1) {
            auto site = Utility() ? Utility()->Site() : nullptr;
            root = site ? site->SiteFeatureId() : 0;
        }
        SetSettingOverride(*document, "NavRoot", Id(root));
        SetSettingOverride(*document, "NavDirection", navDirection_);
        SetSettingOverride(*document, "NavDivider", navDivider_);
        SetSettingOverride(*document, "NavDepth", Id(navDepth_));
        // The signed offset is split into a direction and a size of at least 1. Offset -3 is shown
        // as "2" and "3", offset 0 as "0" and "1". UpdateSettings puts the two together again.
        SetSettingOverride(*document, "NavShowFrom", navOffset_ == 0 ? "0" : navOffset_ > 0 ? "1" : "2");
        SetSettingOverride(*document, "NavOffsetAbs", Id(std::max(std::labs(navOffset_), 1L)));
        SetSettingOverride(*document, "InlineChildNav", inlineChildNav_ ? "True" : "False");
        auto settings = document->selectSingleNode("//settings");
        if (navDepth_ >= 2 && settings) {
            auto section = document->createElement("section");
            section->setAttribute("name", "Fly-out Navigation");
            settings->appendChild(section);
            const std::map<long, long> directions = GetNavLevelDirections();
            // Levels 1 to 9 are offered whatever the depth of the zone, and UpdateSettings stores
            // directions just for levels below 10.
            for (long level = 1; level <= 9; ++level) {
                const auto found = directions.find(level);
                const long direction = found == directions.end() ? 0 : found->second;
                auto setting = document->createElement("setting");
                // UpdateSettings reads the level back from the end of this name, so prefix and
                // number must stay together.
                setting->setAttribute("name", std::string(kFlyoutDirection) + Id(level));
                setting->setAttribute("displayname", "Depth " + Id(level) + " Direction");
                setting->setAttribute("type", "integer");
                setting->setAttribute("editor", "DropDown");
                setting->setAttribute("forceselection", "1");
                auto override = document->createElement("override");
                override->text(Id(direction));
                setting->appendChild(override);
                for (const auto& [value, text] : {std::pair{"0", "Vertical"}, std::pair{"1", "Horizontal"}}) {
                    auto option = document->createElement("option");
                    option->setAttribute("value", value);
                    option->text(text);
                    setting->appendChild(option);
                }
                section->appendChild(setting);
            }
        }
    } else if (bit == 4) {
        AppendSettingsFile(*document, folder + "ImageZoneSettings.xml");
        auto features = Utility() ? Utility()->Features() : nullptr;
        // If the image is not found, its settings still appear, without overrides.
        if (auto image = features ? features->GetImage(imageId_) : nullptr) {
            SetSettingOverride(*document, "Image", image->Image());
            SetSettingOverride(*document, "AltText", image->Alt());
            SetSettingOverride(*document, "Href", image->Href());
            SetSettingOverride(*document, "Title", image->Title());
            SetSettingOverride(*document, "NewWin", image->NewWindow() ? "True" : "False");
        }
    }
    return document;
}

// Works in two passes: the first converts all values into a pending record, the second applies
// them to the fields, the image and the fly-out levels. The zone's fields are then written by
// Update.
void LayoutZone::UpdateSettings(platform::XmlNode* settingsElement) {
    LoadZone();
    if (!settingsElement) {
        return;
    }
    const auto settings = settingsElement->selectNodes("setting");
    // Only direct children count here. An element whose settings all sit deeper is left at this
    // point, before the nested direction settings are looked for.
    if (settings.length() == 0) {
        return;
    }
    std::shared_ptr<ImageObject> image;
    // In a zone of another type the image stays null. Image settings are then still read and
    // checked, but not applied.
    if (ZoneTypeBit(zoneType_) == 4) {
        auto features = Utility() ? Utility()->Features() : nullptr;
        image = features ? features->GetImage(imageId_) : nullptr;
    }
    // Every value is converted and checked before the first change, so a refusal writes nothing.
    struct Pending {
        // An empty optional means that the document did not have the setting, so the field keeps
        // its value.
        std::optional<double> timing[4];
        std::optional<std::string> imageText[4];
        std::optional<bool> newWindow;
        std::optional<long> navRoot, navDepth, showFrom, offsetAbs;
        std::optional<std::string> navDirection, navDivider;
        std::optional<bool> inlineChildNav;
        std::vector<std::pair<long, long>> directions;
    } pending;
    // One index walks both name lists, so their order is fixed: the first must match the timings
    // array below, the second the image setters that are called by index.
    constexpr const char* kTimings[] = {"StartShowDelay", "StartFadeIn", "StartHideDelay", "StartFadeOut"};
    constexpr const char* kImageTexts[] = {"Image", "AltText", "Href", "Title"};
    for (long i = 0; i < settings.length(); ++i) {
        const auto& setting = settings.item(i);
        // A setting without a name reads as an empty one and matches nothing.
        const std::string name = setting->getAttribute("name").value_or("");
        const std::string value = setting->text();
        for (int t = 0; t < 4; ++t) {
            if (name == kTimings[t]) {
                pending.timing[t] = InvariantNumber(name, value);
            }
            if (name == kImageTexts[t]) {
                pending.imageText[t] = value;
            }
        }
        if (name == "NewWin") {
            pending.newWindow = Flag(name, value);
        } else if (name == "NavRoot") {
            pending.navRoot = WholeNumber(name, value);
        } else if (name == "NavDepth") {
            pending.navDepth = WholeNumber(name, value);
        } else if (name == "NavDirection") {
            pending.navDirection = value;
        } else if (name == "NavDivider") {
            if (platform::Len(value) > kNavDividerSize) {
                throw Error(ErrorNumber::InvalidProcedureCall, "LayoutZone",
                            "The navigation divider holds more than " + Id(kNavDividerSize) + " characters.");
            }
            pending.navDivider = value;
        } else if (name == "NavShowFrom") {
            pending.showFrom = WholeNumber(name, value);
        } else if (name == "NavOffsetAbs") {
            pending.offsetAbs = WholeNumber(name, value);
        } else if (name == "InlineChildNav") {
            pending.inlineChildNav = Flag(name, value);
        }
    }
    // The search goes to any depth because GetSettingsDom puts these settings inside a section
    // element.
    const auto flyoutSettings = settingsElement->selectNodes(".//setting[starts-with(@name, 'flyoutdirection')]");
    for (long i = 0; i < flyoutSettings.length(); ++i) {
        const auto& setting = flyoutSettings.item(i);
        const std::string name = setting->getAttribute("name").value_or("");
        // What follows the prefix is the level: "flyoutdirection3" gives 3.
        const long level = WholeNumber(name, name.substr(kFlyoutDirection.size()));
        pending.directions.emplace_back(level, WholeNumber(name, setting->text()));
    }

    // The changes begin here, in the same order as the names in kTimings.
    double* timings[] = {&startShowDelay_, &startFadeIn_, &startHideDelay_, &startFadeOut_};
    for (int t = 0; t < 4; ++t) {
        if (pending.timing[t]) {
            *timings[t] = *pending.timing[t];
        }
    }
    if (image) {
        if (pending.imageText[0]) {
            image->Image(*pending.imageText[0]);
        }
        if (pending.imageText[1]) {
            image->Alt(*pending.imageText[1]);
        }
        if (pending.imageText[2]) {
            image->Href(*pending.imageText[2]);
        }
        if (pending.imageText[3]) {
            image->Title(*pending.imageText[3]);
        }
        if (pending.newWindow) {
            image->NewWindow(*pending.newWindow);
        }
    }
    bool navigationChanged = false;
    if (pending.navRoot) {
        navRoot_ = *pending.navRoot;
    }
    if (pending.navDepth) {
        navDepth_ = *pending.navDepth;
    }
    if (pending.navDirection) {
        navDirection_ = *pending.navDirection;
        navigationChanged = true;
    }
    if (pending.navDivider) {
        navDivider_ = *pending.navDivider;
        navigationChanged = true;
    }
    // Sets the sign of the offset and keeps its size, with 1 as the least. Offset -3 with value 1
    // becomes 3, and offset 0 with value 2 becomes -1. Another value leaves the offset alone.
    if (pending.showFrom) {
        if (*pending.showFrom == 0) {
            navOffset_ = 0;
        } else if (*pending.showFrom == 1) {
            navOffset_ = std::max(std::labs(navOffset_), 1L);
        } else if (*pending.showFrom == 2) {
            navOffset_ = std::min(-std::labs(navOffset_), -1L);
        }
    }
    if (pending.inlineChildNav) {
        inlineChildNav_ = *pending.inlineChildNav;
    }
    // Sets the size under the sign chosen just above, so it has to come second: from offset 0,
    // show-from 2 gives -1 and size 3 then makes it -3. An offset of 0 has no sign and stays 0,
    // and sizes below 1 are ignored.
    if (pending.offsetAbs && *pending.offsetAbs > 0) {
        navOffset_ = navOffset_ > 0 ? *pending.offsetAbs : navOffset_ < 0 ? -*pending.offsetAbs : 0;
    }
    if (image) {
        image->Update();
    }
    for (const auto& [level, direction] : pending.directions) {
        // The level below needs its tag too, because BuildFlyoutJs places a holder by the
        // direction of the level above it. Level 9 reaches up to 11, still within the levels
        // collected there.
        if (level < 10) {
            EnsureLevelTag(level);
            EnsureLevelTag(level + 1);
            EnsureLevelTag(level + 2);
            SetNavLevelDirection(level, direction);
        }
        navigationChanged = true;
    }
    // The stored script was built from the old values. Once it is empty, GetFlyoutJs builds a new
    // one the next time it is asked, provided the zone has a fly-out sheet.
    if (navigationChanged) {
        flyoutJs_.clear();
    }
    // Runs even if only image settings came in. A depth raised above 1 makes it create the fly-out
    // sheet when the zone has none.
    Update();
}

} // namespace wq
