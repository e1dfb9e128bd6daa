#pragma once
// The installation's component catalogue as one site sees it: catalogue entries and the questions
// about component types. One per visit, made by Visit.Components; the catalogue tables live in the
// master database and are named in full; the bank is the table componentbank of the visit's site
// database. The store lists what a user may buy (components offered to webmasters only, 1800,
// 2900, 5800, 4100 and 5500, left out for other users; the layout component 300 and unpublished
// or unavailable ones never listed); the grants are site grants of the type SiteGrantComponent.
// Statements run on the visit's connection; a failed one is reported and ends the visit, and the
// member then gives its "nothing" value. Virtual so that tests can give the visit a double
// (Visit::SetComponentsFactory).

#include "core/common/Manager.h"

#include <memory>
#include <string>

namespace wq::platform {
class Recordset;
class XmlDocument;
class XmlNodeList;
} // namespace wq::platform

namespace wq {

class Component;
class Feature;
class IDeliveryComponent;
class Site;
class User;

// The component filter that filters nothing.
inline constexpr long kNoSuchComponent = -100;

class Components : public Manager {
public:
    // Whether the catalogue gives the component the type (a componenttype row).
    virtual bool ComponentIdIsType(long componentId, long componentType);
    // componentid, componentname, section of the catalogue for the user (no user: not restricted),
    // mandatory components included; the store without them; the bank: the store's components
    // the site holds, with quantity. By name.
    virtual std::shared_ptr<platform::Recordset> GetAllowedComponentRs(User* user);
    virtual std::shared_ptr<platform::Recordset> GetComponentStoreRs(User* user);
    virtual std::shared_ptr<platform::Recordset> GetComponentBankRs(User* user);
    // Adds the units to the site's bank (a row made when the component has none).
    virtual void AddToBank(long componentId, long quantity, User* user = nullptr);
    // Removes the component from the site's bank.
    virtual void ClearFromBank(long componentId);
    // A new catalogue entry of the id, configured with the visit's IUtility (read on first use).
    virtual std::shared_ptr<Component> GetComponent(long componentId);
    // <Components> with a <Component ComponentId><ComponentName/></Component> per component the
    // site may grant (GetSiteComponentRs).
    std::shared_ptr<platform::XmlDocument> GetComponentForSiteGrantsDom(Site& site);
    // The site's component grants to the user or to all its users (Sites.GetGrantDom).
    std::shared_ptr<platform::XmlDocument> GetComponentGrantDom(long siteId, long userId);
    // Writes the grants of the nodes whose component the site may grant (Sites.UpdateGrants).
    // False, with nothing changed, for a site outside the requesting site's branch.
    bool UpdateComponentGrants(Site& site, long userId, const platform::XmlNodeList& grantNodes);

    // internal
    // The componentid of every catalogue row marked mandatory, by componentid.
    virtual std::shared_ptr<platform::Recordset> GetMandatoryComponentRs();
    // Runs the delivery component of an order item named by a "DeliveryComponentRequest"
    // background request; true when it was delivered.
    virtual bool HandleDeliveryComponentRequest(platform::XmlDocument& request);
    // componentid, componentname and section of every catalogue row, by name.
    virtual std::shared_ptr<platform::Recordset> GetAllComponentsRs();
    // The catalogue list: with the bank joined (and its quantity), with or without mandatory
    // components, for the user, of one component unless the filter is kNoSuchComponent.
    std::shared_ptr<platform::Recordset> GetComponentListRs(bool bank, bool includeMandatory, User* user,
                                                            long componentId);
    void AddQuantityToBank(long componentId, long quantity);
    // Whether the component is in the user's store.
    bool IsInStore(long componentId, User* user);
    // Takes the units out of the bank: True only when they were taken (the row goes when exactly
    // they were left); False, nothing changed, for fewer units, no row, a quantity below 1 or a
    // component outside the store of the visit's current user (no user: every component). Two
    // visits cannot both take the last unit: the take is one conditional statement.
    virtual bool TakeFromBank(long componentId, long quantity);
    // The same, as the feature installation asks it.
    virtual bool RemoveFromBank(long componentId, long quantity) { return TakeFromBank(componentId, quantity); }
    // Every non-mandatory component for a site without a parent; else those its parent granted,
    // with recursive use, to the site's owner or to all its users. By name.
    std::shared_ptr<platform::Recordset> GetSiteComponentRs(Site& site);
    // The delivery component of the feature's component (1800, 5500, 1900), configured with the
    // visit's IUtility and the feature; nullptr for any other component.
    virtual std::shared_ptr<IDeliveryComponent> CreateDeliveryComponent(std::shared_ptr<Feature> feature);
};

} // namespace wq
