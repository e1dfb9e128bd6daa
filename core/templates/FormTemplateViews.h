#pragma once
// Views of form templates. Its members come with the form-templates subsystem; until then they
// raise, and IsBuilt answers false for them.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/common/Patterns.h"
#include "core/templates/FormTemplateView.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {

class Feature;
class Text;

class FormTemplateViews : public Manager {
public:
    // The view placed as the feature.
    virtual std::shared_ptr<FormTemplateView> GetView(long featureId) {
        (void)featureId;
        RaiseNotBuilt("FormTemplateViews", "GetView");
    }
    // Whether the request path is a query file (RSS or vCard) known to the site, with its query, view, instance,
    // page address and parameter string.
    virtual bool CheckQueryFilePath(std::string_view path, long& queryId, long& viewId, long& instanceId,
                                    std::string& pageUrl, std::string& parameterString) {
        (void)path, (void)queryId, (void)viewId, (void)instanceId, (void)pageUrl, (void)parameterString;
        RaiseNotBuilt("FormTemplateViews", "CheckQueryFilePath");
    }
    // Deletes the view of the feature.
    virtual void DeleteView(Feature& feature) {
        (void)feature;
        RaiseNotBuilt("FormTemplateViews", "DeleteView");
    }
    // Creates the site's view tables when missing.
    virtual void CreateTables(long siteId) {
        (void)siteId;
        RaiseNotBuilt("FormTemplateViews", "CreateTables");
    }
    // The view row of a new view feature.
    virtual void InsertViewRow(long siteId, long featureId, long componentId) {
        (void)siteId, (void)featureId, (void)componentId;
        RaiseNotBuilt("FormTemplateViews", "InsertViewRow");
    }
    // Copies the view of one feature of the current site to another.
    virtual void CopyView(long sourceFeatureId, long newFeatureId) {
        (void)sourceFeatureId, (void)newFeatureId;
        RaiseNotBuilt("FormTemplateViews", "CopyView");
    }
    // Brings the sale-view text field rows of the text's feature in line with the field embeds of its text.
    virtual void UpdateSaleViewTextFields(Text& text) {
        (void)text;
        RaiseNotBuilt("FormTemplateViews", "UpdateSaleViewTextFields");
    }

    // True when the request path (relative to the site folder) has the form of a query file: "rss" or "qf", "/",
    // three decimal numbers separated by "/", "/", 32 lower-case hexadecimal digits, "." and an extension of 2 to 5
    // lower-case letters. Every web request asks it, so it needs no statement.
    virtual bool IsQueryFilePath(std::string_view path) {
        return patterns::MakeRegExp("^(?:rss|qf)/\\d+/\\d+/\\d+/[0-9a-f]{32}\\.[a-z]{2,5}$").Test(path);
    }

    bool IsBuilt(std::string_view member) const override {
        for (std::string_view seam : {"GetView", "CheckQueryFilePath", "DeleteView", "CreateTables", "InsertViewRow",
                                      "CopyView", "UpdateSaleViewTextFields"}) {
            if (member == seam) {
                return false;
            }
        }
        return true;
    }
};

} // namespace wq
