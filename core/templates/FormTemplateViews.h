#pragma once
// The views service of a visit: views of form templates (queries) placed as features, the site's view tables, and
// the query-file paths of views that write their output to a file (RSS feeds, vCard files).
//
// Query-file paths: "../", the kind ("rss" or "qf"), "/", the query, view and instance ids, "/", the file name and
// ".", the extension. The file name is the 32 lower-case hexadecimal digits of the rssfilelookup row's digest in a
// fixed order of its four 8-digit blocks, so that a name read back resolves only to its row. A request path
// (relative to the site folder) is one when it has that form without the "../" and with an extension of 2 to 5
// lower-case letters, and its ids are 32-bit numbers.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/templates/FormTemplateView.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {

class Feature;
class Text;

namespace platform {
class Recordset;
}

class FormTemplateViews : public Manager {
public:
    // ---- views and their rows (FormTemplateViewsRows.cpp)
    // The view placed as the feature, configured and not read.
    virtual std::shared_ptr<FormTemplateView> GetView(long featureId);
    // (viewtype, featureid, featurename) of the template's plain views, and of its search views, by feature name.
    std::shared_ptr<platform::Recordset> GetViewRs(long queryFeatureId);
    std::shared_ptr<platform::Recordset> GetSearchViewRs(long queryFeatureId);
    // Every column of the view's roles whose output field belongs to the template.
    virtual std::shared_ptr<platform::Recordset> GetViewFieldRs(long templateFeatureId, long viewFeatureId);
    // The roles whose source fields need a database index: the search target role.
    static std::string GetIndexedViewRoles() { return "22"; }
    // Whether the request path is a query file (RSS or vCard) known to the site, with its query, view, instance,
    // page address and parameter string. The kind and extension are not compared with the row. False, with the
    // outputs 0, 0, 0, "" and "", for a path of another form (no statement is sent then) and one without a row.
    virtual bool CheckQueryFilePath(std::string_view path, long& queryId, long& viewId, long& instanceId,
                                    std::string& pageUrl, std::string& parameterString);
    // Deletes the view rows of the feature on its own site (its sale-view text fields too for a sale view), then
    // the query-file lookups of the view.
    virtual void DeleteView(Feature& feature);
    // Creates formtemplateview and formtemplateviewfield in wq_<siteId> when missing, with every column the
    // schema upgrade gives an existing site.
    virtual void CreateTables(long siteId);
    // The view row of a new view feature, its type by the component (the template stays 0 until the view is
    // edited); the first sale view makes saleviewtextfield. Nothing for a component that is no view.
    virtual void InsertViewRow(long siteId, long featureId, long componentId);
    // Copies the view of one feature of the current site to another, in one transaction: its row and roles (a
    // role's float value takes its default) and, for a sale view whose new feature has a text, the sale-view text
    // fields with the copied text's field embeds renumbered (FormTemplateViewsSaleText.cpp).
    virtual void CopyView(long sourceFeatureId, long newFeatureId);
    // Brings the sale-view text field rows of the text's feature in line with the field embeds (major 32) of its
    // current text, in one transaction: an embed without a row (a minor below 1 or no 32-bit number) gets one and
    // its tag the new minor, rebuilt from the tag's parts (the text around and between tags is kept exactly); an
    // embed with one renames it (names cut to 50 characters); rows named by no embed of the current or previous
    // version go.
    virtual void UpdateSaleViewTextFields(Text& text);

    // ---- query-file paths
    // The "qf" path of the combination with the extension, and the "rss" path with "xml"; the combination's row is
    // made on its first request (a "qf" and an "rss" request share it). A page address or parameter string over
    // 1,024 characters (the columns' length) raises 5 and stores nothing.
    std::string GetQueryFilePath(long queryId, long viewId, long instanceId, std::string_view pageUrl,
                                 std::string_view params, std::string_view fileExtension);
    std::string GetRssFilePath(long queryId, long viewId, long instanceId, std::string_view pageUrl,
                               std::string_view params);
    // True when the request path has the form of a query file (either kind); every web request asks it, so it
    // sends no statement.
    virtual bool IsQueryFilePath(std::string_view path);
    // True when the request path has the form of an RSS file ("rss/", three ids, "/", the name and ".xml").
    bool IsRssPath(std::string_view path);
    // The path of the combination, its row made when missing (above).
    std::string GetOrCreateQueryFileHash(std::string_view kind, long queryId, long viewId, long instanceId,
                                         std::string_view pageUrl, std::string_view params,
                                         std::string_view fileExtension);
    // The path for a known digest (32 lower-case hexadecimal digits in their natural order).
    static std::string BuildQueryFilePath(std::string_view kind, long queryId, long viewId, long instanceId,
                                          std::string_view hash, std::string_view fileExtension);
    // Deletes the RSS files on disk of the rows that match (only while the site has the RSS view component); the rows
    // stay. An id below 1 matches any; with all three below 1 nothing happens.
    void VoidQueryFiles(long queryId, long viewId, long instanceId);
    // Deletes the folders on disk and the rows of the matching combinations (ids as for VoidQueryFiles). Only a row
    // whose dir is "rss" or "qf" names a folder; the rows of any other dir are deleted and no folder is touched.
    void DeleteQueryFileLookups(long queryId, long viewId, long instanceId);

private:
    std::shared_ptr<platform::Recordset> ViewsOfType(long queryFeatureId, long componentType);
    // The current site's folder; raises 91 without a visit bound to a site.
    std::string SiteFolder() const;
    // The full path of a relative path inside the site folder; 75 when it leads out.
    static std::string InsideSiteFolder(const std::string& siteFolder, std::string_view relative);
};

} // namespace wq
