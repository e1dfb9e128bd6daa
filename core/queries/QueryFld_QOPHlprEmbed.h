#pragma once
// One query-field embed of a text that shows a link column: its id and its properties, read once on first use.

#include "platform/automation/Dictionary.h"
#include "platform/automation/Variant.h"

#include <optional>
#include <string>

namespace wq {

class IUtility;

class QueryFld_QOPHlprEmbed {
public:
    void Configure(IUtility* utility, long embedId);
    void ShutDown();
    long EmbedId() const noexcept { return embedId_; }
    // "embed" and the id: the alias under which the link SQL returns the embed's value.
    std::string ColumnName() const { return "embed" + std::to_string(embedId_); }
    // The property of the type; Empty when the embed has none.
    platform::Variant GetProperty(long propertyType);
    void LoadProperties();

private:
    IUtility* utility_ = nullptr;
    long embedId_ = 0;
    std::optional<platform::Dictionary> properties_;
};

} // namespace wq
