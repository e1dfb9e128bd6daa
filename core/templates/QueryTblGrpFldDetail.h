#pragma once
// A table group of a form template with the output columns as that group feeds them: what
// formTemplate.GetFieldGroupDetailColl hands the query engine, one per group.

#include "core/queries/FormTemplateField.h"
#include "core/queries/NamedCollection.h"

#include <memory>
#include <utility>

namespace wq {

class QueryTblGrpFldDetail {
public:
    using FieldColl = NamedCollection<FormTemplateField>;

    void Configure(long tableGroupId, std::shared_ptr<FieldColl> fields) {
        tableGroupId_ = tableGroupId;
        fields_ = std::move(fields);
    }
    long TableGroupId() const noexcept { return tableGroupId_; }
    // The group's columns keyed "qf" and the query field id, in sequence order.
    std::shared_ptr<FieldColl> Fields() const { return fields_; }

private:
    long tableGroupId_ = 0;
    std::shared_ptr<FieldColl> fields_;
};

} // namespace wq
