/*
 * Reads an embed's property dictionary through the utility on the first need and answers single
 * properties from it until ShutDown drops it.
 */
#include "core/queries/QueryFld_QOPHlprEmbed.h"

#include "core/features/Features.h"
#include "core/request/visit/IUtility.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/Texts.h"

namespace wq {

// Properties already loaded stay, so a new id takes effect only after ShutDown.
void QueryFld_QOPHlprEmbed::Configure(IUtility* utility, long embedId) {
    utility_ = utility;
    embedId_ = embedId;
}

void QueryFld_QOPHlprEmbed::ShutDown() {
    utility_ = nullptr;
    properties_.reset();
}

void QueryFld_QOPHlprEmbed::LoadProperties() {
    // After ShutDown the utility is null: nothing loads and GetProperty gives Empty.
    if (properties_ || utility_ == nullptr)
        return;
    properties_ = utility_->Features()->Texts()->TextEmbeds()->GetEmbedPropertyDict(embedId_);
}

platform::Variant QueryFld_QOPHlprEmbed::GetProperty(long propertyType) {
    LoadProperties();
    const platform::Variant key(propertyType);
    if (!properties_ || !properties_->Exists(key))
        return platform::Variant();
    return properties_->Item(key);
}

} // namespace wq
