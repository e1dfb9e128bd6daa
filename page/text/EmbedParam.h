#pragma once
// The parameter strings that travel with a text through a chain of formatters: the link parameters of the page or
// record the text is rendered for (the parent string), those of the form record it is rendered for, and, once
// ConfigureInstParams has read them from a record element, the parent strings of single placed instances. Made by
// the caller that starts a chain and handed by reference through every call; formatters only read it, except the
// record-element form that sets the form-record string.

#include "platform/xml/XmlNode.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace wq::page {

enum ParamStrType : long {
    ParamStrTypeParent = 0,
    ParamStrTypeFormRecord = 1,
};

class EmbedParam {
public:
    EmbedParam() = default;
    explicit EmbedParam(std::string parentParamStr) : parentParamStr_(std::move(parentParamStr)) {}

    const std::string& ParentParamStr() const noexcept { return parentParamStr_; }
    void ParentParamStr(std::string_view value) { parentParamStr_ = value; }
    const std::string& FormRecordParamStr() const noexcept { return formRecordParamStr_; }
    void FormRecordParamStr(std::string_view value) { formRecordParamStr_ = value; }

    // Type 0: the parent string, or the instance's own non-empty entry when index is above 0 and the instance
    // strings were read; type 1: the form-record string (index unused); any other type: "".
    std::string GetParamStr(long type, long index) const;
    // Replaces the instance strings by the element's attributes "InstParamStr<n>" (case-sensitive; a later one of
    // the same n wins); other attributes are ignored.
    void ConfigureInstParams(const platform::XmlNode& element);

private:
    std::string parentParamStr_;
    std::string formRecordParamStr_;
    std::optional<std::map<std::string, std::string, std::less<>>> instParams_; // "pp<n>" -> text
};

} // namespace wq::page
