/*
 * Collects CSS rules in two growing strings, one for pages and one for e-mail, and gives them out
 * as a style element or as files. A caller configures the writer, then calls StartTag for a rule
 * and AddAttribute for its declarations; the next StartTag and both outputs close an open rule by
 * themselves. media_ picks the string that Text returns, so it changes just when a new rule opens,
 * after the old one was closed in its own string. A refused selector leaves ruleOpen_ false, so
 * the declarations that follow it are dropped.
 */
#include "core/styles/StyleSheet.h"

#include "core/common/WholeFile.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/automation/Error.h"
#include "platform/scripting/FileSystem.h"

namespace wq {

namespace {

bool HasControl(std::string_view text) {
    for (const char c : text) {
        // The cast keeps bytes above 0x7F, as in UTF-8 text, from turning negative where char is
        // signed and so counting as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

// Empty text passes, which lets a caller leave out the subfolder; WriteFilesTo tests for an empty
// stem itself. Dots and slashes fail, so the name cannot lead out of the folder.
bool IsFileNamePart(std::string_view text) {
    for (const char c : text) {
        const bool allowed =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

platform::RegExp Pattern(std::string_view pattern, bool ignoreCase) {
    platform::RegExp regExp;
    regExp.Pattern(pattern);
    regExp.IgnoreCase(ignoreCase);
    return regExp;
}

} // namespace

// The first group of navLinks_ holds the selector without its ":hover" and the second the ":hover"
// itself; Widen needs both. The other three patterns are just tested.
StyleSheet::StyleSheet()
    : navLinks_(Pattern(R"((^\.LO(?:navlink|heading\d+|child)(?:selected)?\d+(?: A)?)(:hover)?$)", true)),
      zones_(Pattern(R"(^\.LOzone\d+(?: A)?(:hover)?$)", false)),
      prompts_(Pattern(R"(^\.(?:forminputprompt|pagelink|sectionlink))", false)),
      basketLinks_(
          Pattern(R"(^\.(?:emptybasketlink|continueshoppinglink|continuetocheckoutlink|returntobasketlink))", false)) {}

bool StyleSheet::IsSafeSelector(std::string_view selector) {
    return selector.find_first_of("{};<") == std::string_view::npos && !HasControl(selector);
}

bool StyleSheet::IsSafePropertyName(std::string_view name) {
    return IsSafeSelector(name);
}

bool StyleSheet::IsSafePropertyValue(std::string_view value) {
    return value.find_first_of("{}<") == std::string_view::npos && !HasControl(value);
}

void StyleSheet::Configure(IUtility* utility) {
    utility_ = utility;
    SetFileMode(true);
}

// Text appended earlier keeps its form, so the mode has to be set before the first rule.
void StyleSheet::SetFileMode(bool fileMode) {
    fileMode_ = fileMode;
    lineBreak_ = fileMode ? "\r\n" : "\\n";
}

std::string& StyleSheet::Text() {
    return media_ == 1 ? emailText_ : pageText_;
}

std::string StyleSheet::Escaped(std::string_view text) const {
    if (fileMode_) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == '"' || c == '\'') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string StyleSheet::Widen(const std::string& selector) const {
    const std::string& s = selector;
    if (s.rfind(".basefont", 0) == 0) {
        // Puts a td behind the class: ".basefont a" becomes ".basefont a, .basefont td a".
        return s + ", " + Pattern(R"(^(.basefont\S*)(.*)$)", false).Replace(s, "$1 td$2");
    }
    if (s.rfind("h1", 0) == 0) {
        return s + ", .heading";
    }
    if (navLinks_.Test(s)) {
        std::string widened = s + ", li span" + s;
        const auto matches = navLinks_.Execute(s);
        // Submatches count from 0, so 1 is the ":hover" group. ".LOnavlink3:hover" also gets "li
        // span.LOnavlink3:hover" and "li span.LOnavlink3.hover", the class form of the hover
        // state.
        if (!matches.Item(0).SubMatchText(1).empty()) {
            widened += ", li span" + navLinks_.Replace(s, "$1") + ".hover";
        }
        return widened;
    }
    if (zones_.Test(s)) {
        return s + ", .LOEl " + s;
    }
    if (prompts_.Test(s)) {
        return s + ", td" + s;
    }
    if (basketLinks_.Test(s)) {
        return s + ", span" + s;
    }
    return s;
}

void StyleSheet::StartTag(long media, std::string_view selector) {
    EndTag();
    if (!IsSafeSelector(selector)) {
        Report("StartTag", "Selector refused: " + std::string(selector));
        return;
    }
    media_ = media;
    // Keeps the selector as given, not widened, because AddAttribute compares it with .heading and
    // .subheading.
    selector_ = selector;
    Text() += Escaped(Widen(selector_)) + "{" + lineBreak_;
    ruleOpen_ = true;
}

void StyleSheet::AddAttribute(std::string_view name, std::string_view value) {
    if (!ruleOpen_ || selector_ == ".heading" || selector_ == ".subheading") {
        return;
    }
    if (!IsSafePropertyName(name) || !IsSafePropertyValue(value)) {
        Report("AddAttribute", "Declaration refused in " + selector_ + ": " + std::string(name));
        return;
    }
    Text() += Escaped(name) + ":" + Escaped(value) + ";";
}

void StyleSheet::EndTag() {
    if (ruleOpen_) {
        Text() += "}" + lineBreak_;
    }
    ruleOpen_ = false;
}

std::string StyleSheet::GetStyleBlock() {
    EndTag();
    // Outside file mode the quotes carry a backslash, since the block then stands inside a script
    // string.
    const std::string open = fileMode_ ? "<style type=\"text/css\">" : "<style type=\\\"text/css\\\">";
    return open + lineBreak_ + "<!--" + lineBreak_ + pageText_ + "-->" + lineBreak_ + "</style>";
}

void StyleSheet::WriteFiles(std::string_view stem) {
    WriteFilesTo({}, stem);
}

// Throws when there is no visit. WriteFilesTo catches that error, while FilesExist passes it on to
// its caller.
std::string StyleSheet::Folder(std::string_view subfolder) const {
    const Visit* visit = utility_ ? utility_->GetVisit() : nullptr;
    if (!visit) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "StyleSheet", "StyleSheet is not configured");
    }
    std::string folder = visit->SitePath() + "/g";
    if (!subfolder.empty()) {
        folder += "/" + std::string(subfolder);
    }
    return folder;
}

void StyleSheet::WriteFilesTo(std::string_view subfolder, std::string_view stem) {
    const std::string message = "Error writing stylesheet: " + std::string(stem);
    if (stem.empty() || !IsFileNamePart(stem) || !IsFileNamePart(subfolder)) {
        Report("WriteStyleSheets", message, "a file name may only hold A-Z, a-z, 0-9, _ and -");
        return;
    }
    try {
        const std::string folder = Folder(subfolder);
        EndTag();
        // FilesExist looks for this file alone, so writing it even without page rules makes the
        // style sheet count as present.
        WriteWholeFile(folder + "/" + std::string(stem) + "ie.css", pageText_, "StyleSheet");
        if (!emailText_.empty()) {
            WriteWholeFile(folder + "/" + std::string(stem) + "email.css", emailText_, "StyleSheet");
        }
    } catch (const Error& e) {
        Report("WriteStyleSheets", message, e.Description());
    }
}

bool StyleSheet::FilesExist(std::string_view subfolder, std::string_view stem) {
    if (!IsFileNamePart(stem) || !IsFileNamePart(subfolder)) {
        return false;
    }
    return platform::FileSystem().FileExists(Folder(subfolder) + "/" + std::string(stem) + "ie.css");
}

std::string StyleSheet::GetFileUrl(std::string_view subfolder, std::string_view stem, long media) const {
    std::string url = "../g";
    if (!subfolder.empty()) {
        url += "/" + std::string(subfolder);
    }
    return url + "/" + std::string(stem) + (media == 1 ? "email.css" : "ie.css");
}

void StyleSheet::Report(std::string_view method, std::string_view message, std::string_view description) {
    if (Visit* visit = utility_ ? utility_->GetVisit() : nullptr) {
        visit->ReportError("StyleSheet", method, message, "StyleSheet", description);
    }
}

} // namespace wq
