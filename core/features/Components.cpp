/*
 * Serves the component catalogue, the bank of component quantities, the component grants of sites
 * and the delivery of bought items. Queries go through Run and Exec, which give null or -1 when
 * the visit is absent or shut down, and the callers turn that into an empty or negative answer.
 * The store, bank and permitted lists share one query builder, and taking from the bank first asks
 * the store list about the component. Catalogue tables are named with their database while
 * componentbank is not, so bank statements act on the database the connection currently uses. A
 * delivery request switches the visit to another site while it runs.
 */
#include "core/features/Components.h"

#include "core/billing/AccountComponent.h"
#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/features/Component.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/Visit.h"
#include "core/shop/IDeliveryComponent.h"
#include "core/shop/Order.h"
#include "core/shop/OrderItem.h"
#include "core/shop/OrderProcessorFEature.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/shop/QuenlowDeliveryC.h"
#include "core/shop/QuenlowRenewalDC.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/sites/WebServerRights.h"
#include "core/users/User.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <string>

namespace wq {

namespace {

std::shared_ptr<platform::Recordset> Run(IUtility* utility, const std::string& query) {
    auto db = utility && !utility->IsShutDown() ? utility->SiteDB() : nullptr;
    return db ? db->RunQuery(query) : nullptr;
}

// -1 is kept apart from 0 on purpose: 0 says that no row matched, and AddQuantityToBank and
// TakeFromBank go on to a second statement only then.
long Exec(IUtility* utility, const std::string& statement) {
    auto db = utility && !utility->IsShutDown() ? utility->SiteDB() : nullptr;
    return db ? db->ExecuteQuery(statement) : -1;
}

std::string Num(long value) {
    return std::to_string(value);
}

// A whole-number attribute of the request's root element; 0 when missing or not a number.
long RequestValue(const platform::XmlNode& root, std::string_view name) {
    const auto value = root.getAttribute(name);
    return value ? Common::ToLong(platform::Variant(*value), 0) : 0;
}

// Switches the visit to the order's site for its life and back at every way out.
class ContextSwitch {
public:
    // The outcome of the switch is remembered, so the destructor restores only what was really
    // switched. Callers must test Switched() before working on the other site.
    ContextSwitch(Visit& visit, long siteId, long featureId)
        : visit_(visit), switched_(visit.SwitchVisitContext(siteId, featureId)) {}
    // A copy would restore the same switch a second time when destroyed.
    ContextSwitch(const ContextSwitch&) = delete;
    ContextSwitch& operator=(const ContextSwitch&) = delete;
    ~ContextSwitch() {
        if (switched_) {
            visit_.RestoreVisitContext();
        }
    }
    bool Switched() const noexcept { return switched_; }

private:
    // Held by reference, so the visit has to outlive this object.
    Visit& visit_;
    bool switched_;
};

} // namespace

// Asks for one pair without loading the component. False also covers a query that could not run.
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

// The result is not null even for an id the catalogue lacks, as nothing is read yet; such an id
// shows only when ComponentId() gives -1.
std::shared_ptr<Component> Components::GetComponent(long componentId) {
    auto component = std::make_shared<Component>();
    component->Configure(Utility(), componentId);
    return component;
}

// The catalogue stores a true flag as -1, so a comparison with 1 would find nothing.
std::shared_ptr<platform::Recordset> Components::GetMandatoryComponentRs() {
    return Run(Utility(), "SELECT componentid FROM wq_wendquill.component WHERE mandatory = -1 ORDER BY componentid;");
}

std::shared_ptr<platform::Recordset> Components::GetAllComponentsRs() {
    return Run(Utility(), "SELECT componentid, componentname, section FROM wq_wendquill.component ORDER BY "
                          "componentname;");
}

// ---------------------------------------------------------------- the store and the bank

std::shared_ptr<platform::Recordset> Components::GetComponentListRs(bool bank, bool includeMandatory, User* user,
                                                                    long componentId) {
    // The bank form adds the quantity column and an inner join, so it lists only components that
    // have a bank row. Readers of the other forms must not ask for quantity.
    std::string query = "SELECT c.componentid, c.componentname, c.section";
    if (bank) {
        query += ", cb.quantity";
    }
    query += " FROM wq_wendquill.component c ";
    if (bank) {
        query += "INNER JOIN componentbank cb ON c.componentid = cb.componentid ";
    }
    // These conditions apply to every list, the bank included: a component that is no longer
    // published or available disappears from the bank list while its row there remains.
    query += "WHERE c.published = -1 AND c.available = -1 AND c.componentid <> 300 ";
    if (!includeMandatory) {
        query += "AND c.mandatory = 0 ";
    }
    // The five ids are withheld from a user who is not a webmaster. Without a user the condition
    // is not added.
    if (user && !user->IsWebmaster()) {
        query += "AND c.componentid NOT IN(1800, 2900, 5800, 4100, 5500) ";
    }
    // kNoSuchComponent means "no restriction"; any other id puts the same rules to a single
    // component, which is how IsInStore works.
    if (componentId != kNoSuchComponent) {
        query += "AND c.componentid = " + Num(componentId) + " ";
    }
    return Run(Utility(), query + "ORDER BY c.componentname;");
}

std::shared_ptr<platform::Recordset> Components::GetAllowedComponentRs(User* user) {
    // Unlike the store list, this one keeps the mandatory components.
    return GetComponentListRs(false, true, user, kNoSuchComponent);
}

std::shared_ptr<platform::Recordset> Components::GetComponentStoreRs(User* user) {
    return GetComponentListRs(false, false, user, kNoSuchComponent);
}

std::shared_ptr<platform::Recordset> Components::GetComponentBankRs(User* user) {
    return GetComponentListRs(true, false, user, kNoSuchComponent);
}

// Built on the store list, so a mandatory component gives false and TakeFromBank refuses it.
bool Components::IsInStore(long componentId, User* user) {
    auto rs = GetComponentListRs(false, false, user, componentId);
    return rs && !rs->Eof();
}

void Components::AddToBank(long componentId, long quantity, User*) {
    AddQuantityToBank(componentId, quantity);
}

void Components::AddQuantityToBank(long componentId, long quantity) {
    // The update is tried first and the insert follows only when no row matched: a row of 5 plus 3
    // becomes 8, and without a row one with 3 is made.
    const long matched = Exec(Utility(), "UPDATE componentbank SET quantity = quantity + " + Num(quantity) +
                                             " WHERE componentid = " + Num(componentId) + ";");
    if (matched == 0) {
        Exec(Utility(), "INSERT INTO componentbank(componentid, quantity) VALUES(" + Num(componentId) + ", " +
                            Num(quantity) + ");");
    }
}

void Components::ClearFromBank(long componentId) {
    Exec(Utility(), "DELETE FROM componentbank WHERE componentid = " + Num(componentId) + ";");
}

bool Components::TakeFromBank(long componentId, long quantity) {
    // Subtracting a negative quantity would add to the bank, so anything below 1 is refused before
    // a statement is built.
    if (quantity < 1 || !Utility() || Utility()->IsShutDown()) {
        return false;
    }
    auto user = Utility()->CurrentUser();
    if (!IsInStore(componentId, user.get())) {
        return false;
    }
    const std::string c = Num(componentId);
    const std::string q = Num(quantity);
    // Each statement decides on the quantity the row holds when it runs, so two takes cannot share the last units.
    long changed = Exec(Utility(), "UPDATE componentbank SET quantity = quantity - " + q + " WHERE componentid = " + c +
                                       " AND quantity > " + q + ";");
    // With 5 in the bank, taking 2 leaves 3 through the update. Taking 5 fails its "quantity > 5"
    // test and the delete removes the row, so no row with 0 is left behind. Taking 6 matches
    // neither and gives false. A failed update returns -1, which skips the delete and gives false
    // too.
    if (changed == 0) {
        changed = Exec(Utility(), "DELETE FROM componentbank WHERE componentid = " + c + " AND quantity = " + q + ";");
    }
    return changed > 0;
}

// ---------------------------------------------------------------- grants

std::shared_ptr<platform::Recordset> Components::GetSiteComponentRs(Site& site) {
    std::string query = "SELECT * FROM wq_wendquill.component WHERE component.mandatory=0 ";
    // A site without a parent may use every component that is not mandatory; a child site sees
    // only those granted to it.
    if (site.ParentSiteId() != 0) {
        auto sites = Utility() ? Utility()->Sites() : nullptr;
        // Null and not the unfiltered list: a child must not see all components because its grants
        // could not be read.
        if (!sites) {
            return nullptr;
        }
        // "-1" names no component: a child without grants may use none.
        const std::string ids = Common::CleanIdList(
            sites->GetGrantLinkIdList(site.ParentSiteId(), site.ParentSiteUserId(), SiteGrantComponent, false, true),
            "-1");
        query += "AND componentid IN(" + ids + ") ";
    }
    return Run(Utility(), query + "ORDER BY component.componentname;");
}

// The document has its Components root even when the query gives no recordset, so callers get an
// empty list and not null.
std::shared_ptr<platform::XmlDocument> Components::GetComponentForSiteGrantsDom(Site& site) {
    auto doc = platform::XmlDocument::Create();
    auto root = doc->appendChild(doc->createElement("Components"));
    auto rs = GetSiteComponentRs(site);
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto node = root->appendChild(doc->createElement("Component"));
        node->setAttribute("ComponentId", platform::CLng(rs->Fields()["componentid"].Value()));
        node->appendChild(doc->createElement("ComponentName"))
            ->text(platform::CStr(rs->Fields()["componentname"].Value()));
    }
    return doc;
}

