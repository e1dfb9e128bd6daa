/*
 * Builds the XML site map of a site-tree feature and keeps the feature's task status in step with
 * the work. RunSiteMapXml opens the visit, has the navigation document built, passes its text
 * through SiteMapXmlText and writes the result as a whole file. A run that fails after the status
 * was set to running ends in SetStatus, which puts it back to none through a visit of its own.
 */
#include "jobs/SiteMapXml.h"

#include "jobs/ScriptVisit.h"

#include "core/common/Common.h"
#include "core/common/WholeFile.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/features/Navigation.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <set>
#include <stdexcept>
#include <string>

namespace wq::jobs {

namespace {

constexpr const char* kModule = "SiteMapXml";
// Every level an ancestors list can hold.
constexpr long kEveryLevel = 127;

// Opens a new visit because the script's own has been shut down by the time this is called. When
// the site cannot be opened, the status stays as it is.
void SetStatus(long siteId, long featureId, FeatureTaskStatusEnum status) {
    auto visit = std::make_shared<Visit>();
    visit->Configure4();
    visit->Configure2(siteId);
    if (!visit->IsShutDown()) {
        visit->Features()->SetFeatureTaskStatus(siteId, featureId, FeatureTaskTypeBuildSiteMap, status, "", 0);
    }
    if (!visit->IsShutDown()) {
        visit->ShutDown();
    }
}

} // namespace

std::string SiteMapXmlText(const std::string& navigationXml, const std::string& domain) {
    auto document = platform::XmlDocument::Create();
    // A document that does not parse is thrown as an exception, which RunSiteMapXml reports; an
    // empty map is not returned in its place.
    if (!document->loadXML(navigationXml)) {
        throw std::runtime_error("the navigation document does not parse");
    }
    std::string base = domain;
    // Every trailing slash goes, because one is added before each target: "host//" and "a.htm"
    // give "host/a.htm".
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    platform::RegExp dateText;
    // The anchors make the pattern cover the whole text, so a date followed by a time does not
    // match and the page gets no lastmod.
    dateText.Pattern(R"(^\d{4}-\d{2}-\d{2}$)");
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    std::set<std::string> listed;
    // A Link without the xmlmapignore attribute is left out as well: in XPath a comparison with a
    // missing attribute is false.
    for (const auto& link : document->selectNodes("//Link[@xmlmapignore='0']")) {
        std::string target = link->getAttribute("Target").value_or("");
        // One leading "../" is taken off, so "../page.htm" is listed as "page.htm" directly under
        // the domain.
        if (target.starts_with("../")) {
            target.erase(0, 3);
        }
        const std::string location = base + "/" + target;
        // insert gives false for a location already in the set, so the first Link met supplies the
        // date, frequency and priority, and later ones are skipped.
        if (!listed.insert(location).second) {
            continue;
        }
        // A target with a query string can hold "&", which must be escaped for the XML to stay
        // well formed. The set holds the unescaped text.
        text += "  <url>\n    <loc>" + platform::asp::HTMLEncode(location) + "</loc>\n";
        const std::string lastModified = link->getAttribute("xmlmaplastmod").value_or("");
        // 1000-01-01 is the date that was never set (a page never updated): no modification to tell.
        if (dateText.Test(lastModified) && lastModified != "1000-01-01") {
            text += "    <lastmod>" + lastModified + "</lastmod>\n";
        }
        text += "    <changefreq>" +
                platform::asp::HTMLEncode(link->getAttribute("xmlmapchangefreq").value_or("weekly")) +
                "</changefreq>\n";
        text += "    <priority>" + platform::asp::HTMLEncode(link->getAttribute("xmlmappriority").value_or("0.5")) +
                "</priority>\n";
        text += "  </url>\n";
    }
    return text + "</urlset>\n";
}

int RunSiteMapXml(const std::vector<std::string>& arguments) {
    ScriptVisit script = OpenScriptVisit(arguments);
    if (!script.visit) {
        return script.exitCode; // a stopped site, or one that cannot be read: nothing is written
    }
    const long siteId = script.siteId, featureId = script.featureId;
    auto& visit = script.visit;
    auto& feature = script.feature;
    auto features = visit->Features();
    const std::string domain = feature ? Navigation::SettingText(feature->GetSetting("XmlMapDomain")) : std::string();
    // The null test has to come first, since the tests after it dereference the feature. Having
    // nothing to do counts as success, and the task status is not touched.
    if (!feature || feature->ComponentId() != SiteTreeComponent ||
        !Navigation::SettingFlag(feature->GetSetting("XmlMapCreate")) || domain.empty()) {
        EndVisit(*visit);
        return 0;
    }
    // From here on a failure must not leave the status at running, so the exceptions below are
    // caught and lead to the reset at the end.
    features->SetTaskStatus(*feature, FeatureTaskTypeBuildSiteMap, FeatureTaskStatusRunning);
    bool written = false;
    try {
        auto user = visit->Users()->GetUser(siteId, 0);
        auto document = visit->Navigation()->GetSiteDom3(0, kEveryLevel, user.get(), "View Page", true, 0, false, false,
                                                         false, false, false, false, false, "", "",
                                                         ExtraNavDetailTypeXmlSiteMap, "", "", true);
        if (document && !visit->IsShutDown()) {
            // The text is complete before WriteWholeFile is entered, so a document that does not
            // parse throws while the old file is still untouched. Feature 12 writes
            // sitemap-12.xml.
            WriteWholeFile(visit->GetSitePathById(siteId) + "/sitemap-" + std::to_string(featureId) + ".xml",
                           SiteMapXmlText(document->xml(), domain), kModule);
            features->SetTaskStatus(*feature, FeatureTaskTypeBuildSiteMap, FeatureTaskStatusComplete);
            if (!visit->IsShutDown()) {
                // Comes after the map is written, so that robots.txt does not announce a file that
                // is not there yet.
                visit->Site()->RebuildRobotsTxt();
            }
            // A visit that went down during the last steps makes the run a failure although the
            // file is written: the status returns to none and the exit code is 1.
            written = !visit->IsShutDown();
        } else if (!visit->IsShutDown()) {
            visit->ReportError(kModule, "Main",
                               "siteid: " + std::to_string(siteId) + "; featureid: " + std::to_string(featureId),
                               kModule, "no navigation document");
        }
    } catch (const Error& e) {
        // An Error is reported under its own source; the other exceptions, such as the parse
        // failure of SiteMapXmlText, are reported under kModule.
        if (!visit->IsShutDown()) {
            visit->ReportError(kModule, "Main",
                               "siteid: " + std::to_string(siteId) + "; featureid: " + std::to_string(featureId),
                               e.Source(), e.Description());
        }
    } catch (const std::exception& e) {
        if (!visit->IsShutDown()) {
            visit->ReportError(kModule, "Main",
                               "siteid: " + std::to_string(siteId) + "; featureid: " + std::to_string(featureId),
                               kModule, e.what());
        }
    }
    // Ends this visit before SetStatus opens another one for the same site.
    EndVisit(*visit);
    if (!written) {
        // A status left at 1 would refuse every later request of the map.
        SetStatus(siteId, featureId, FeatureTaskStatusNone);
        return 1;
    }
    return 0;
}

} // namespace wq::jobs
