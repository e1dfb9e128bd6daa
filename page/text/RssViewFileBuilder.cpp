/*
 * Builds an RSS 2.0 feed from the records of a form template and sends it to the visitor, keeps it
 * as a file in the site's folder, or both. Configure sets the page and the base for absolute
 * links; Build then checks the view, loads its XML, and writes the channel and the items page by
 * page. The view's XML maps roles such as title or publication date to query field ids, which are
 * resolved against a page's first record and kept in itemIds_ for WriteItem. WriteChannel also
 * sets ttl_, which later decides how long SaveAndSchedule keeps the file.
 */
#include "page/text/RssViewFileBuilder.h"

#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateView.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/formTemplate.h"
#include "page/PageCommon.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "platform/automation/Error.h"
#include "platform/regexp/RegExp.h"
#include "platform/scripting/Paths.h"
#include "platform/xml/XmlDocument.h"

#include "core/common/Patterns.h"

#include <filesystem>
#include <fstream>

namespace wq::page {

namespace {

constexpr std::string_view kClass = "RssViewFileBuilder";
constexpr long kDefaultTtlMinutes = 60;

// The item roles in the order they are resolved, and whether the record must carry the field (the two URL-type roles
// are codes, read without the check).
struct ItemRoleDef {
    long role;
    bool recordCheck;
};
// LoadItemFieldIds stores the id of entry i in itemIds_[i], and WriteItem reads that array by
// ItemRole. The entries must therefore stand in the order of that enumeration, and there must be
// ItemRoleCount of them.
constexpr ItemRoleDef kItemRoles[] = {
    {FormTemplateViewItemTitleField, true},       {FormTemplateViewItemDescriptionField, true},
    {FormTemplateViewItemCategoryField, true},    {FormTemplateViewItemCategoryDomainField, true},
    {FormTemplateViewItemAuthorEmailField, true}, {FormTemplateViewItemAuthorNameField, true},
    {FormTemplateViewItemCommentsUrlField, true}, {FormTemplateViewItemCommentsUrlTypeField, false},
    {FormTemplateViewItemArticleUrlField, true},  {FormTemplateViewItemArticleUrlTypeField, false},
    {FormTemplateViewItemEnclosureField, true},   {FormTemplateViewItemPubDateField, true},
    {FormTemplateViewItemLatitudeField, true},    {FormTemplateViewItemLongitudeField, true},
    {FormTemplateViewItemMediaTitleField, true},  {FormTemplateViewItemMediaDescriptionField, true},
    {FormTemplateViewItemMediaFileField, true},   {FormTemplateViewItemMediaThumbnailField, true},
};

std::string RoleXPath(long role) {
    return "FormTemplateView/Field[@type='" + std::to_string(role) + "']";
}

// An empty name leaves the email alone, without an empty pair of brackets after it.
std::string WithName(const std::string& email, const std::string& name) {
    return name.empty() ? email : email + " (" + name + ")";
}

} // namespace

void RssViewFileBuilder::Configure(WqClass& page, std::string_view pageUrl) {
    page_ = &page;
    generatingUrl_ = pageUrl;
    // Keeps the scheme and host, and a leading "/sites/" with its number if the path has one: a
    // path of /sites/12/news/page leaves a base ending in /sites/12. An address without "//" does
    // not match and leaves the base empty.
    static const platform::RegExp kBase = patterns::MakeRegExp(R"(^[^/]*//[^/]*(?:/sites/\d+)?)");
    const platform::MatchCollection matches = kBase.Execute(generatingUrl_);
    baseUrl_ = matches.Count() > 0 ? matches.begin()->Value() : std::string();
}

WqClass& RssViewFileBuilder::Page() const {
    if (!page_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    return *page_;
}

// Only a leading "../" is rewritten, and cutting two characters keeps the slash: "../files/a.png"
// becomes the base followed by "/files/a.png". Other addresses come back unchanged.
std::string RssViewFileBuilder::MakeAbsoluteUrl(std::string_view url) const {
    if (url.substr(0, 3) == "../") {
        return baseUrl_ + std::string(url.substr(2));
    }
    return std::string(url);
}

std::string RssViewFileBuilder::MakeLinksAbsolute(std::string_view html) const {
    // Only double-quoted src and href values that begin with "../" match, in any letter case. The
    // group holds the attribute up to its opening quote, so "$1" puts that back in front of the
    // base.
    platform::RegExp pattern = patterns::MakeRegExp(R"(((?:src|href)=")\.\./)");
    pattern.IgnoreCase(true);
    pattern.Global(true);
    // the base URL is text of the replacement: a "$" in it stays a "$"
    std::string base;
    for (const char c : baseUrl_) {
        base += c == '$' ? std::string("$$") : std::string(1, c);
    }
    return pattern.Replace(html, "$1" + base + "/");
}

// Returns 0 for a role the view does not define and, with the record check, for a field the record
// lacks. The check also turns -1, the mark of a fixed text, into 0 unless the record has a field
// of that id, so WriteItem leaves such a role out.
long RssViewFileBuilder::GetRoleQueryFieldId(const platform::XmlNode* record, long role, bool recordCheck) const {
    const platform::XmlNodePtr element = viewDom_ ? viewDom_->selectSingleNode(RoleXPath(role)) : nullptr;
    if (!element) {
        return 0;
    }
    const long id = Common::ToLong(platform::Variant(element->getAttribute("queryfieldids").value_or("")), 0);
    if (recordCheck && id != 0) {
        if (!record || !record->selectSingleNode("Field[@FieldId='" + std::to_string(id) + "']")) {
            return 0;
        }
    }
    return id;
}

std::string RssViewFileBuilder::GetFieldValue(const platform::XmlNode* record, long queryFieldId, bool unformatted,
                                              bool textOnly) const {
    // Takes in both the 0 of an unresolved role and the -1 of a fixed text, so callers can pass an
    // id on untested.
    if (queryFieldId <= 0 || !record) {
        return {};
    }
    const platform::XmlNodePtr field =
        record->selectSingleNode("Field[@FieldId='" + std::to_string(queryFieldId) + "']");
    if (!field) {
        return {};
    }
    // The raw value comes from an attribute of the field element and needs no formatter. With this
    // flag set, textOnly has no effect.
    if (unformatted) {
        return field->getAttribute("unformatted").value_or("");
    }
    TextFormatter& formatter = Page().TextFormatterObject();
    return textOnly ? formatter.GetQueryFieldElText(*field, 0)
                    : formatter.GetQueryFieldElHtml(*field, 0, false, nullptr, nullptr, "");
}

std::string RssViewFileBuilder::GetRoleValue(const platform::XmlNode* record, long role, bool unformatted,
                                             bool textOnly) const {
    const platform::XmlNodePtr element = viewDom_ ? viewDom_->selectSingleNode(RoleXPath(role)) : nullptr;
    if (!element) {
        return {};
    }
    const long id = Common::ToLong(platform::Variant(element->getAttribute("queryfieldids").value_or("")), 0);
    // With -1 the view itself carries the value as the text of its element. Such a role works even
    // without a record, so a feed with no records can still have a title and a description.
    if (id == -1) {
        return element->text();
    }
    return GetFieldValue(record, id, unformatted, textOnly);
}

// The code comes from the matching URL-type role. With 1 the address is the href of the link
// inside the field, and empty if there is none; with other codes it is the field's own text.
std::string RssViewFileBuilder::GetLinkFieldValue(const platform::XmlNode& record, long urlFieldId, long code) const {
    if (urlFieldId <= 0) {
        return {};
    }
    if (code == 1) {
        const platform::XmlNodePtr link =
            record.selectSingleNode("Field[@FieldId='" + std::to_string(urlFieldId) + "']/a");
        return link ? link->getAttribute("href").value_or("") : std::string();
    }
    return GetFieldValue(&record, urlFieldId, false, true);
}

void RssViewFileBuilder::LoadItemFieldIds(const platform::XmlNode* record) {
    for (std::size_t i = 0; i < ItemRoleCount; ++i) {
        itemIds_[i] = GetRoleQueryFieldId(record, kItemRoles[i].role, kItemRoles[i].recordCheck);
    }
}

void RssViewFileBuilder::Build(long queryId, long viewId, long instanceId, std::string_view feedUrl,
                               std::string_view parameterString) {
    WqClass& page = Page();
    // This test applies to the response mode alone; the other modes go on to build the feed.
    if (outputMode_ == OutputModeResponse && (!page.WriteOutputOk() || page.RawOutputSent())) {
        return;
    }
    feedUrl_ = feedUrl;
    // Cleared here because WriteChannel can return before it sets the value, and a time to live
    // from an earlier Build would otherwise decide when this file is deleted.
    ttl_ = 0;
    const auto features = page.Visit()->Features();
    const auto view = features->FormTemplateViews()->GetView(viewId);
    if (!view || view->FormTemplateViewType() != FormTemplateRssView) {
        return;
    }
    const long templateId = view->FormTemplateFeatureId();
    // A query id of 0 accepts the view's own template; any other id has to be that template, so a
    // view cannot be combined with a foreign query.
    if ((queryId != 0 && queryId != templateId) || templateId < 1) {
        return;
    }
    if (outputMode_ != OutputModeResponse) {
        (void)CacheFilePath(); // a path out of the site's folder is refused before anything is read
    }
    // Must be set before the first role lookup, since without it every role resolves to 0 or to an
    // empty value.
    viewDom_ = view->GetXmlDom();
    const auto formTemplate = features->FormTemplates()->GetFormTemplate(templateId);
    const std::shared_ptr<QueryOutputPage> query =
        instanceId < 1 ? formTemplate->GetOutputPage2()
                       : formTemplate->GetOutputPageWithInstanceId(instanceId, parameterString, true);
    query->PageSize(firstPageOnly_ ? 10 : 50);
    query->StartPoint(0);

    // Names the fields that are later read through their unformatted attribute: the channel image
    // and the items' date, position and thumbnail. It is put together before any record exists,
    // hence the null record and no check. A role newly read as raw belongs in this list too.
    const std::string unformattedIds =
        std::to_string(GetRoleQueryFieldId(nullptr, FormTemplateViewImageField, false)) + "," +
        std::to_string(GetRoleQueryFieldId(nullptr, FormTemplateViewItemPubDateField, false)) + "," +
        std::to_string(GetRoleQueryFieldId(nullptr, FormTemplateViewItemLatitudeField, false)) + "," +
        std::to_string(GetRoleQueryFieldId(nullptr, FormTemplateViewItemLongitudeField, false)) + "," +
        std::to_string(GetRoleQueryFieldId(nullptr, FormTemplateViewItemMediaThumbnailField, false));

    platform::XmlDocumentPtr records = query->GetExpandedDom3(0, unformattedIds);
    platform::XmlNodePtr first = records->selectSingleNode("FormTemplate/Records/Record");
    // Without records the ids stay 0: no extra namespaces are declared and no items follow, but
    // the channel is still written.
    itemIds_.fill(0);
    if (first) {
        LoadItemFieldIds(first.get());
    }

    platform::XmlWriter writer;
    writer.StartDocument();
    platform::XmlWriter::Attributes rssAttributes = {{"version", "2.0"}, {"xmlns:atom", std::string(kAtomNamespace)}};
    // The namespaces go on the root element, so the ids had to be resolved before it is started.
    // The conditions mirror those in WriteItem: a position needs both latitude and longitude, the
    // media elements need a media file field.
    if (itemIds_[ItemLatitude] > 0 && itemIds_[ItemLongitude] > 0) {
        rssAttributes.emplace_back("xmlns:georss", kGeoRssNamespace);
    }
    if (itemIds_[ItemMediaFile] > 0) {
        rssAttributes.emplace_back("xmlns:media", kMediaNamespace);
    }
    writer.StartElement("rss", rssAttributes);
    writer.StartElement("channel");
    WriteChannel(writer, first.get());

    if (first) {
        long pagesRead = 0;
        const long total = query->TotalRecords(); // counted once a feed
        while (true) {
            // Repeats the lookup for the first page and renews it for the later ones. What a
            // page's first record carries decides the fields for that whole page.
            LoadItemFieldIds(first.get());
            for (const platform::XmlNodePtr& record : records->selectNodes("FormTemplate/Records/Record")) {
                WriteItem(writer, *record, queryId, viewId, instanceId);
            }
            ++pagesRead;
            const long pageSize = query->PageSize();
            // With 120 records and pages of 50, the starts are 0, 50 and 100; after the third page
            // 150 reaches the total and the loop ends. The page size is read back from the query
            // instead of being taken as the number set above, and a size of 0 or less stops the
            // loop, since the start would never advance.
            if (firstPageOnly_ || pageSize <= 0 || pageSize * pagesRead >= total) {
                break;
            }
            query->StartPoint(pageSize * pagesRead);
            records = query->GetExpandedDom3(0, unformattedIds);
            first = records->selectSingleNode("FormTemplate/Records/Record");
            // Fewer records may come back than were counted at the start, so an empty page also
            // ends the feed.
            if (!first) {
                break;
            }
        }
    }
    writer.EndDocument();
    const std::string content = writer.Content();
    // records chosen by who asks are never kept where another visitor could fetch them
    const bool visitorRecords =
        query->CacheRequiresUserId() || query->CacheRequiresAssociateId() || query->CacheRequiresCookies();
    // Comes after the three cache flags have been read from the query.
    query->ShutDown();

    // A file is kept only if it is meant to be shared and the records do not depend on the
    // visitor. If not, the file mode answers directly through the response, and a mode that is
    // neither response nor file returns without any output.
    const bool keepFile = sharedFile_ && !visitorRecords;
    if (outputMode_ != OutputModeResponse && outputMode_ != OutputModeFile && !keepFile) {
        return;
    }
    if (outputMode_ == OutputModeResponse || !keepFile) {
        platform::asp::Response* response = page.Response();
        if (!response) {
            return;
        }
        response->Clear();
        response->SetCharset("utf-8");
        response->SetContentType("application/xml");
        response->Write(content);
        // Marks the output as sent, the state that the test at the top of Build looks for in
        // response mode.
        page.SetRawOutputSent();
        return;
    }
    SaveAndSchedule(content);
    if (outputMode_ == OutputModeFile) {
        page.WriteFileDownload("application/xml", CacheFilePath());
    }
}

// Gives the full path of the feed file or throws, which is why Build can call it just for the
// check. A setting of "rss\news.xml" becomes the site's folder followed by "/rss/news.xml"; a path
// that already begins with that folder is kept.
std::string RssViewFileBuilder::CacheFilePath() const {
    const std::string siteFolder = Page().Visit()->SitePath();
    std::string path = filePath_;
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (path.rfind(siteFolder + "/", 0) != 0) {
        // If the setting consists of slashes only, nothing is found and the whole text is erased.
        // The path then ends in a slash, its file name is empty, and the test below refuses it.
        path.erase(0, path.find_first_not_of('/'));
        path = siteFolder + "/" + path; // relative to the site's folder
    }
    const std::string name = std::filesystem::path(path).filename().string();
    // The file name is tested apart from the folder: a path that names a folder, or ends in "." or
    // "..", could lie inside the site and still not be a file to write.
    if (filePath_.empty() || name.empty() || name == "." || name == ".." ||
        !platform::Paths::IsInside(siteFolder, path)) {
        throw Error(75, std::string(kClass), "Path/File access error: " + filePath_);
    }
    return path;
}

void RssViewFileBuilder::SaveAndSchedule(const std::string& content) {
    WqClass& page = Page();
    const std::string path = CacheFilePath();
    const std::string siteFolder = page.Visit()->SitePath();
    const auto files = page.Visit()->FileManagement();
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // The two lengths are equal when the file lies directly in the site's folder, and then there
    // is nothing to create. Otherwise the part after the folder and its slash is passed on, "rss"
    // for the path "rss/news.xml".
    if (folder.size() > siteFolder.size()) {
        files->GetOrCreateFolder(folder.substr(siteFolder.size() + 1), false);
    }
    // written whole under a name of its own, then put in place: a reader never sees half a feed
    const std::string temporary = path + "." + files->CreateTempFileName();
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Closed before the test because buffered data may be written only now; a full disk might
        // show up no earlier. One test then covers failures of opening, writing and closing.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw Error(75, std::string(kClass), "Path/File access error: " + path);
        }
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, path, renamed);
    if (renamed) {
        std::error_code ignored;
        // Clears the temporary file away before throwing, since only the final path is ever
        // scheduled for deletion. An error of the removal is ignored so that the rename failure is
        // the one reported.
        std::filesystem::remove(temporary, ignored);
        throw Error(75, std::string(kClass), "Path/File access error: " + path);
    }
    // A view without a positive time to live gets 60 minutes. The "n" below is the interval code
    // for minutes.
    const long minutes = ttl_ > 0 ? ttl_ : kDefaultTtlMinutes;
    files->ScheduleFileDelete2(path, platform::DateAdd("n", static_cast<double>(minutes), platform::Now()));
}