std::shared_ptr<platform::XmlDocument> Components::GetComponentGrantDom(long siteId, long userId) {
    auto sites = Utility() ? Utility()->Sites() : nullptr;
    return sites ? sites->GetGrantDom(siteId, userId, SiteGrantComponent) : nullptr;
}

bool Components::UpdateComponentGrants(Site& site, long userId, const platform::XmlNodeList& grantNodes) {
    auto sites = Utility() ? Utility()->Sites() : nullptr;
    // Tested before anything is written, so a site outside the branch leaves the grants untouched.
    if (!sites || !IsInBoundSitesBranch(Utility(), site)) {
        return false;
    }
    auto rs = GetSiteComponentRs(site);
    // The same query that lists the site's components supplies the ids passed on as allowed, so
    // what is shown for granting and what is allowed stay in step. Without a recordset the list is
    // empty.
    const std::string allowed = rs ? Databases::GetCommaSeparatedListFromRs(*rs, "componentid") : std::string();
    return sites->UpdateGrants(site, userId, allowed, grantNodes, SiteGrantComponent);
}

// ---------------------------------------------------------------- delivery

std::shared_ptr<IDeliveryComponent> Components::CreateDeliveryComponent(std::shared_ptr<Feature> feature) {
    // Accepts null so that the result of a feature lookup can be passed straight in, as
    // HandleDeliveryComponentRequest does.
    if (!feature) {
        return nullptr;
    }
    std::shared_ptr<IDeliveryComponent> component;
    // A component that takes part in delivery needs a case here; any other id gives null, and the
    // delivery request then answers false.
    switch (feature->ComponentId()) {
    case 1800:
        component = std::make_shared<QuenlowDeliveryC>();
        break;
    case 5500:
        component = std::make_shared<QuenlowRenewalDC>();
        break;
    case 1900:
        component = std::make_shared<AccountComponent>();
        break;
    default:
        return nullptr;
    }
    // The feature is moved away here, so its component id has to be read before this line.
    component->Configure(Utility(), std::move(feature));
    return component;
}

