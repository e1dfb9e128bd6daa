// wq_upload_host CLIENT_FOLDER
// wq_upload_host --make-page SITE_ID
//
// The HTTP host of the upload tests: wqhost's host and page runner over the installation under $WQ_ROOT, wrapped by
// the upload stand-in's runner (UploadStandIn.h), with the stand-in's pages put in place first: its receiving page
// as wwwroot/v/wq/upload.wq and the file manager's page and script of CLIENT_FOLDER as wwwroot/v/htm/FileManager.htm
// and wwwroot/v/js/FileManager/FileManager.js. None of them is part of the installation. It serves until SIGINT or
// SIGTERM, then stops and exits 0.
//
// With --make-page it inserts an upload page at the top of the site's navigation through the feature life cycle and
// prints "PAGE <feature id> <path>", "FILES <its files folder>" and "PROGRESS <the site's progress folder>".

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/installation/Registry.h"
#include "core/request/visit/Visit.h"
#include "host/Host.h"
#include "host/MetabaseConfigSource.h"
#include "host/StopSignals.h"
#include "page/Page.h"
#include "page/runner/WqPageRunner.h"
#include "platform/asp/PageRunnerRegistry.h"
#include "platform/iis/Metabase.h"
#include "platform/registry/Registry.h"
#include "platform/scripting/Paths.h"
#include "tests/browser/StandInHost.h"
#include "tests/browser/UploadStandIn.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

int MakePage(long siteId) {
    wq::page::RegisterClasses();
    auto visit = std::make_shared<wq::Visit>();
    visit->Configure2(siteId);
    if (visit->IsShutDown()) {
        std::cerr << "the site " << siteId << " cannot be visited\n";
        return 1;
    }
    const long feature = visit->Features()->InsertFeature2(wq::UploadComponent, "Files", 0, 0, false);
    const auto folder = feature > 0 ? visit->Features()->GetUploadComponentFileFolder(feature) : nullptr;
    if (!folder) {
        std::cerr << "the upload page was not made\n";
        return 1;
    }
    std::cout << "PAGE " << feature << " /" << feature << "/upload.wq\nFILES "
              << wq::platform::Paths::Resolve(folder->FolderPath()) << "\nPROGRESS "
              << wq::platform::Paths::Resolve(visit->FileManagement()->SecureSiteFolder() + "/uploadprogress") << "\n";
    visit->ShutDown("");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--make-page") {
        try {
            return MakePage(std::atol(argv[2]));
        } catch (const std::exception& e) {
            std::cerr << "wq_upload_host: " << e.what() << "\n";
            return 1;
        }
    }
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " CLIENT_FOLDER   (serves the installation under $WQ_ROOT)\n";
        return 2;
    }
    const wq::host::StopSignals signals;
    try {
        namespace fs = std::filesystem;
        const std::string v = wq::platform::Paths::WQPath() + "/wwwroot/v";
        fs::create_directories(v + "/wq");
        std::ofstream(v + "/wq/upload.wq") << wq::test::kUploadReceivingPageFile;
        fs::create_directories(v + "/htm");
        fs::create_directories(v + "/js/FileManager");
        fs::copy_file(fs::path(argv[1]) / "FileManager.htm", v + "/htm/FileManager.htm",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(fs::path(argv[1]) / "FileManager.js", v + "/js/FileManager/FileManager.js",
                      fs::copy_options::overwrite_existing);
    } catch (const std::exception& e) {
        std::cerr << "wq_upload_host: " << e.what() << "\n";
        return 1;
    }
    return wq::test::ServeStandInHost(signals, "wq_upload_host", {},
                                      [](std::shared_ptr<wq::platform::asp::PageRunner> inner) {
                                          return std::make_shared<wq::test::UploadStandInRunner>(std::move(inner));
                                      });
}