void RssViewFileBuilder::WriteChannel(platform::XmlWriter& writer, const platform::XmlNode* record) {
    const std::string title = GetRoleValue(record, FormTemplateViewTitleField, false, true);
    const std::string description = GetRoleValue(record, FormTemplateViewDescriptionField, false, false);
    // RSS requires both in a channel. If either is empty no channel element is written and ttl_
    // stays 0, so a kept file falls back to the default lifetime.
    if (title.empty() || description.empty()) {
        return;
    }
    writer.WriteElement("title", title);
    writer.WriteElement("link", generatingUrl_);
    writer.WriteElement("description", MakeLinksAbsolute(description));
    writer.WriteElement("atom:link", "", {{"rel", "self"}, {"type", "application/rss+xml"}, {"href", feedUrl_}});
    // Leaves out an element whose role is undefined or empty instead of writing it empty.
    const auto optional = [&](std::string_view name, const std::string& value) {
        if (!value.empty()) {
            writer.WriteElement(name, value);
        }
    };
    optional("language", GetRoleValue(record, FormTemplateViewLanguageField, false, true));
    optional("copyright", GetRoleValue(record, FormTemplateViewCopyrightField, false, true));
    const std::string editor = GetRoleValue(record, FormTemplateViewEditorEmailField, false, true);
    // The name serves only as an addition to the email: without an email the element is left out
    // even if a name is set. The webmaster below follows the same rule.
    if (!editor.empty()) {
        writer.WriteElement("managingEditor",
                            WithName(editor, GetRoleValue(record, FormTemplateViewEditorNameField, false, true)));
    }
    const std::string webmaster = GetRoleValue(record, FormTemplateViewWebmasterEmailField, false, true);
    if (!webmaster.empty()) {
        writer.WriteElement("webMaster",
                            WithName(webmaster, GetRoleValue(record, FormTemplateViewWebmasterNameField, false, true)));
    }
    writer.WriteElement("pubDate", Common::FormatRfc822Date(platform::UtcNow(), 0));
    const std::string category = GetRoleValue(record, FormTemplateViewCategoryField, false, true);
    if (!category.empty()) {
        const std::string domain = GetRoleValue(record, FormTemplateViewCategoryDomainField, false, true);
        platform::XmlWriter::Attributes attributes;
        if (!domain.empty()) {
            attributes.emplace_back("domain", domain);
        }
        writer.WriteElement("category", category, attributes);
    }
    // Stored in the member and not only written, because SaveAndSchedule needs it after the
    // document is finished. Text that is no number gives 0, and then no element is written.
    ttl_ = Common::ToLong(platform::Variant(GetRoleValue(record, FormTemplateViewTTLField, false, true)), 0);
    if (ttl_ > 0) {
        writer.WriteElement("ttl", std::to_string(ttl_));
    }
    // Read unformatted to get the bare address instead of markup; the field is in the list of
    // unformatted ids that Build passes to the query.
    const std::string image = GetRoleValue(record, FormTemplateViewImageField, true, false);
    if (!image.empty()) {
        writer.StartElement("image");
        writer.WriteElement("url", MakeAbsoluteUrl(image));
        // RSS wants a title and a link inside the image too, and those of the channel are repeated
        // here.
        writer.WriteElement("title", title);
        writer.WriteElement("link", generatingUrl_);
        writer.EndElement();
    }
    writer.WriteElement("docs", kDocsUrl);
}

