#pragma once
// GMime as the mail layer uses it: the library set up once per process, and the parser options every reading
// shares (UTF-8 first, Windows-1252 as the fallback charset of 8-bit text, loose address parsing).

#include <gmime/gmime.h>

namespace wq::platform::mail {

// The process's parser options, made (with the library's set-up) on first use; never freed.
GMimeParserOptions* SharedParserOptions();

} // namespace wq::platform::mail
