// The list view of a placed query: one ViewFormatter_List per output.
#include "page/text/StandardTextFormatter.h"
#include "page/text/ViewFormatter_List.h"

namespace wq::page {

std::string StandardTextFormatter::ListView(formTemplate& formTemplate, FormTemplateView& view, QueryOutputPage& query,
                                            FormTemplateInstance* instance, std::string_view paramString,
                                            Feature& viewFeature, EmbedParam& paramObj) {
    ViewFormatter_List list;
    list.Configure(Page(), formTemplate, view, query, instance, paramString, viewFeature, paramObj);
    std::string html = list.GetHtml();
    list.ShutDown();
    return html;
}

} // namespace wq::page
