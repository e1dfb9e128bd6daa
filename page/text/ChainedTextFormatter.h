#pragma once
// What every chained text formatter shares: it keeps the page, makes a parent formatter at Configure (from the
// page's formatter factory, so that a test can hand in a double), hands the parent the tags it does not expand
// itself, and shuts the parent down with itself. Used before Configure or after ShutDown, it raises 91 (object
// variable not set) in the formatter's own name.
//
// A formatter derives from it (protected) beside ITextFormatter; ParentFormatter is the parent's class, which only
// the formatter's source needs whole.

#include "platform/automation/Error.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace wq::page {

class WqClass;

template <class ParentFormatter> class ChainedTextFormatter {
protected:
    ChainedTextFormatter() = default;
    ~ChainedTextFormatter() = default;

    // Keeps the page and takes parent, new from the factory, configured with the page and args.
    template <class... Args>
    void ConfigureParent(WqClass& page, std::shared_ptr<ParentFormatter> parent, Args&&... args) {
        page_ = &page;
        parent_ = std::move(parent);
        parent_->Configure(page, std::forward<Args>(args)...);
    }

    // Shuts the parent down (once) and lets it and the page go.
    void ShutDownParent() {
        page_ = nullptr;
        if (parent_) {
            parent_->ShutDown();
            parent_.reset();
        }
    }

    // The parent while the formatter is configured: the page and the parent kept, and ready (what else the formatter
    // needs of its Configure). Else raises 91 with className as the source.
    ParentFormatter& ConfiguredParent(std::string_view className, bool ready = true) const {
        if (!parent_ || !page_ || !ready) {
            throw Error(ErrorNumber::ObjectVariableNotSet, std::string(className), "Object variable not set");
        }
        return *parent_;
    }

    WqClass* page_ = nullptr; // not owned
    std::shared_ptr<ParentFormatter> parent_;
};

} // namespace wq::page
