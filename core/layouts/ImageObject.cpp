/*
 * Keeps one database row in memory behind getters and setters. Configure names the row, and
 * LoadImage, called at the start of the other public methods, reads it once per object. Setters
 * load first too, since a later load would overwrite the new value. Update writes the whole set of
 * editable columns from memory, so columns that no setter touched get the values that were read.
 */
#include "core/layouts/ImageObject.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

namespace wq {

namespace {

std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(text)) + "'";
}

} // namespace

// Must come before the first getter, setter or Update: once loaded_ is set, a new id reads no new
// row.
void ImageObject::Configure(IUtility* utility, long imageId) {
    Manager::Configure(utility);
    imageId_ = imageId;
}

void ImageObject::LoadImage() {
    if (loaded_) {
        return;
    }
    // Set before the query, so a missing database or row is not tried again; the fields keep their
    // empty defaults.
    loaded_ = true;
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT * FROM image WHERE imageid=" + std::to_string(imageId_) + ";") : nullptr;
    if (!rs || rs->Eof()) {
        return;
    }
    auto& fields = rs->Fields();
    image_ = FieldText(fields["image"]);
    href_ = FieldText(fields["href"]);
    alt_ = FieldText(fields["alt"]);
    title_ = FieldText(fields["title"]);
    newWindow_ = FieldFlag(fields["newwindow"]);
    featureId_ = FieldLong(fields["featureid"]);
    editPermission_ = FieldText(fields["editpermission"]);
    exists_ = true;
    rs->Close();
}

bool ImageObject::Exists() {
    LoadImage();
    return exists_;
}

long ImageObject::ImageId() {
    LoadImage();
    return imageId_;
}

long ImageObject::FeatureId() {
    LoadImage();
    return featureId_;
}

std::string ImageObject::EditPermission() {
    LoadImage();
    return editPermission_;
}

std::string ImageObject::Image() {
    LoadImage();
    return image_;
}

void ImageObject::Image(std::string_view image) {
    LoadImage();
    image_ = image;
}

std::string ImageObject::Href() {
    LoadImage();
    return href_;
}

void ImageObject::Href(std::string_view href) {
    LoadImage();
    href_ = href;
}

std::string ImageObject::Alt() {
    LoadImage();
    return alt_;
}

void ImageObject::Alt(std::string_view alt) {
    LoadImage();
    alt_ = alt;
}

std::string ImageObject::Title() {
    LoadImage();
    return title_;
}

void ImageObject::Title(std::string_view title) {
    LoadImage();
    title_ = title;
}

bool ImageObject::NewWindow() {
    LoadImage();
    return newWindow_;
}

void ImageObject::NewWindow(bool newWindow) {
    LoadImage();
    newWindow_ = newWindow;
}

void ImageObject::Update() {
    LoadImage();
    if (auto db = Utility() ? Utility()->SiteDB() : nullptr) {
        // The flag is written as -1 for true and 0 for false. Each text passes through Quoted,
        // which escapes it and adds the quotes.
        db->ExecuteQuery("UPDATE image SET image=" + Quoted(image_) + ", href=" + Quoted(href_) +
                         ", newwindow=" + (newWindow_ ? "-1" : "0") + ", alt=" + Quoted(alt_) +
                         ", title = " + Quoted(title_) + " WHERE imageid=" + std::to_string(imageId_) + ";");
    }
}

} // namespace wq
