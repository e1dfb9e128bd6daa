// FormTemplates.GetTemplateLinkParamRs and GetTemplateHoverParamRs: the parameter rows of a template's links and
// hovers, read by the generated parameter templates of the query stylesheet.

#include "core/templates/FormTemplates.h"

#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/QueryDefinitionCache.h"
#include "platform/ado/Recordset.h"

#include <string>

namespace wq {

namespace {

// The output fields of the template that do not pass every parameter (the flag column off), each with its
// parameter rows of the kinds, one row with a Null paramfieldid for a field that has none; by field id.
std::string ParamRowsSql(long templateId, std::string_view allParamsColumn, std::string_view kinds) {
    return "SELECT ftf.formtemplatefieldid, ftlp.paramfieldid, ftlp.type, ftlp.restrictbypage FROM formtemplatefield "
           "ftf LEFT JOIN formtemplatefieldlinkparam ftlp ON ftlp.baseid = ftf.formtemplatefieldid AND ftlp.type IN(" +
           std::string(kinds) + ") WHERE ftf.featureid = " + std::to_string(templateId) + " AND ftf." +
           std::string(allParamsColumn) + " = 0 ORDER BY ftf.formtemplatefieldid, ftlp.type, ftlp.paramfieldid;";
}

} // namespace

// Definition rows, read for every page of the template: kept in the process with the other definition reads.
std::shared_ptr<platform::Recordset> FormTemplates::GetTemplateLinkParamRs(long templateId) {
    return QueryDefinitionCache::Instance().Read(*Utility(),
                                                 ParamRowsSql(templateId, "addalllinkparams", GetLinkParamTypeList()));
}

std::shared_ptr<platform::Recordset> FormTemplates::GetTemplateHoverParamRs(long templateId) {
    return QueryDefinitionCache::Instance().Read(*Utility(),
                                                 ParamRowsSql(templateId, "hoverallparams", GetHoverParamTypeList()));
}

} // namespace wq
