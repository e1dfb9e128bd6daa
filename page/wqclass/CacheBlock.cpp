/*
 * Gathers what a rendered piece of the page needs besides its html, such as scripts, file links, a
 * redirect, titles and cookies, and stores it with the html as a cache text. That text has one
 * "name: value" line per item, a blank line, then the html. ReadCache restores these members from
 * such a text, and WriteCache produces it under a key reduced to the parts the output depends on.
 * MergeInto hands the page-level effects to an enclosing block and PassSideEffectsTo the scripts,
 * so a nested block has the same effect whether rendered or read from cache.
 */
#include "page/wqclass/CacheBlock.h"

#include "core/common/Patterns.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateInstance.h"
#include "page/PageCommon.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/MatchCollection.h"

#include <utility>

namespace wq::page {

namespace {

// A header value on one line: "\", CR and LF escaped, so no value can forge a line of its own.
std::string EscapeHeader(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        // The backslash is escaped too, so that a value holding a backslash followed by the letter
        // n comes back as those two characters and not as a line feed.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string UnescapeHeader(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has no partner and is kept as it is. After a backslash, any
        // character other than r and n stands for itself, which also turns a doubled backslash
        // into one.
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            out += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

// The text split at "|" into at most `parts` pieces (the last keeps any further "|").
std::vector<std::string> SplitParts(std::string_view text, std::size_t parts) {
    std::vector<std::string> pieces;
    // With parts 3, "0|12|/a|b" gives "0", "12" and "/a|b". Fewer bars give fewer pieces, but
    // there is at least one, even for an empty text; callers check the count before indexing.
    while (pieces.size() + 1 < parts) {
        const auto bar = text.find('|');
        if (bar == std::string_view::npos) {
            break;
        }
        pieces.emplace_back(text.substr(0, bar));
        text.remove_prefix(bar + 1);
    }
    pieces.emplace_back(text);
    return pieces;
}

std::string OneLine(std::string_view value) {
    return patterns::MakeRegExp("[\\r\\n]+", true).Replace(value, " ");
}

} // namespace

// Makes a script fit inside a double-quoted script string. A quote becomes a placeholder instead
// of a backslash escape, and line ends are dropped without a blank, so statements must be
// separated by semicolons and not by line ends.
std::string EscapeAjaxText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '"') {
            out += "&wqAjaxQuot;";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

void CacheBlock::Configure(WqClass* page, std::shared_ptr<FormTemplateInstance> instance, long ttl,
                           std::string parentParams, long startPoint) {
    page_ = page;
    instance_ = std::move(instance);
    ttl_ = ttl;
    parentParams_ = std::move(parentParams);
    startPoint_ = startPoint;
}

void CacheBlock::ShutDown() {
    fileLinks_.clear();
    page_ = nullptr;
}

std::string CacheBlock::GetAjaxListenerJs() const {
    // Each listener was added with a comma in front, so the first character is dropped.
    return listeners_.empty() ? listeners_ : listeners_.substr(1);
}

void CacheBlock::AddAjaxListenerJs(std::string_view js) {
    if (!js.empty()) {
        listeners_ += ",";
        listeners_ += js;
    }
}

void CacheBlock::AddRequirement(long bit) {
    // Keeps the shift within the positive range of a 32-bit long; other bit numbers are ignored.
    // Bit 3, for instance, adds 8 to the mask.
    if (bit >= 0 && bit < 31) {
        required_ |= 1L << bit;
    }
}

void CacheBlock::SetRedirect(std::string_view url, long type) {
    // The first redirect wins, and its type is stored with it, so a later call can change neither.
    if (redirectUrl_.empty() && !url.empty()) {
        redirectUrl_ = std::string(url);
        redirectType_ = type;
    }
}

void CacheBlock::AddFileLink(std::string_view url, std::string_view id) {
    for (FileLink& link : fileLinks_) {
        // A url is kept once. Adding it again replaces its id but not its place, so the order of
        // the links is that of their first appearance.
        if (link.Url() == url) {
            link.SetId(std::string(id));
            return;
        }
    }
    fileLinks_.emplace_back(std::string(id), std::string(url), false);
}

// A later value replaces an earlier one of the same name and moves to the end: "a=1&b=2" with
// "a=3" added becomes "b=2&a=3".
void CacheBlock::AddQueryCookies(std::string_view text) {
    if (text.empty()) {
        return; // nothing to add, and no stray "&"
    }
    const auto names = patterns::MakeRegExp("(?:^|&)([^=]+)=[^&]*", true).Execute(text);
    for (long i = 0; i < names.Count(); ++i) {
        // The name goes into a pattern below, so characters such as "." must be escaped to match
        // only themselves.
        const std::string name = Common::RegExpEscape(platform::CStr(names.Item(i).SubMatches(0)));
        queryCookies_ = patterns::MakeRegExp("(?:^|&)" + name + "=[^&]*", true).Replace(queryCookies_, "");
        if (queryCookies_.starts_with('&')) {
            queryCookies_.erase(0, 1); // the first pair went with its leading "^"
        }
    }
    if (!queryCookies_.empty()) {
        queryCookies_ += "&";
    }
    queryCookies_ += text;
}

void CacheBlock::SetFirst(std::string& field, std::string_view value) {
    // The first value that is not empty wins; an empty one leaves the field open for a later call.
    if (field.empty()) {
        field = OneLine(value);
    }
}

void CacheBlock::SetCanonicalUrl(std::string_view url) {
    if (!canonical_.empty() || url.empty()) {
        return;
    }
    std::string value = OneLine(url);
    // A relative address is completed with the visit's protocol, domain and port: "shop" first
    // becomes "/shop" and then gets these in front.
    if (value.find("://") == std::string::npos) {
        if (!value.starts_with('/')) {
            value.insert(0, "/");
        }
        const auto visit = page_ ? page_->Visit() : nullptr;
        value.insert(0, visit ? visit->GetDefaultDomainPortAndProtocol() : std::string());
    }
    // Without a page or a visit there is no domain to add. The address is then still relative and
    // is not stored, which leaves the field free for a later call.
    if (value.find("://") != std::string::npos) {
        canonical_ = std::move(value);
    }
}

// The feature, instance, start point and parent parameters are part of both forms of the key. With
// allParts false, the visitor's parts are set to 0 or empty unless required: output that requires
// only the user keeps userId 42 but gets loggedIn 0, so it is stored once for both login states.
CacheKey CacheBlock::Key(bool allParts) const {
    CacheKey current = page_ ? page_->CurrentCacheKey() : CacheKey{};
    current.featureId = instance_ ? instance_->FeatureId() : 0;
    current.instanceId = instance_ ? instance_->InstanceId() : 0;
    current.startPoint = startPoint_;
    current.parentParams = parentParams_;
    if (allParts) {
        return current;
    }
    // only the parts the output declared that it varies by
    const auto part = [this](long bit, long value) { return IsRequired(bit) ? value : 0; };
    current.userId = part(CacheRequiresUser, current.userId);
    current.groupList = IsRequired(CacheRequiresUserGroups) ? current.groupList : std::string();
    current.quirks = part(CacheRequiresQuirks, current.quirks);
    current.ie = part(CacheRequiresIe, current.ie);
    current.ieBelow9 = part(CacheRequiresIeBelow9, current.ieBelow9);
    current.loggedIn = part(CacheRequiresLoggedIn, current.loggedIn);
    current.associateId = part(CacheRequiresAssociate, current.associateId);
    return current;
}

bool CacheBlock::ReadCache() {
    if (!page_) {
        return false;
    }
    // The full key is used for reading, because what the output varies by is itself recorded in
    // the file's required line.
    const auto text = page_->Templates().GetCacheFile(Key(true));
    return text && LoadCacheFileText(*text);
}

bool CacheBlock::LoadCacheFileText(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string html;
    std::size_t position = 0;
    while (position < text.size()) {
        const auto end = text.find('\n', position);
        std::string_view line =
            text.substr(position, end == std::string_view::npos ? std::string_view::npos : end - position);
        position = end == std::string_view::npos ? text.size() : end + 1;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // The first empty line ends the headers, and everything after it is html, blank lines
        // included. A text without such a line, as written for a redirect, gives empty html.
        if (line.empty()) {
            html = std::string(text.substr(position));
            break;
        }
        const auto colon = line.find(':');
        // A line without a colon and a blank after it is skipped. Only the first colon counts, so
        // a value may contain more of them.
        if (colon == std::string_view::npos || colon + 1 >= line.size() || line[colon + 1] != ' ') {
            continue;
        }
        headers.emplace_back(std::string(line.substr(0, colon)), UnescapeHeader(line.substr(colon + 2)));
    }
    // A damaged line makes the whole file no cache: check before anything changes.
    for (const auto& [name, value] : headers) {
        if ((name == "file" && SplitParts(value, 3).size() < 3) ||
            (name == "redirect" && SplitParts(value, 2).size() < 2)) {
            return false;
        }
    }
    // Plain text headers and the members they fill. A new one has to be added here and in
    // CacheFileText under the same name, since unknown names are ignored without an error.
    const std::pair<std::string_view, std::string*> texts[] = {
        {"onload", &onload_},
        {"cleanups", &cleanUps_},
        {"querycookies", &queryCookies_},
        {"titlepagewildcard", &titlePageWildcard_},
        {"titlequerywildcard", &titleQueryWildcard_},
        {"metakeywords", &metaKeywords_},
        {"metadescription", &metaDescription_},
        {"canonical", &canonical_},
        {"pagehitmemovalue", &pageHitMemoValue_},
        {"pagehitlinktext", &pageHitLinkText_},
    };
    for (const auto& [name, value] : headers) {
        if (name == "file") {
            const auto parts = SplitParts(value, 3);
            // The first piece is not used, but it has to be there for the count of three.
            AddFileLink(parts[2], parts[1]);
        } else if (name == "ajax") {
            // The line holds the whole joined list. It is added back as one item with one comma in
            // front, which restores the same text as before: "A,B" becomes ",A,B".
            AddAjaxListenerJs(value);
        } else if (name == "redirect") {
            const auto parts = SplitParts(value, 2);
            SetRedirect(parts[1], Common::ToLong(platform::Variant(parts[0]), 0));
        } else if (name == "required") {
            required_ = Common::ToLong(platform::Variant(value), 0);
        } else if (name == "pagehitlongvalue") {
            pageHitLongValue_ = Common::ToLong(platform::Variant(value), 0);
        } else if (name == "pagehitlogreferer") {
            pageHitLogReferer_ = value == "1";
        } else if (name == "pagehitloglinkquerystring") {
            pageHitLogLinkQueryString_ = value == "1";
        } else {
            for (const auto& [known, field] : texts) {
                if (name == known) {
                    *field = value;
                }
            }
        }
    }
    cachedHtml_ = std::move(html);
    return true;
}

std::string CacheBlock::CacheFileText(std::string_view html) const {
    const auto line = [](std::string_view name, std::string_view value) {
        return std::string(name) + ": " + EscapeHeader(value) + "\r\n";
    };
    // A redirect is stored alone: the html and all other effects are left out, as is the blank
    // line.
    if (!redirectUrl_.empty()) {
        return line("redirect", std::to_string(redirectType_) + "|" + redirectUrl_);
    }
    std::string text = line("required", std::to_string(required_));
    for (const FileLink& link : fileLinks_) {
        // The url comes last because SplitParts leaves further bars in the last piece, so a url
        // containing "|" survives the round trip.
        text += line("file", "0|" + link.Id() + "|" + link.Url());
    }
    const std::pair<std::string_view, std::string> optional[] = {
        {"ajax", GetAjaxListenerJs()},
        {"onload", onload_},
        {"cleanups", cleanUps_},
        {"querycookies", queryCookies_},
        {"titlepagewildcard", titlePageWildcard_},
        {"titlequerywildcard", titleQueryWildcard_},
        {"metakeywords", metaKeywords_},
        {"metadescription", metaDescription_},
        {"canonical", canonical_},
    };
    for (const auto& [name, value] : optional) {
        if (!value.empty()) {
            text += line(name, value);
        }
    }
    // Numbers of 0 or less and flags that are off are not written; on reading, the member then
    // simply keeps its value.
    if (pageHitLongValue_ > 0) {
        text += line("pagehitlongvalue", std::to_string(pageHitLongValue_));
    }
    if (!pageHitMemoValue_.empty()) {
        text += line("pagehitmemovalue", pageHitMemoValue_);
    }
    if (pageHitLogReferer_) {
        text += line("pagehitlogreferer", "1");
    }
    if (pageHitLogLinkQueryString_) {
        text += line("pagehitloglinkquerystring", "1");
    }
    if (!pageHitLinkText_.empty()) {
        text += line("pagehitlinktext", pageHitLinkText_);
    }
    text += "\r\n";
    text += html;
    return text;
}

void CacheBlock::WriteCache(std::string_view html) {
    // PreventCaching anywhere in the block, or in a nested block merged into it, ends up here and
    // stops the write.
    if (noCaching_ || !page_) {
        return;
    }
    // Parent parameters and query cookies are not reduced in Key, so whether the output depends on
    // them is passed separately.
    page_->Templates().CreateCacheFile2(Key(false), ttl_, IsRequired(CacheRequiresParentParams),
                                        IsRequired(CacheRequiresQueryCookies), CacheFileText(html));
}

// Copies into the parent without changing this block. A redirect or canonical address the parent
// already has is kept, while a file link with the same url takes this block's id.
void CacheBlock::MergeInto(CacheBlock& parent) const {
    parent.SetRedirect(redirectUrl_, redirectType_);
    for (const FileLink& link : fileLinks_) {
        parent.AddFileLink(link.Url(), link.Id());
    }
    if (!queryCookies_.empty()) {
        parent.AddQueryCookies(queryCookies_);
    }
    // The parent's html contains this block's html, so caching the parent would cache this output
    // as well.
    if (noCaching_) {
        parent.PreventCaching();
    }
    parent.SetTitlePageWildcard(titlePageWildcard_);
    parent.SetTitleQueryWildcard(titleQueryWildcard_);
    parent.SetMetaKeywords(metaKeywords_);
    parent.SetMetaDescription(metaDescription_);
    parent.SetCanonicalUrl(canonical_);
    parent.SetPageHitLongValue(pageHitLongValue_);
    parent.SetPageHitMemoValue(pageHitMemoValue_);
    parent.SetPageHitLinkText(pageHitLinkText_);
    if (pageHitLogReferer_) {
        parent.SetPageHitLogReferer();
    }
    if (pageHitLogLinkQueryString_) {
        parent.SetPageHitLogLinkQueryString();
    }
    // The parent varies by whatever its content varies by. The parent parameters are the
    // exception, since each block has its own. A requirement numbered above CacheRequiresAssociate
    // would not be passed on by this loop.
    for (long bit = 0; bit <= CacheRequiresAssociate; ++bit) {
        if (bit != CacheRequiresParentParams && IsRequired(bit)) {
            parent.AddRequirement(bit);
        }
    }
}

// Takes any content block as target. For an AjaxListener, the listeners gathered here become its
// children and the scripts part of its own onload and clean-up texts.
void CacheBlock::PassSideEffectsTo(IContentBlock& block) const {
    block.AddOnload(onload_);
    block.AddCleanUps(cleanUps_);
    block.AddAjaxListenerJs(GetAjaxListenerJs());
}

} // namespace wq::page
