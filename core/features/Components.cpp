#include "core/features/Components.h"

#include "core/common/NotBuilt.h"
#include "core/features/Component.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Recordset.h"

#include <string>

namespace wq {

namespace {

std::shared_ptr<platform::Recordset> Run(IUtility* utility, const std::string& query) {
    auto db = utility ? utility->SiteDB() : nullptr;
    return db ? db->RunQuery(query) : nullptr;
}

} // namespace

bool Components::ComponentIdIsType(long componentId, long componentType) {
    auto rs =
        Run(Utility(), "SELECT componentid FROM wq_wendquill.componenttype WHERE componentid = " +
                           std::to_string(componentId) + " AND componenttype = " + std::to_string(componentType) + ";");
    const bool found = rs && !rs->Eof();
    if (rs) {
        rs->Close();
    }
    return found;
}

std::shared_ptr<Component> Components::GetComponent(long componentId) {
    auto component = std::make_shared<Component>();
    component->Configure(Utility(), componentId);
    return component;
}

std::shared_ptr<platform::Recordset> Components::GetMandatoryComponentRs() {
    return Run(Utility(), "SELECT componentid FROM wq_wendquill.component WHERE mandatory = -1 ORDER BY componentid;");
}

std::shared_ptr<platform::Recordset> Components::GetAllComponentsRs() {
    return Run(Utility(), "SELECT componentid, componentname, section FROM wq_wendquill.component ORDER BY "
                          "componentname;");
}

bool Components::HandleDeliveryComponentRequest(platform::XmlDocument&) {
    RaiseNotBuilt("Components", "HandleDeliveryComponentRequest");
}

bool Components::RemoveFromBank(long, long) {
    RaiseNotBuilt("Components", "RemoveFromBank");
}

void Components::AddToBank(long, long, User*) {
    RaiseNotBuilt("Components", "AddToBank");
}

} // namespace wq
