// GMime's set-up, done once per process, and the shared parser options.
#include "platform/mail/GMimeLibrary.h"

#include <mutex>

namespace wq::platform::mail {

GMimeParserOptions* SharedParserOptions() {
    static GMimeParserOptions* options = nullptr;
    static std::once_flag once;
    // Threads that arrive during the first call wait here until the options are complete, so none
    // gets a null or half-set pointer. The library's set-up has to come before the first options
    // object is made.
    std::call_once(once, [] {
        g_mime_init();
        options = g_mime_parser_options_new();
        // The closing null marks the end of the list, as no count is passed.
        static const char* charsets[] = {"UTF-8", "windows-1252", nullptr};
        g_mime_parser_options_set_fallback_charsets(options, charsets);
        g_mime_parser_options_set_address_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_rfc2047_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
    });
    return options;
}

} // namespace wq::platform::mail
