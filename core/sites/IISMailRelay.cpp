// IIS: the local mail relay, a virtual server of the SMTP service that takes mail from this machine only.

#include "core/sites/IIS.h"

#include "core/sites/IISInternal.h"
#include "platform/iis/IPSecurity.h"
#include "platform/os/Computer.h"

namespace wq {

using namespace iisdetail;

namespace {

constexpr std::string_view kSmtpServerClass = "IIsSmtpServer";
// This text is how the relay is recognised: CreateSmtpServer looks for it before it makes one, and
// CheckSmtpServerStartedIfRequired picks the server to start by it. With another text, relays
// already in the store would count as ordinary servers.
constexpr std::string_view kRelayComment = "wQSMTPServer";
constexpr long kStopped = 4;

std::string CommentOf(const IIS::AdsObjectPtr& server) {
    return platform::CStr(server->Get("ServerComment"));
}

// Only the local machine: address rights that grant 127.0.0.1 alone.
void GrantLocalOnly(const IIS::AdsObjectPtr& server, std::string_view property) {
    const platform::Variant value = server->Get(property);
    // A rights object already held by the property is changed in place. A new one is made only
    // when the value holds none of this type.
    auto rights = value.ObjectAs<platform::iis::IPSecurity>();
    if (!rights) {
        rights = std::make_shared<platform::iis::IPSecurity>();
    }
    rights->GrantByDefault = false;
    // The assignment replaces the whole list, so addresses that came along with the copied server
    // are gone afterwards.
    rights->IPGrant = {"127.0.0.1"};
    server->Put(property, platform::Variant(platform::ObjectPtr(rights)));
}

} // namespace

// Returns true only when a relay was made. It gives false when the service cannot be bound, when
// no SMTP server exists to copy from, or when a relay is there already. Errors in the steps below
// are not trapped here and reach the caller.
bool IIS::CreateSmtpServer() {
    const std::string base = WQPath() + "/smtp";
    const auto service = GetSmtpService();
    if (!service) {
        return false;
    }
    std::string first;
    bool relayExists = false;
    for (const auto& child : service->Children()) {
        if (child->Class() != kSmtpServerClass) {
            continue;
        }
        if (first.empty()) {
            // The first SMTP server serves as the template; the loop still runs on, because a
            // later one may be the relay.
            first = child->Name();
        }
        relayExists = relayExists || CommentOf(child) == kRelayComment;
    }
    if (relayExists || first.empty()) {
        return false;
    }
    const long number = GetNextServerNumber(service, kSmtpServerClass);
    // The copy starts with the template's settings, which is why so many values are set again
    // below. Needed raises 91 if the copy yields no object, before anything is put.
    const auto server = Needed(service->CopyHere(first, std::to_string(number)), "SMTP server");
    const auto put = [&](std::string_view property, platform::Variant value) { server->Put(property, value); };
    put("ServerComment", platform::Variant(kRelayComment));
    // Bound to the loopback address on port 25, the relay is out of reach for other machines even
    // before the address rights are consulted.
    put("ServerBindings", TextList({"127.0.0.1:25:"}));
    put("ConnectionTimeout", platform::Variant(600));
    put("LogType", platform::Variant(0));
    put("AuthFlags", platform::Variant(1));
    GrantLocalOnly(server, "IPSecurity");
    put("RelayForAuth", platform::Variant(0));
    GrantLocalOnly(server, "RelayIpList");
    put("MaxBatchedMessages", platform::Variant(20));
    // 2097152 is 2 * 1024 * 1024 and the session limit below is 10 * 1024 * 1024, so one session
    // has room for five messages of the largest size.
    put("MaxMessageSize", platform::Variant(2097152));
    put("MaxSessionSize", platform::Variant(10485760));
    put("MaxRecipients", platform::Variant(500));
    put("SendNdrTo", platform::Variant(""));
    put("SendBadTo", platform::Variant("Postmaster"));
    put("BadMailDirectory", platform::Variant(base + "/Badmail"));
    put("DropDirectory", platform::Variant(base + "/Drop"));
    put("PickupDirectory", platform::Variant(base + "/Pickup"));
    put("QueueDirectory", platform::Variant(base + "/Queue"));
    put("SmtpRemoteProgressiveRetry", platform::Variant("15,30,60,240"));
    put("SmtpRemoteDelayExpireMinutes", platform::Variant(720));
    // 2880 minutes are 48 hours, four times the 720 minutes (12 hours) of the delay setting above.
    put("SmtpRemoteNDRExpireMinutes", platform::Variant(2880));
    put("SmtpLocalDelayExpireMinutes", platform::Variant(720));
    put("SmtpLocalNDRExpireMinutes", platform::Variant(2880));
    put("MaxOutConnections", platform::Variant(1000));
    put("MaxOutConnectionsPerDomain", platform::Variant(100));
    put("RemoteSmtpPort", platform::Variant(25));
    put("RouteAction", platform::Variant(0));
    for (const auto& child : server->Children()) {
        if (child->Class() == "IIsSmtpRoutingSource") {
            child->Put("SmtpDsUseCat", platform::Variant(0));
            // A routing source is an object of its own, so it is written by itself and not by the
            // server's SetInfo further down.
            child->SetInfo();
        }
    }
    const std::string computer = GetComputerName();
    put("DefaultDomain", platform::Variant(computer));
    put("FullyQualifiedDomainName", platform::Variant(computer));
    server->SetInfo();
    // Without force this does nothing on an edition that runs a single server; there
    // CheckSmtpServerStartedIfRequired starts the relay.
    StartSmtpServer(server, false);
    return true;
}

void IIS::CheckSmtpServerStartedIfRequired() {
    Trap("CheckSmtpServerStartedIfRequired", [&] {
        if (osVersion_.SupportsMultipleServers()) {
            return;
        }
        const auto service = GetSmtpService();
        if (!service) {
            return;
        }
        // Read once, so both loops walk the same servers.
        const auto children = service->Children();
        for (const auto& server : children) {
            if (server->Class() != kSmtpServerClass || CommentOf(server) == kRelayComment) {
                continue;
            }
            // Turning off the automatic start keeps the server from coming back with the service;
            // stopping it alone would last only until then.
            server->Put("ServerAutoStart", platform::Variant(false));
            server->SetInfo();
            if (platform::CLng(server->Get("ServerState")) != kStopped) {
                server->Stop();
            }
        }
        // A second pass, so that the relay starts only after the loop above has gone through the
        // other servers.
        for (const auto& server : children) {
            if (server->Class() == kSmtpServerClass && CommentOf(server) == kRelayComment) {
                StartSmtpServer(server, true);
            }
        }
    });
}

// With force the edition check is skipped. The final true goes to Trap as suppressMailing.
void IIS::StartSmtpServer(const AdsObjectPtr& server, bool force) {
    Trap(
        "StartSmtpServer",
        [&] {
            if (!force && !osVersion_.SupportsMultipleServers()) {
                return;
            }
            Needed(server, "SMTP server")->Put("ServerAutoStart", platform::Variant(true));
            server->SetInfo();
            server->Start();
        },
        true);
}

// Gives nothing when the service cannot be bound, because GetAdsObject drops the error; both
// callers test for that.
IIS::AdsObjectPtr IIS::GetSmtpService() {
    return GetAdsObject("IIS://localhost/SMTPSVC");
}

std::string IIS::GetComputerName() {
    return platform::Computer::Name();
}

} // namespace wq
