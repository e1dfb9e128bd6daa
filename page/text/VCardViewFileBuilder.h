#pragma once
// The contact cards of a vCard view (view type 11): one card per record of the one page its query's output page
// gives, in version 3.0 (the view's version setting 1) or 2.1 (any other), sent as the download "vcardexport.vcf".
//
// Values are escaped for their format, so no value can add or break a property: 3.0 writes "\" as "\\", "," as
// "\,", ";" as "\;" and a line break (CR, LF or CR LF) as "\n", and folds every line at 75 octets (CR LF and a
// blank, never inside a UTF-8 sequence); 2.1 writes ";" as "\;" and a line break as a blank. A structured value
// drops its trailing empty components; a PHOTO address loses CR and LF. Labels join their lines with "\n" (3.0) or
// "=0D=0A" (2.1); a 2.1 label marked QUOTED-PRINTABLE (version setting 0) writes "=" and every byte outside
// printable ASCII as "=XX". A view id that names no vCard view gives an empty text.
//
// Configure, GetVCardText or SendVCardFile, ShutDown.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::page {

class WqClass;

class VCardViewFileBuilder {
public:
    // A record's value by role: the display text, and for the photo, birthday and last-updated roles the unformatted
    // value.
    using CardValue = std::function<std::string(long role)>;

    virtual ~VCardViewFileBuilder();
    virtual void Configure(WqClass& page, long viewFeatureId, long instanceId);
    // The text of every card.
    virtual std::string GetVCardText(std::string_view parameterString);
    // The download "vcardexport.vcf", only when no raw output was sent yet.
    virtual void SendVCardFile(std::string_view parameterString);
    virtual void ShutDown() { page_ = nullptr; }

    // One card, CR LF after every line.
    static std::string FormatCard(long versionSetting, const CardValue& value);

private:
    WqClass* page_ = nullptr; // not owned
    long viewFeatureId_ = 0;
    long instanceId_ = 0;
};

} // namespace wq::page