bool Components::HandleDeliveryComponentRequest(platform::XmlDocument& request) {
    Visit* visit = Utility() && !Utility()->IsShutDown() ? Utility()->GetVisit() : nullptr;
    auto root = request.documentElement();
    if (!visit || !root) {
        return false;
    }
    // A missing or malformed attribute reads as 0 and is not rejected here; the request then fails
    // at the switch or at a lookup below.
    const long siteId = RequestValue(*root, "SiteId");
    const long orderProcessorFeatureId = RequestValue(*root, "OrderProcessorFeatureId");
    // Declared before the shop objects: locals are destroyed in reverse order, so those pointers
    // are released while the visit is still on the order's site.
    ContextSwitch context(*visit, siteId, orderProcessorFeatureId);
    if (!context.Switched()) {
        return false;
    }
    auto features = visit->Features();
    // Each step passes a null on to the next, so the one test of item covers the whole chain. Past
    // it, features and order are known to be set and are used without a test.
    auto shop = features ? features->OrderProcessorFeatures() : nullptr;
    auto orderProcessor = shop ? shop->GetOrderProcessorFeatureByFeatureId(orderProcessorFeatureId) : nullptr;
    auto order = orderProcessor ? orderProcessor->GetOrder(RequestValue(*root, "OrderId")) : nullptr;
    auto item = order ? order->GetOrderItem(RequestValue(*root, "OrderItemId")) : nullptr;
    if (!item) {
        return false;
    }
    // An item delivered already is not delivered again; a failed one is.
    if (item->DeliveryActioned() && !item->DeliveryFailed()) {
        return true;
    }
    auto delivery = CreateDeliveryComponent(features->GetFeature(item->DeliveryFeatureId()));
    if (delivery && !delivery->IsBuilt()) {
        // Its component comes with a later subsystem: the request waits for it.
        RaiseNotBuilt("IDeliveryComponent", "ActionPostPurchase");
    }
    // False covers both a component that cannot deliver and a delivery that did not succeed; the
    // caller cannot tell them apart.
    return delivery && delivery->ActionPostPurchase(*order, *item);
}

} // namespace wq