void RssViewFileBuilder::WriteItem(platform::XmlWriter& writer, const platform::XmlNode& record, long queryId,
                                   long viewId, long instanceId) {
    // Two ways to read a role for this record: the formatted text, and the raw value from the
    // unformatted attribute. Only roles named in the unformatted list of Build should be read
    // through the second.
    const auto text = [&](ItemRole role) { return GetFieldValue(&record, itemIds_[role], false, true); };
    const auto raw = [&](ItemRole role) { return GetFieldValue(&record, itemIds_[role], true, false); };
    const std::string title = text(ItemTitle);
    const std::string description = GetFieldValue(&record, itemIds_[ItemDescription], false, false);
    // RSS asks for at least one of the two in an item, so a record with neither is skipped before
    // the element is opened.
    if (title.empty() && description.empty()) {
        return;
    }
    writer.StartElement("item");
    if (!title.empty()) {
        writer.WriteElement("title", title);
    }
    if (!description.empty()) {
        // The description is HTML and may hold many links, so they are rewritten inside the text;
        // fields holding a single address go through MakeAbsoluteUrl instead.
        writer.WriteElement("description", MakeLinksAbsolute(description));
    }
    const std::string author = text(ItemAuthorEmail);
    if (!author.empty()) {
        writer.WriteElement("author", WithName(author, text(ItemAuthorName)));
    }
    const std::string category = text(ItemCategory);
    if (!category.empty()) {
        const std::string domain = text(ItemCategoryDomain);
        platform::XmlWriter::Attributes attributes;
        if (!domain.empty()) {
            attributes.emplace_back("domain", domain);
        }
        writer.WriteElement("category", category, attributes);
    }
    const std::string comments = GetLinkFieldValue(record, itemIds_[ItemCommentsUrl], itemIds_[ItemCommentsUrlType]);
    if (!comments.empty()) {
        writer.WriteElement("comments", MakeAbsoluteUrl(comments));
    }
    const std::string enclosure = text(ItemEnclosure);
    if (!enclosure.empty()) {
        // The extension is passed with its dot, ".mp3" for "../files/a.mp3". A name without a dot
        // gets the general type, as the enclosure element must have one.
        const std::size_t dot = enclosure.rfind('.');
        const std::string type = dot == std::string::npos
                                     ? std::string("application/x-unknown")
                                     : Page().Visit()->FileManagement()->GetMimeType(enclosure.substr(dot));
        writer.WriteElement("enclosure", "", {{"url", MakeAbsoluteUrl(enclosure)}, {"length", "0"}, {"type", type}});
    }
    const std::string article = GetLinkFieldValue(record, itemIds_[ItemArticleUrl], itemIds_[ItemArticleUrlType]);
    // A reader tells items apart by their guid. Without an article address it is built from the
    // three ids and the record's parameter string, such as "5/8/0/" and that string, and is marked
    // as no permanent link so that it is not opened as an address.
    if (article.empty()) {
        writer.WriteElement("guid",
                            std::to_string(queryId) + "/" + std::to_string(viewId) + "/" + std::to_string(instanceId) +
                                "/" + record.getAttribute("ParameterString").value_or(""),
                            {{"isPermaLink", "false"}});
    } else {
        writer.WriteElement("guid", MakeAbsoluteUrl(article), {{"isPermaLink", "true"}});
    }
    const std::string pubDate = raw(ItemPubDate);
    // A value that does not read as a date is passed over, so the conversion below is not tried on
    // it and the item is still written without a date.
    if (!pubDate.empty() && platform::IsDate(platform::Variant(pubDate))) {
        writer.WriteElement("pubDate", Common::FormatRfc822Date(platform::CDate(platform::Variant(pubDate)), 0));
    }
    // Uses the ids, not the values, and matches the condition under which Build declares the
    // georss prefix.
    if (itemIds_[ItemLatitude] >= 1 && itemIds_[ItemLongitude] >= 1) {
        writer.WriteElement("georss:point", raw(ItemLatitude) + " " + raw(ItemLongitude));
    }
    // The media prefix is declared only if this id is positive. Title, description and thumbnail
    // describe the file, so they are written only when the record has one.
    if (itemIds_[ItemMediaFile] > 0) {
        const std::string media = text(ItemMediaFile);
        if (!media.empty()) {
            writer.WriteElement("media:content", "", {{"url", MakeAbsoluteUrl(media)}});
            const std::string mediaTitle = text(ItemMediaTitle);
            if (!mediaTitle.empty()) {
                writer.WriteElement("media:title", mediaTitle);
            }
            const std::string mediaDescription = text(ItemMediaDescription);
            if (!mediaDescription.empty()) {
                writer.WriteElement("media:description", mediaDescription);
            }
            const std::string thumbnail = raw(ItemMediaThumbnail);
            if (!thumbnail.empty()) {
                writer.WriteElement("media:thumbnail", "", {{"url", MakeAbsoluteUrl(thumbnail)}});
            }
        }
    }
    writer.EndElement();
}

} // namespace wq::page
