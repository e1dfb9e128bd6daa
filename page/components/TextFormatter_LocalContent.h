#pragma once
// A child formatter that puts a content text handed to it in place of the local-content tag (major 44, every
// occurrence; the content is not scanned again) and leaves every other tag to its standard formatter, made on first
// need. The content may change between texts.

#include "page/text/ITextFormatter.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::page {

class WqClass;
class StandardTextFormatter;

class TextFormatter_LocalContent : public ITextFormatter {
public:
    void Configure(WqClass& page) { page_ = &page; }
    void Content(std::string_view content) { content_ = std::string(content); }
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    void ShutDown() override;

private:
    StandardTextFormatter& ParentFormatter();

    WqClass* page_ = nullptr; // not owned
    std::shared_ptr<StandardTextFormatter> parent_;
    std::string content_;
};

} // namespace wq::page
