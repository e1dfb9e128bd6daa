// FormTemplateField: the column's link helper and the properties of the embeds that show it.

#include "core/queries/FormTemplateField.h"

#include "core/features/Features.h"
#include "core/queries/QueryFld_QOPHlpr.h"
#include "core/request/visit/IUtility.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/Texts.h"
#include "platform/automation/Dictionary.h"

namespace wq {

// The page counts only in the call that creates the helper; later calls return that same helper,
// whatever page they pass, until ReleaseQOPHlpr drops it.
std::shared_ptr<QueryFld_QOPHlpr> FormTemplateField::GetQOPHlpr(QueryOutputPage& page) {
    if (!qopHlpr_) {
        qopHlpr_ = std::make_shared<QueryFld_QOPHlpr>();
        qopHlpr_->Configure(Util().get(), &page, this);
    }
    return qopHlpr_;
}

std::shared_ptr<platform::Dictionary> FormTemplateField::GetEmbedPropertyDictById(long embedId) {
    return std::make_shared<platform::Dictionary>(
        Util()->Features()->Texts()->TextEmbeds()->GetEmbedPropertyDict(embedId));
}

void FormTemplateField::ReleaseQOPHlpr() {
    // ShutDown comes before the reset because a caller may still share the helper, which holds a
    // plain pointer to this column.
    if (qopHlpr_)
        qopHlpr_->ShutDown();
    qopHlpr_.reset();
}

} // namespace wq
