#pragma once
// One image of a feature: a row of the site table `image` (picture, link, alternative text,
// title, whether the link opens a new window). Made by Features.GetImage for any id; the row is
// read once, on the first use of a getter or setter. Setters change memory only; Update writes
// the editable columns back (never featureid or editpermission). An id without a row gives
// Exists False and empty values, and its Update changes no row.

#include "core/common/Manager.h"

#include <string>
#include <string_view>

namespace wq {

class ImageObject : public Manager {
public:
    void Configure(IUtility* utility, long imageId);

    bool Exists();
    long ImageId();
    long FeatureId();
    // The name of the permission needed to edit the image ("Edit Layout" for layout images).
    std::string EditPermission();
    std::string Image();
    void Image(std::string_view image);
    std::string Href();
    void Href(std::string_view href);
    std::string Alt();
    void Alt(std::string_view alt);
    std::string Title();
    void Title(std::string_view title);
    bool NewWindow();
    void NewWindow(bool newWindow);
    void Update();

private:
    void LoadImage();

    long imageId_ = 0;
    bool loaded_ = false;
    bool exists_ = false;
    long featureId_ = 0;
    std::string editPermission_;
    std::string image_;
    std::string href_;
    std::string alt_;
    std::string title_;
    bool newWindow_ = false;
};

} // namespace wq
