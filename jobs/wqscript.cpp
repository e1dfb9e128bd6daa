// The script programs of the installation's scripts folder: each is a link to this program, which
// runs the script named by the name it was started under.
#include "jobs/LoadEmailForms.h"
#include "jobs/SiteMapXml.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::string name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : std::string();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (name == "SiteMapXml") {
        return wq::jobs::RunSiteMapXml(arguments);
    }
    if (name == "LoadEmailForms") {
        return wq::jobs::RunLoadEmailForms(arguments);
    }
    std::cerr << "wqscript: no script named \"" << name << "\"\n";
    return 2;
}
